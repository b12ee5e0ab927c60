// Files opened from outside the program's own dialogs: dropped on the main window, named on
// the command line, handed over by a second start through the instance socket (in this
// process and across two real processes).
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/design/noise_design.h"
#include "engine/design/noise_file.h"
#include "engine/shell/app_config.h"
#include "engine/shell/instance_key.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/view/current_sample.h"
#include "gui/design/dialogs/design_dialog.h"
#include "gui/shell/app_main.h"
#include "gui/shell/instance_guard.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/open_file.h"
#include "program_copy.h"
#include "tests/gui/app_fixture.h"
#include "tests/support/test_files.h"

namespace {

std::vector<std::string> g_messages;
void RecordMessage(QWidget*, const char* text, const char* caption) {
    g_messages.push_back(std::string(text) + "|" + caption);
}

// One runtime folder (lock and socket) for the whole test program: the guard keeps the
// folder it found first.
class RuntimeFolder : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
        ShowMessage_SetHandlerForTests(RecordMessage);
        SystemMessage_SetHandlerForTests(RecordMessage);
    }
    void TearDown() override {
        ShowMessage_SetHandlerForTests(nullptr);
        SystemMessage_SetHandlerForTests(nullptr);
    }

  private:
    testfiles::TempDir folder_;
};
[[maybe_unused]] ::testing::Environment* const g_runtime =
    ::testing::AddGlobalTestEnvironment(new RuntimeFolder);

void WriteWav(const std::string& path, int frames) {
    PcmBuffer pcm;
    ASSERT_TRUE(PcmBuffer_CreateSilent(&pcm, 1, 22050, 16, frames));
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &pcm, "test "));
}

// A design unlike the starting one: 0.5 s, units 1 and 3 enabled with their own pans and
// frequencies.
void WriteDesign(const std::string& path) {
    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.sample_count = 22050;
    design.units[0].pan = -40;
    design.units[0].main_osc.frequency_hz = 880.0f;
    design.units[2].enabled = 1;
    design.units[2].pan = 25;
    design.units[2].main_osc.type = NOISE_WAVE_SAW;
    design.units[2].main_osc.frequency_hz = 123.5f;
    ASSERT_TRUE(NoiseFile_Save(path.c_str(), &design));
}

// The dialog holds the design WriteDesign wrote.
void ExpectWrittenDesign() {
    const NoiseDesign* design = DesignDialog_Design();
    ASSERT_NE(design, nullptr);
    ASSERT_EQ(design->units.size(), 4u);
    EXPECT_EQ(design->sample_count, 22050);
    EXPECT_EQ(design->units[0].pan, -40);
    EXPECT_EQ(design->units[0].main_osc.frequency_hz, 880.0f);
    // A file holds the enabled units only, so the third unit comes back as the second.
    EXPECT_EQ(design->units[1].enabled, 1);
    EXPECT_EQ(design->units[1].pan, 25);
    EXPECT_EQ(design->units[1].main_osc.type, NOISE_WAVE_SAW);
    EXPECT_EQ(design->units[1].main_osc.frequency_hz, 123.5f);
    EXPECT_EQ(design->units[2].enabled, 0);
}

std::string DialogTitle() {
    return DesignDialog_Window() != nullptr ? DesignDialog_Window()->windowTitle().toStdString()
                                            : "";
}

// Runs the event loop until `condition` holds or `ms` have passed; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Runs the event loop for `ms` (for checks that something does not happen).
void Settle(int ms = 300) {
    WaitUntil([]() { return false; }, ms);
}

class OpenFileTest : public ::testing::Test {
  protected:
    void SetUp() override { g_messages.clear(); }
    void TearDown() override {
        if (started_) App_Shutdown();
    }
    void Start(const std::string& command_line = "") {
        apptest::StartInProcess(exe_.path(), command_line, &started_, &window_);
    }
    std::string Title() const { return window_->windowTitle().toStdString(); }
    int32_t Frames() const {
        const PcmBuffer* pcm = CurrentSample_Pcm();
        return pcm != nullptr && !pcm->data.empty() ? pcm->body_count : 0;
    }
    void Drop(const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window_, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window_, &drop);
    }
    static QUrl Local(const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path));
    }

    testfiles::TempDir exe_;
    bool started_ = false;
    MainWindow* window_ = nullptr;
};

