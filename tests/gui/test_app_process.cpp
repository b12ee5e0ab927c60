// The real program as separate processes: the single-instance guard across two starts, the
// signals that close it as Quit does, the one-line refusal without a display, and a
// screenshot of its window under a virtual X server.
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/sources/pcm_buffer.h"
#include "program_copy.h"
#include "tests/support/test_files.h"

namespace {

void Terminate(QProcess* process, int* exit_code) {
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    *exit_code = process->exitCode();
}

TEST(AppProcess, SecondStartHandsOverAndExitsZero) {
    ProgramCopy copy;
    QProcess first;
    copy.Start(&first, copy.Environment("offscreen"));
    ASSERT_TRUE(copy.WaitPublished(&first)) << first.readAllStandardError().toStdString();

    QProcess second;
    copy.Start(&second, copy.Environment("offscreen"));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // SIGTERM closes the first as Quit does: placement saved, exit code 0.
    int code = -1;
    Terminate(&first, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testfiles::ReadFile(copy.DataFile("main.rect")).size(), 20u);

    // With the first gone, a new start runs again (the lock was released).
    QProcess third;
    copy.Start(&third, copy.Environment("offscreen"));
    ASSERT_TRUE(copy.WaitPublished(&third));
    ::kill(static_cast<pid_t>(third.processId()), SIGINT);
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0);
}

