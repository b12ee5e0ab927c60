// murmelnoise-cli play (and info of a voice file), run as a child process. Sound goes to
// SDL2's "dummy" driver, so no sound card is needed; a driver name SDL does not know stands
// in for a device that cannot open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/design/design_json.h"
#include "engine/design/noise_file.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_export.h"
#include "engine/sources/sound_file_info.h"
#include "tests/support/cli_run.h"
#include "tests/support/test_files.h"

namespace {

// The tool's output with stdout and stderr in the order written.
struct PlayResult {
    int status = -1;
    std::string output; // stdout and stderr together
};

using clirun::Quote;

PlayResult RunCli(const std::string& environment, const std::string& arguments) {
    std::string command = environment + " timeout 60 " +
                          Quote(std::string(MURMEL_BIN_DIR) + "/murmelnoise-cli") + " " +
                          arguments + " 2>&1";
    PlayResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[256];
    size_t length;
    while ((length = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, length);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Fixture(const char* name) {
    return std::string(MURMEL_TEST_DATA_DIR) + "/" + name;
}

class CliPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        // 100 frames (2.3 ms) loops; 0.2 s plays once through.
        ASSERT_TRUE(WriteWav("short.wav", 1, 44100, 16, 100));
        ASSERT_TRUE(WriteWav("long.wav", 2, 22050, 8, 4410));
        // The same sound as FLAC and Ogg Vorbis, written by the program's own export.
        PcmBuffer long_pcm;
        ASSERT_TRUE(PcmBuffer_ReadWav(dir_.File("long.wav").c_str(), &long_pcm));
        ASSERT_TRUE(SoundExport_Save(dir_.File("long.flac").c_str(), &long_pcm,
                                     SoundFileType::kFlac, "test", nullptr));
        ASSERT_TRUE(SoundExport_Save(dir_.File("long.oga").c_str(), &long_pcm,
                                     SoundFileType::kOggVorbis, "test", nullptr));
        NoiseDesign design;
        ASSERT_TRUE(NoiseDesign_Allocate(&design, kNoiseEditorUnitCount, kNoiseEditorPointCount));
        NoiseDesign_SetDefaults(&design);
        design.sample_count = 4410;
        ASSERT_TRUE(NoiseFile_Save(dir_.File("short.qvnoise").c_str(), &design));
        // The same design in its JSON form, and a JSON file cut short.
        std::string json;
        ASSERT_TRUE(DesignJson_Write(design, &json));
        ASSERT_TRUE(testfiles::WriteFile(dir_.File("short.json"),
                                         std::vector<uint8_t>(json.begin(), json.end())));
        ASSERT_TRUE(testfiles::WriteFile(dir_.File("cut.json"),
                                         std::vector<uint8_t>(json.begin(), json.begin() + 40)));
    }

    bool WriteWav(const char* name, int32_t channels, int32_t rate, int32_t bits, int32_t frames) {
        PcmBuffer pcm;
        if (!PcmBuffer_CreateSilent(&pcm, channels, rate, bits, frames)) return false;
        for (size_t i = 0; i < pcm.data.size(); ++i)
            pcm.data[i] = static_cast<uint8_t>(i * 31);
        return PcmBuffer_WriteWav(dir_.File(name).c_str(), &pcm, "test");
    }

    testfiles::TempDir dir_;
};

TEST_F(CliPlay, PlaysEveryKindOfFile) {
    const struct {
        std::string file;
        const char* options;
    } cases[] = {
        {.file = dir_.File("short.wav"), .options = ""},
        {.file = dir_.File("long.wav"), .options = ""},
        {.file = dir_.File("long.flac"), .options = ""},
        {.file = dir_.File("long.oga"), .options = "--device 1"},
        {.file = dir_.File("short.qvnoise"), .options = ""},
        {.file = Fixture("voice_coordinate.qvvoice"), .options = ""},
        {.file = dir_.File("long.wav"),
         .options = "--channels 1 --rate 22050 --bits 8 --buffer 0.05 --device 1"},
        {.file = dir_.File("short.qvnoise"), .options = "--rate 11025 --bits 8"},
    };
    for (const auto& c : cases) {
        PlayResult result =
            RunCli("SDL_AUDIODRIVER=dummy", "play " + Quote(c.file) + " " + c.options);
        EXPECT_EQ(result.status, 0) << c.file << " " << c.options << "\n" << result.output;
    }
}

// SDL2's "disk" driver records what the stream sends: the played sound must be in it, above
// the mixer's alternating offset of 0 and 256 that an idle stream writes.
TEST_F(CliPlay, SoundReachesTheDevice) {
    const std::string files[] = {dir_.File("long.wav"), dir_.File("short.qvnoise"),
                                 dir_.File("short.json"), Fixture("voice_coordinate.qvvoice")};
    for (const std::string& file : files) {
        std::string recording = dir_.File("recording.raw");
        PlayResult result = RunCli("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(recording),
                                   "play " + Quote(file) + " --buffer 0.02");
        ASSERT_EQ(result.status, 0) << file << "\n" << result.output;
        std::vector<uint8_t> bytes = testfiles::ReadFile(recording);
        int32_t loudest = 0;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int32_t sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
            loudest = std::max(loudest, sample < 0 ? -sample : sample);
        }
        EXPECT_GT(loudest, 1000) << file << " recorded " << bytes.size() << " bytes";
    }
}