TEST(OpenFileKind, ByTheNamesExtensionInAnyCase) {
    const struct {
        const char* path;
        OpenFileKind kind;
    } cases[] = {
        {.path = "/a/tone.wav", .kind = OpenFileKind::Wav},
        {.path = "/a/TONE.WAV", .kind = OpenFileKind::Wav},
        {.path = "/a/tone.flac", .kind = OpenFileKind::Wav},
        {.path = "/a/tone.OGG", .kind = OpenFileKind::Wav},
        {.path = "/a/tone.oga", .kind = OpenFileKind::Wav},
        {.path = "/a/tone.mp3", .kind = OpenFileKind::Other},
        {.path = "/a/noise.qvnoise", .kind = OpenFileKind::Design},
        {.path = "/a/Noise.QvNoise", .kind = OpenFileKind::Design},
        {.path = "/a/voice.qvvoice", .kind = OpenFileKind::Other},
        {.path = "/a/tone.wav.txt", .kind = OpenFileKind::Other},
        {.path = "/a/readme", .kind = OpenFileKind::Other},
        {.path = "/a.wav/readme", .kind = OpenFileKind::Other}, // the folder's name does not count
        {.path = "/a/.wav", .kind = OpenFileKind::Other},       // no name before the extension
        {.path = "", .kind = OpenFileKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenFile_KindOf(c.path), c.kind) << c.path;
}

TEST(AppCommandLineFile, MadeAbsoluteAgainstTheWorkingFolderAndNeverCut) {
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    EXPECT_EQ(App_CommandLineFile(""), "");
    EXPECT_EQ(App_CommandLineFile("/tmp/x.wav"), "/tmp/x.wav");
    EXPECT_EQ(App_CommandLineFile("\"/tmp/a b.wav\" rest"), "/tmp/a b.wav");
    EXPECT_EQ(App_CommandLineFile("sub/x.qvnoise"), std::string(folder) + "/sub/x.qvnoise");
    EXPECT_EQ(App_CommandLineFile("./sub//./x.wav"), std::string(folder) + "/sub/x.wav");
    EXPECT_EQ(App_CommandLineFile("/a/../b/./c.wav"), "/a/../b/c.wav");
    // 259 bytes fit; a longer path is not opened at all, rather than cut to another name.
    const std::string fits = "/" + std::string(254, 'a') + ".wav";
    ASSERT_EQ(fits.size(), 259u);
    EXPECT_EQ(App_CommandLineFile(fits), fits);
    EXPECT_EQ(App_CommandLineFile("/" + std::string(255, 'a') + ".wav"), "");
}

TEST_F(OpenFileTest, DroppedWavBecomesTheCurrentSampleAndOtherFilesAreIgnored) {
    Start();
    const std::string wav = exe_.File("dropped.wav");
    WriteWav(wav, 700);
    // A file of another kind changes nothing.
    ASSERT_TRUE(testfiles::WriteFile(exe_.File("notes.txt"), {'h', 'i'}));
    Drop({Local(exe_.File("notes.txt"))});
    Settle();
    EXPECT_EQ(Title(), "murmel Noise [-]");
    EXPECT_EQ(Frames(), 0);

    // Only the first local file of a drop counts; a remote one before it is passed over.
    Drop({QUrl("https://example.org/far.wav"), Local(wav), Local(exe_.File("notes.txt"))});
    ASSERT_TRUE(WaitUntil([&]() { return Title() == "murmel Noise [dropped.wav]"; }));
    EXPECT_EQ(window_->CurrentFilePath(), wav);
    EXPECT_EQ(Frames(), 700);
    EXPECT_TRUE(g_messages.empty());
    // As "Load *.wav": wav.path keeps the folder.
    const std::vector<uint8_t> last = testfiles::ReadFile(exe_.File("qvn_temp/wav.path"));
    ASSERT_EQ(last.size(), 260u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.data())), exe_.path());
}

TEST_F(OpenFileTest, DroppedBadWavGivesTheLoadFailureAndKeepsTheSound) {
    Start();
    const std::string good = exe_.File("good.wav");
    WriteWav(good, 300);
    Drop({Local(good)});
    ASSERT_TRUE(WaitUntil([&]() { return Frames() == 300; }));
    const std::string bad = exe_.File("BAD.WAV");
    ASSERT_TRUE(testfiles::WriteFile(bad, {'R', 'I', 'F', 'F', 1, 2}));
    Drop({Local(bad)});
    ASSERT_TRUE(WaitUntil([&]() { return !g_messages.empty(); }));
    EXPECT_EQ(g_messages,
              std::vector<std::string>{"load *.wav\n" + bad +
                                       ": not a PCM WAV file of 1 or 2 channels, 8 or 16 "
                                       "bits and 1000 Hz or more|error"});
    EXPECT_EQ(Title(), "murmel Noise [good.wav]");
    EXPECT_EQ(window_->CurrentFilePath(), good);
    EXPECT_EQ(Frames(), 300);
}