// Each display of a user runs its own program: a start on another display runs beside the
// first, and a start on the first display's other screen hands over to it.
TEST(AppProcess, EachDisplayRunsItsOwnProgram) {
    ProgramCopy copy;
    const auto on_display = [&](const char* display) {
        QProcessEnvironment env = copy.Environment("offscreen");
        env.insert("DISPLAY", display);
        return env;
    };
    QProcess first;
    copy.Start(&first, on_display(":91"));
    ASSERT_TRUE(copy.WaitPublished(&first)) << first.readAllStandardError().toStdString();
    QProcess other;
    copy.Start(&other, on_display(":92"));
    ASSERT_TRUE(copy.WaitPublished(&other)) << other.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    QProcess same;
    copy.Start(&same, on_display(":91.1"));
    ASSERT_TRUE(same.waitForFinished(10000));
    EXPECT_EQ(same.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(other.state(), QProcess::Running);
    for (QProcess* process : {&first, &other}) {
        int code = -1;
        Terminate(process, &code);
        EXPECT_EQ(code, 0);
    }
}

// With the Design Noise editor open (it reopens from its trigger file), SIGTERM still ends the
// program as Quit does: both placements are saved and the trigger stays for the next start.
TEST(AppProcess, QuitWithTheEditorOpenEndsTheProgram) {
    ProgramCopy copy;
    ASSERT_EQ(std::system(("mkdir -p '" + copy.DataFile("") + "'").c_str()), 0);
    ASSERT_TRUE(testfiles::WriteFile(copy.DataFile("noise_design.trigger"), {}));
    QProcess program;
    copy.Start(&program, copy.Environment("offscreen"));
    ASSERT_TRUE(copy.WaitPublished(&program)) << program.readAllStandardError().toStdString();
    // A quit request during the start-up waits until it is complete, the editor open.
    int code = -1;
    Terminate(&program, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testfiles::ReadFile(copy.DataFile("main.rect")).size(), 20u);
    EXPECT_EQ(testfiles::ReadFile(copy.DataFile("noise_design.rect")).size(), 20u);
    EXPECT_TRUE(testfiles::FileExists(copy.DataFile("noise_design.trigger")));
}

// Settings files that are pipes, links or dangling links: the start neither hangs nor reads
// them, and the saves at exit replace the names in the data folder instead of writing to
// what the links point to.
TEST(AppProcess, SettingsFilesThatAreNotRegularFilesNeitherHangNorAreWrittenThrough) {
    ProgramCopy copy;
    testfiles::TempDir elsewhere;
    ASSERT_EQ(std::system(("mkdir -p '" + copy.DataFile("") + "'").c_str()), 0);
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(testfiles::WriteFile(elsewhere.File("precious"), precious));
    for (const char* name : {"config.bin", "wav.path", "japanese.ico", "fold.trg"})
        ASSERT_EQ(mkfifo(copy.DataFile(name).c_str(), 0600), 0) << name;
    ASSERT_EQ(symlink(elsewhere.File("precious").c_str(), copy.DataFile("main.rect").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.File("made").c_str(), copy.DataFile("noise_design.rect").c_str()),
              0);
    ASSERT_TRUE(testfiles::WriteFile(copy.DataFile("noise_design.trigger"), {}));

    QProcess program;
    copy.Start(&program, copy.Environment("offscreen"));
    ASSERT_TRUE(copy.WaitPublished(&program)) << program.readAllStandardError().toStdString();
    // A quit request during the start-up waits until it is complete, the editor open.
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // No time limit of its own: a program that hangs runs into the test's ctest limit.
    ASSERT_TRUE(program.waitForFinished(-1));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_EQ(testfiles::ReadFile(elsewhere.File("precious")), precious);
    EXPECT_FALSE(testfiles::FileExists(elsewhere.File("made")));
    for (const char* name : {"main.rect", "noise_design.rect"}) {
        SCOPED_TRACE(name);
        struct stat info;
        ASSERT_EQ(lstat(copy.DataFile(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 20);
    }
}

// Saved settings that do not open (64 channels, which Config cannot choose) no longer end every
// start: the defaults play and a message says so, on the terminal too. A SIGTERM while that
// message waits for its Ok ends the program as Quit does, and config.bin is left as it was.
TEST(AppProcess, SignalWhileTheStartUpMessageShowsEndsTheProgram) {
    ProgramCopy copy;
    ASSERT_EQ(std::system(("mkdir -p '" + copy.DataFile("") + "'").c_str()), 0);
    std::vector<uint8_t> config;
    testfiles::PutText(&config, "qvk_config050504");
    for (uint32_t value : {44100u, 16u, 64u, 0x3DCCCCCDu, 1u, 44100u, 16u, 2u})
        testfiles::PutU32(&config, value);
    ASSERT_TRUE(testfiles::WriteFile(copy.DataFile("config.bin"), config));
    QProcess program;
    copy.Start(&program, copy.Environment("offscreen"));
    std::string error;
    const bool told = ProgramCopy::WaitFor(&program, [&]() {
        program.waitForReadyRead(20);
        error += program.readAllStandardError().toStdString();
        return error.find("cannot be used (64 channels)") != std::string::npos;
    });
    ASSERT_TRUE(told) << error;
    // One line of its own among whatever else Qt says there.
    const size_t line =
        error.find("murmelnoise: " + copy.DataFile("config.bin") +
                   ": the saved sound settings cannot be used (64 channels). The default "
                   "settings are used: direct sound, 44100 Hz, 16 bit, stereo, 0.10 s. The "
                   "file is left as it is; Setting - Config chooses other settings.\n");
    ASSERT_NE(line, std::string::npos) << error;
    EXPECT_TRUE(line == 0 || error[line - 1] == '\n') << error;
    int code = -1;
    Terminate(&program, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testfiles::ReadFile(copy.DataFile("main.rect")).size(), 20u);
    EXPECT_EQ(testfiles::ReadFile(copy.DataFile("config.bin")), config);
}

TEST(AppProcess, WithoutADisplaySaysSoInOneLine) {
    ProgramCopy copy;
    QProcess process;
    copy.Start(&process, copy.Environment(nullptr));
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    const std::string error = process.readAllStandardError().toStdString();
    EXPECT_NE(error.find("no display"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
}

// Runs a command and returns its standard output, or "" on failure.
std::string RunTool(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) return "";
    return process.readAllStandardOutput().trimmed().toStdString();
}

// A virtual X server without a window manager, and the environment of a program that shows
// its windows there.
void StartXvfb(const ProgramCopy& copy, QProcess* xvfb, QProcessEnvironment* env) {
    // Xvfb picks a free display and writes its number to the descriptor given.
    xvfb->start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb->waitForStarted(5000));
    std::string display;
    for (int i = 0; i < 300 && display.empty(); ++i) {
        xvfb->waitForReadyRead(100);
        display = xvfb->readAllStandardOutput().trimmed().toStdString();
    }
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    *env = copy.Environment(nullptr);
    env->insert("DISPLAY", QString::fromStdString(":" + display));
}

TEST(AppProcess, WindowUnderVirtualXServer) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty() ||
        QStandardPaths::findExecutable("import").isEmpty())
        GTEST_SKIP()
            << "Xvfb, xdotool and ImageMagick's import are needed (scripts/install-deps.sh)";
    ProgramCopy copy;
    QProcess xvfb;
    QProcessEnvironment env;
    StartXvfb(copy, &xvfb, &env);
    if (HasFatalFailure()) return;

    QProcess program;
    copy.Start(&program, env);
    ASSERT_TRUE(copy.WaitPublished(&program)) << program.readAllStandardError().toStdString();
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        window = RunTool("xdotool", {"search", "--name", "murmel Noise"}, env);
        if (window.empty()) QThread::msleep(50);
    }
    ASSERT_FALSE(window.empty());
    window = window.substr(0, window.find('\n'));
    EXPECT_EQ(RunTool("xdotool", {"getwindowname", QString::fromStdString(window)}, env),
              "murmel Noise [-]");
    const QString shot = QString::fromUtf8(MURMEL_BIN_DIR "/../screenshots/main_window.png");
    RunTool("mkdir", {"-p", QFileInfo(shot).path()}, env);
    // Past the logo, somewhere on the screen the view's grey background shows (96, 96, 96).
    int grey = 0;
    ProgramCopy::WaitFor(&program, [&]() {
        RunTool("import", {"-window", "root", shot}, env);
        const QImage image(shot);
        grey = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                if (image.pixel(x, y) == qRgb(96, 96, 96)) ++grey;
        return grey > 320 * 200 / 16 / 2;
    });
    EXPECT_GT(grey, 320 * 200 / 16 / 2);

    int code = -1;
    Terminate(&program, &code);
    EXPECT_EQ(code, 0);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

// Frames of the recording (16-bit stereo) from `first` on whose left sample is loud: the
// held sound, not the silence or its fading release.
int LoudFrames(const std::vector<uint8_t>& recording, size_t first, size_t count) {
    int loud = 0;
    for (size_t frame = first; frame < first + count && (frame + 1) * 4 <= recording.size();
         ++frame) {
        const int16_t left = static_cast<int16_t>(testfiles::GetU16(recording, frame * 4));
        if (left > 2000 || left < -2000) ++loud;
    }
    return loud;
}

// Without a window manager the click on the waveform itself activates the window, and X
// delivers the activation after the press: the held button must still play the sound until
// it is released, not stop it 0.1 s after the click. SDL2's "disk" driver records what the
// program plays, in real time.
TEST(AppProcess, HeldPlayLastsUntilReleaseWithoutAWindowManager) {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is needed (scripts/install-deps.sh)";
    }
    ProgramCopy copy;
    // A loud square wave, 1 s: every sample of its play is far from silence.
    const std::string tone = copy.Folder() + "/tone.wav";
    PcmBuffer pcm;
    ASSERT_TRUE(PcmBuffer_CreateSilent(&pcm, 1, 44100, 16, 44100));
    for (int i = 0; i < 44100; ++i) {
        const int16_t value = (i / 50) % 2 == 0 ? 12000 : -12000;
        pcm.data[2 * i] = static_cast<uint8_t>(value & 0xFF);
        pcm.data[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    ASSERT_TRUE(PcmBuffer_WriteWav(tone.c_str(), &pcm, "test "));

    QProcess xvfb;
    QProcessEnvironment env;
    StartXvfb(copy, &xvfb, &env);
    if (HasFatalFailure()) return;
    const std::string recording = copy.Folder() + "/played.raw";
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", QString::fromStdString(recording));

    QProcess program;
    copy.Start(&program, env, {QString::fromStdString(tone)});
    ASSERT_TRUE(copy.WaitPublished(&program)) << program.readAllStandardError().toStdString();
    std::string window;
    ASSERT_TRUE(ProgramCopy::WaitFor(&program, [&]() {
        window = RunTool("xdotool", {"search", "--name", "tone.wav"}, env);
        return !window.empty();
    })) << "the window never showed the loaded sound";
    window = window.substr(0, window.find('\n'));
    const std::string info = RunTool("xwininfo", {"-id", QString::fromStdString(window)}, env);
    const auto field = [&](const std::string& name) {
        const size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
    };
    const int x = field("Absolute upper-left X:") + field("Width:") / 2;
    const int y = field("Absolute upper-left Y:") + field("Height:") / 2;
    // The window is not active yet: nothing has given it the focus.
    EXPECT_NE(RunTool("xdotool", {"getwindowfocus"}, env), window);

    const size_t before = testfiles::ReadFile(recording).size() / 4;
    RunTool("xdotool", {"mousemove", QString::number(x), QString::number(y), "mousedown", "1"},
            env);
    // The click gave the window the focus: the press came before the activation.
    EXPECT_TRUE(ProgramCopy::WaitFor(
        &program, [&]() { return RunTool("xdotool", {"getwindowfocus"}, env) == window; }));
    // Held: from the first loud frame on, 0.6 s of the recording are all loud (the release
    // of a play stopped at the activation would fade out after 0.1 s).
    constexpr size_t kHeldFrames = 26460;
    size_t start = 0;
    ASSERT_TRUE(ProgramCopy::WaitFor(&program, [&]() {
        const std::vector<uint8_t> played = testfiles::ReadFile(recording);
        const size_t frames = played.size() / 4;
        for (start = before; start < frames && LoudFrames(played, start, 1) == 0; ++start) {
        }
        return start < frames && frames >= start + kHeldFrames;
    })) << "the held sound did not play for 0.6 s";
    EXPECT_EQ(LoudFrames(testfiles::ReadFile(recording), start, kHeldFrames),
              static_cast<int>(kHeldFrames));

    // Released: the sound ends after its release; 0.5 s later the recording is quiet.
    RunTool("xdotool", {"mouseup", "1"}, env);
    const size_t released = testfiles::ReadFile(recording).size() / 4;
    ASSERT_TRUE(ProgramCopy::WaitFor(
        &program, [&]() { return testfiles::ReadFile(recording).size() / 4 >= released + 22050; }));
    const std::vector<uint8_t> played = testfiles::ReadFile(recording);
    EXPECT_EQ(LoudFrames(played, played.size() / 4 - 4410, 4410), 0);

    int code = -1;
    Terminate(&program, &code);
    EXPECT_EQ(code, 0);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

} // namespace