// A JSON design that does not read is reported with its file and line before any device
// opens, as a .qvnoise one is.
TEST_F(CliPlay, BrokenJsonDesignNamesTheFileAndTheLine) {
    PlayResult result = RunCli("SDL_AUDIODRIVER=dummy", "play " + Quote(dir_.File("cut.json")));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(result.output.rfind("murmelnoise-cli: " + dir_.File("cut.json") + ": ", 0), 0u)
        << result.output;
    EXPECT_NE(result.output.find("line "), std::string::npos) << result.output;
}

TEST_F(CliPlay, DeviceThatCannotOpen) {
    PlayResult result =
        RunCli("SDL_AUDIODRIVER=nonexistent", "play " + Quote(Fixture("voice_coordinate.qvvoice")));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.output.rfind("murmelnoise-cli: direct sound (SDL2): no sound device opens: ", 0), 0u)
        << result.output;
    EXPECT_NE(result.output.find("(initialize sound)\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
}

// A library file that does not load stands in for a system without SDL2.
TEST_F(CliPlay, MissingSdlLibraryIsNamed) {
    ASSERT_EQ(mkdir(dir_.File("lib").c_str(), 0755), 0);
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("lib/libSDL2-2.0.so.0"), {}));
    PlayResult result = RunCli("LD_LIBRARY_PATH=" + Quote(dir_.File("lib")),
                               "play " + Quote(Fixture("voice_coordinate.qvvoice")));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output.rfind(
                  "murmelnoise-cli: direct sound (SDL2): the SDL2 library cannot be loaded: ", 0),
              0u)
        << result.output;
    EXPECT_NE(result.output.find("(initialize sound)\n"), std::string::npos) << result.output;
}

// The file is read before the device opens: a bad file is reported as such, not as a device
// that fails.
TEST_F(CliPlay, FileIsCheckedBeforeTheDevice) {
    const std::string missing = dir_.File("missing.qvnoise");
    PlayResult result = RunCli("SDL_AUDIODRIVER=nonexistent", "play " + Quote(missing));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "murmelnoise-cli: " + missing + ": No such file or directory (error)\n");
}

TEST_F(CliPlay, FileThatDoesNotLoad) {
    std::vector<uint8_t> voice = testfiles::ReadFile(Fixture("voice_coordinate.qvvoice"));
    ASSERT_EQ(voice.size(), 45u);
    std::vector<uint8_t> newer = voice;
    newer[8] = 0xD0; // version 20060112
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("newer.qvvoice"), newer));
    std::vector<uint8_t> truncated(voice.begin(), voice.begin() + 30);
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("truncated.qvvoice"), truncated));
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("garbage.qvnoise"), {1, 2, 3}));
    const std::vector<uint8_t> flac = testfiles::ReadFile(dir_.File("long.flac"));
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("cut.flac"),
                                     std::vector<uint8_t>(flac.begin(), flac.end() - 40)));

    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {dir_.File("missing.wav"), "No such file or directory (error)"},
        {dir_.File("newer.qvvoice"), "written by a newer version (new format)"},
        {dir_.File("truncated.qvvoice"), "not a voice file, or damaged (error)"},
        {dir_.File("garbage.qvnoise"), "not a design file, or damaged (error)"},
        {dir_.File("cut.flac"), "damaged (flac decoder lost sync.) (error)"},
    };
    for (const auto& c : cases) {
        PlayResult result = RunCli("SDL_AUDIODRIVER=dummy", "play " + Quote(c.file));
        EXPECT_EQ(result.status, 1) << c.file;
        EXPECT_EQ(result.output, "murmelnoise-cli: " + c.file + ": " + c.message + "\n");
    }
}

TEST_F(CliPlay, EmptyWavPlaysAsSilence) {
    ASSERT_TRUE(WriteWav("empty.wav", 2, 44100, 16, 0));
    PlayResult result = RunCli("SDL_AUDIODRIVER=dummy", "play " + Quote(dir_.File("empty.wav")));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
}

// Whether the process's blocked-signal mask (SigBlk in /proc/PID/status) holds SIGINT and
// SIGTERM.
bool BlocksStopSignals(pid_t pid) {
    std::vector<uint8_t> bytes = testfiles::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::string status(bytes.begin(), bytes.end());
    const size_t line = status.find("SigBlk:");
    if (line == std::string::npos) return false;
    const unsigned long long mask = std::strtoull(status.c_str() + line + 7, nullptr, 16);
    const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    return (mask & wanted) == wanted;
}