TEST_F(OpenFileTest, DroppedDesignOpensTheEditorAndLoadsIt) {
    Start();
    ASSERT_EQ(DesignDialog_Window(), nullptr);
    const std::string design = exe_.File("wind.QVNOISE");
    WriteDesign(design);
    Drop({Local(design)});
    ASSERT_TRUE(WaitUntil([]() { return DesignDialog_Window() != nullptr; }));
    EXPECT_EQ(DialogTitle(), "Design Noise [wind.QVNOISE]");
    EXPECT_EQ(std::string(DesignDialog_CurrentPath()), design);
    EXPECT_EQ(DesignDialog_CurrentUnit(), 0);
    ExpectWrittenDesign();
    EXPECT_TRUE(g_messages.empty());
    // The main window's sound and title are not touched.
    EXPECT_EQ(Title(), "murmel Noise [-]");

    // Into the open editor, a broken design gives the editor's load failure and keeps the
    // design that was there.
    const std::string broken = exe_.File("broken.qvnoise");
    ASSERT_TRUE(testfiles::WriteFile(broken, {'Q', 'V', 'N', 'O', 'I', 'S', 'E', '-', 1}));
    Drop({Local(broken)});
    ASSERT_TRUE(WaitUntil([]() { return !g_messages.empty(); }));
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("load qvnoise error\n" + broken + ": ", 0), 0u) << g_messages[0];
    EXPECT_EQ(DialogTitle(), "Design Noise [wind.QVNOISE]");
    EXPECT_EQ(std::string(DesignDialog_CurrentPath()), design);
    ExpectWrittenDesign();
}

// A pipe (nobody writes to it), a device or a folder under a sound or design name is refused
// at once with the load failure; before, opening the pipe waited for a writer for ever.
TEST_F(OpenFileTest, DroppedPipeDeviceOrFolderIsRefusedAtOnce) {
    Start();
    ASSERT_EQ(mkfifo(exe_.File("pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(exe_.File("pipe.qvnoise").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", exe_.File("zero.wav").c_str()), 0);
    ASSERT_EQ(mkdir(exe_.File("folder.qvnoise").c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {.name = "pipe.wav", .message = "load *.wav"},
        {.name = "zero.wav", .message = "load *.wav"},
        {.name = "pipe.qvnoise",
         .message = "load qvnoise error\n" + exe_.File("pipe.qvnoise") +
                    ": not a regular file (a pipe, socket or device)"},
        {.name = "folder.qvnoise",
         .message = "load qvnoise error\n" + exe_.File("folder.qvnoise") + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        Drop({Local(exe_.File(c.name))});
        ASSERT_TRUE(WaitUntil([]() { return !g_messages.empty(); }));
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].rfind(c.message, 0), 0u) << g_messages[0];
        EXPECT_EQ(g_messages[0].substr(g_messages[0].rfind('|')), "|error");
    }
    EXPECT_EQ(Frames(), 0);
}

TEST_F(OpenFileTest, CommandLineFileOpensOnceStartedUp) {
    const std::string wav = exe_.File("start tone.wav");
    WriteWav(wav, 400);
    Start("\"" + wav + "\"");
    ASSERT_TRUE(WaitUntil([&]() { return Frames() == 400; }));
    EXPECT_EQ(Title(), "murmel Noise [start tone.wav]");
    EXPECT_EQ(window_->CurrentFilePath(), wav);
}

TEST_F(OpenFileTest, CommandLineDesignOpensTheEditor) {
    const std::string design = exe_.File("start.qvnoise");
    WriteDesign(design);
    Start(design);
    ASSERT_TRUE(WaitUntil([]() { return DesignDialog_Window() != nullptr; }));
    EXPECT_EQ(DialogTitle(), "Design Noise [start.qvnoise]");
    ExpectWrittenDesign();
}

// Writes `bytes` to the running program's instance socket; returns the socket still open.
std::unique_ptr<QLocalSocket> SendToInstance(const QByteArray& bytes) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(QString::fromUtf8(InstanceGuard_RuntimeFolder()) + QStringLiteral("/") +
                            QString::fromStdString(InstanceKey_NameHere("map_murmelnoise")));
    EXPECT_TRUE(socket->waitForConnected(1000));
    socket->write(bytes);
    socket->flush();
    return socket;
}

TEST_F(OpenFileTest, HandOverThroughTheInstanceSocket) {
    Start();
    const std::string first = exe_.File("first.wav");
    const std::string second = exe_.File("second.wav");
    WriteWav(first, 111);
    WriteWav(second, 222);
    SendToInstance("open " + QByteArray(first.c_str()) + "\n");
    ASSERT_TRUE(WaitUntil([&]() { return Frames() == 111; }));
    EXPECT_EQ(Title(), "murmel Noise [first.wav]");

    // Requests the program does not take: a relative path, another verb, a path of 260 bytes,
    // a line with no end. None of them opens the second file.
    const std::string long_path = exe_.path() + "/" + std::string(259 - exe_.path().size(), 'x');
    ASSERT_TRUE(testfiles::WriteFile(long_path + ".wav", testfiles::ReadFile(second)));
    SendToInstance("open second.wav\n");
    SendToInstance("load " + QByteArray(second.c_str()) + "\n");
    SendToInstance("open " + QByteArray(long_path.c_str()) + ".wav\n");
    SendToInstance("open " + QByteArray(second.c_str())); // never ends its line
    // A client that sends more than the longest request without a line break is cut off.
    std::unique_ptr<QLocalSocket> flood = SendToInstance(QByteArray(2000, 'a'));
    ASSERT_TRUE(
        WaitUntil([&]() { return flood->state() == QLocalSocket::UnconnectedState; }, 2000));
    Settle();
    EXPECT_EQ(Frames(), 111);
    EXPECT_EQ(Title(), "murmel Noise [first.wav]");

    // The server still takes a good request afterwards.
    SendToInstance("open " + QByteArray(second.c_str()) + "\n");
    ASSERT_TRUE(WaitUntil([&]() { return Frames() == 222; }));
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(OpenFileTest, HandedOverFileWaitsForTheModalDialogToEnd) {
    Start();
    const std::string wav = exe_.File("later.wav");
    WriteWav(wav, 321);
    QDialog dialog(window_);
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    OpenFile_Request(wav.c_str());
    Settle();
    EXPECT_EQ(Frames(), 0);
    dialog.close();
    ASSERT_TRUE(WaitUntil([&]() { return Frames() == 321; }));
}

// Two real processes: the first opens the file it was started with; a second start in another
// working folder names a file relative to that folder, hands it over and ends with 0.
TEST(OpenFileProcess, SecondStartHandsItsFilesToTheRunningProgram) {
    ProgramCopy copy;
    testfiles::TempDir elsewhere;
    const std::string first_wav = copy.Folder() + "/start.wav";
    const std::string second_wav = elsewhere.File("handed.wav");
    WriteWav(first_wav, 100);
    WriteWav(second_wav, 200);
    auto wav_folder = [&]() {
        const std::vector<uint8_t> last = testfiles::ReadFile(copy.DataFile("wav.path"));
        return last.size() == 260u ? std::string(reinterpret_cast<const char*>(last.data())) : "";
    };

    QProcess first;
    copy.Start(&first, copy.Environment("offscreen"), {QString::fromStdString(first_wav)});
    ASSERT_TRUE(copy.WaitPublished(&first)) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(ProgramCopy::WaitFor(&first, [&]() { return wav_folder() == copy.Folder(); }));

    QProcess second;
    copy.Start(&second, copy.Environment("offscreen"), {"handed.wav"}, elsewhere.path());
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(ProgramCopy::WaitFor(&first, [&]() { return wav_folder() == elsewhere.path(); }))
        << wav_folder();

    // A design handed over opens the editor there (it leaves its trigger file) and loads the
    // design (its folder is remembered).
    WriteDesign(elsewhere.File("handed.qvnoise"));
    QProcess third;
    copy.Start(&third, copy.Environment("offscreen"), {"./handed.qvnoise"}, elsewhere.path());
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(ProgramCopy::WaitFor(&first, [&]() {
        const std::vector<uint8_t> last = testfiles::ReadFile(copy.DataFile("qvnoise.lastpath"));
        return last.size() == 260u &&
               std::string(reinterpret_cast<const char*>(last.data())) == elsewhere.path();
    }));
    EXPECT_TRUE(testfiles::FileExists(copy.DataFile("noise_design.trigger")));
    EXPECT_EQ(TerminateProgram(&first), 0);
}

// A pipe named on the command line neither freezes the window nor keeps SIGTERM from
// closing it.
TEST(OpenFileProcess, PipeOnTheCommandLineIsRefusedAndTheProgramStillEnds) {
    ProgramCopy copy;
    const std::string pipe = copy.Folder() + "/p.wav";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    QProcess program;
    copy.Start(&program, copy.Environment("offscreen"), {QString::fromStdString(pipe)});
    ASSERT_TRUE(copy.WaitPublished(&program)) << program.readAllStandardError().toStdString();
    QThread::msleep(1000); // the file is opened from the event loop once started
    // The program never opened the pipe: nobody reads it (a writer's open is refused).
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) close(writer);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // No time limit of its own: a program that hangs runs into the test's ctest limit.
    ASSERT_TRUE(program.waitForFinished(-1));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The load failed: no folder was remembered for the next Load *.wav.
    EXPECT_FALSE(testfiles::FileExists(copy.DataFile("wav.path")));
}

} // namespace