// Whether the process runs `program` (it has left the fork for the program's exec): a forked
// child can block every signal for a moment before its exec (ThreadSanitizer's fork does).
bool RunsProgram(pid_t pid, const std::string& program) {
    char target[4096];
    const ssize_t n =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    char* wanted = realpath(program.c_str(), nullptr);
    const bool same = wanted != nullptr && std::strcmp(wanted, target) == 0;
    std::free(wanted);
    return same;
}

// SIGINT and SIGTERM stop a 30-second play at once: the process ends with 128 + the signal
// well before the sound would.
TEST_F(CliPlay, SignalStopsThePlayAtOnce) {
    ASSERT_TRUE(WriteWav("long.wav", 2, 44100, 16, 30 * 44100));
    const std::string cli = std::string(MURMEL_BIN_DIR) + "/murmelnoise-cli";
    const std::string file = dir_.File("long.wav");
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(cli.c_str(), cli.c_str(), "play", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Once the command has blocked the two signals (from then on they stop the play
        // rather than kill the process), and a moment later the play is under way.
        const auto blocked = [&] { return RunsProgram(child, cli) && BlocksStopSignals(child); };
        for (int i = 0; i < 1000 && !blocked(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(blocked());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(child, signal_number), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
        EXPECT_LT(seconds, 10.0);
    }
}

// A signal that comes after the play has ended, while the device closes and the process ends,
// is not lost: held just past its last wait, the tool gets it and ends with 130 / 143, not 0.
TEST_F(CliPlay, SignalAfterThePlayIsNotLost) {
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        clirun::HeldCli cli({"play", dir_.File("short.qvnoise")}, "cli-play-finished",
                            {"SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(cli.WaitReached());
        ASSERT_EQ(kill(cli.pid(), signal_number), 0);
        cli.Resume();
        EXPECT_EQ(cli.Wait(), 128 + signal_number);
    }
    // Held and let go without a signal, the play ends as it always does.
    clirun::HeldCli cli({"play", dir_.File("short.qvnoise")}, "cli-play-finished",
                        {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(cli.WaitReached());
    cli.Resume();
    EXPECT_EQ(cli.Wait(), 0);
}

TEST_F(CliPlay, BadArgumentsExitTwoWithOneLine) {
    std::string file = Quote(Fixture("voice_coordinate.qvvoice"));
    const std::string cases[] = {
        "play",
        "play " + file + " --rate 48000",
        "play " + file + " --bits 12",
        "play " + file + " --channels 3",
        "play " + file + " --device 2",
        "play " + file + " --buffer 0.001",
        "play " + file + " --buffer 2",
        "play " + file + " --buffer fast",
        "play " + file + " --volume 3",
        "play " + file + " --rate",
        "play " + file + " " + file,
        "play " + Quote(dir_.File("notes.txt")),
    };
    for (const std::string& arguments : cases) {
        PlayResult result = RunCli("SDL_AUDIODRIVER=dummy", arguments);
        EXPECT_EQ(result.status, 2) << arguments << "\n" << result.output;
        ASSERT_FALSE(result.output.empty()) << arguments;
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << arguments;
    }
}

TEST(SoundFileInfoVoice, DescriptionOrReason) {
    testfiles::TempDir dir;
    std::vector<uint8_t> voice = testfiles::ReadFile(Fixture("voice_coordinate.qvvoice"));
    ASSERT_EQ(voice.size(), 45u);
    std::vector<uint8_t> newer = voice;
    newer[8] = 0xD0; // version 20060112
    ASSERT_TRUE(testfiles::WriteFile(dir.File("newer.qvvoice"), newer));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("short.qvvoice"),
                                     std::vector<uint8_t>(voice.begin(), voice.begin() + 44)));
    const struct {
        std::string path;
        const char* text;   // the description when it is read
        FileErrorKind kind; // the error when it is not
        const char* cause;  // the error's words
    } cases[] = {
        {.path = Fixture("voice_coordinate.qvvoice"),
         .text = "voice_coordinate.qvvoice\r\n1 voice",
         .kind = FileErrorKind::kNone,
         .cause = ""},
        {.path = dir.File("newer.qvvoice"),
         .text = "",
         .kind = FileErrorKind::kNewerVersion,
         .cause = "written by a newer version"},
        {.path = dir.File("short.qvvoice"),
         .text = "",
         .kind = FileErrorKind::kMalformed,
         .cause = "not a voice file, or damaged"},
        {.path = dir.File("missing.qvvoice"),
         .text = "",
         .kind = FileErrorKind::kCannotOpen,
         .cause = "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string text;
        FileError error;
        EXPECT_EQ(SoundFileInfo_DescribeVoice(c.path.c_str(), &text, &error),
                  c.kind == FileErrorKind::kNone)
            << c.path;
        EXPECT_EQ(text, c.text) << c.path;
        EXPECT_EQ(error.kind, c.kind) << c.path;
        EXPECT_EQ(FileError_Text(error), c.cause) << c.path;
    }
}

TEST(CliInfo, VoiceFileShowsNameAndUnitCount) {
    PlayResult result = RunCli("", "info " + Quote(Fixture("voice_coordinate.qvvoice")));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "voice_coordinate.qvvoice\n1 voice\n");
}

} // namespace
