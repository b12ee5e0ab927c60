// murmelnoise-cli run as a program: build and info, exit codes, messages, and the
// information texts behind info.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "design/noise_builder.h"
#include "design/noise_file.h"
#include "sources/pcm_buffer.h"
#include "sources/sound_file_info.h"
#include "support/test_files.h"

namespace {

using testfiles::TempDir;

const std::string kCli = MURMEL_BIN_DIR "/murmelnoise-cli";
const std::string kData = MURMEL_TEST_DATA_DIR;

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the CLI with arguments already quoted for the shell.
RunResult RunCli(const std::string& arguments) {
    TempDir capture;
    const std::string out = capture.File("out.txt");
    const std::string err = capture.File("err.txt");
    const std::string command = "'" + kCli + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
    RunResult result;
    const int status = std::system(command.c_str());
    if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    std::vector<uint8_t> bytes = testfiles::ReadFile(out);
    result.out.assign(bytes.begin(), bytes.end());
    bytes = testfiles::ReadFile(err);
    result.err.assign(bytes.begin(), bytes.end());
    return result;
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// A design with a disabled unit between two enabled ones, saved as a file.
std::string SaveTwoUnitDesign(const TempDir& dir) {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.sample_count = 10000;
    design.units[1].main_osc = {NOISE_WAVE_RECT, 900.0f, 100.0f, 0.0f, 0}; // disabled
    design.units[2].enabled = 1;
    design.units[2].pan = 60;
    design.units[2].main_osc = {NOISE_WAVE_RANDOM, 300.0f, 80.0f, 10.0f, 1};
    design.units[2].freq_osc = {NOISE_WAVE_SINE, 5.0f, 30.0f, 0.0f, 0};
    const std::string path = dir.File("two.qvnoise");
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
    return path;
}

TEST(CliBuild, WavDataEqualsTheEditorsBuildOfTheSameFile) {
    TempDir dir;
    const std::string design_path = SaveTwoUnitDesign(dir);
    struct Case {
        const char* options;
        int32_t channels, rate, bits;
    };
    const Case cases[] = {
        {"", 2, 44100, 16},
        {"--channels 1 --rate 11025 --bits 8", 1, 11025, 8},
        {"--rate=22050 --bits=8", 2, 22050, 8},
        {"--bits 16 --channels 1", 1, 44100, 16},
    };
    PitchTable_Initialize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string wav = dir.File("out.wav");
        RunResult r = RunCli("build " + Quote(design_path) + " " + Quote(wav) + " " + c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");

        NoiseDesign editor;
        ASSERT_TRUE(NoiseDesign_Allocate(&editor, 4, 3));
        NoiseDesign_SetDefaults(&editor);
        bool newer = false;
        ASSERT_TRUE(NoiseFile_Load(design_path.c_str(), &editor, &newer));
        std::vector<uint8_t> expected;
        ASSERT_TRUE(NoiseBuilder_Build(&expected, &editor, c.channels, c.rate, c.bits));

        PcmBuffer pcm;
        ASSERT_TRUE(PcmBuffer_ReadWav(wav.c_str(), &pcm));
        EXPECT_EQ(pcm.channels, c.channels);
        EXPECT_EQ(pcm.samples_per_second, c.rate);
        EXPECT_EQ(pcm.bits_per_sample, c.bits);
        EXPECT_EQ(pcm.body_count, NoiseBuilder_FrameCount(10000, c.rate));
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(pcm.data == expected);

        const std::vector<uint8_t> file = testfiles::ReadFile(wav);
        ASSERT_GT(file.size(), 72u);
        EXPECT_EQ(std::string(file.begin() + 58, file.begin() + 72), "qvNoise v0712 ");
    }
}

TEST(CliBuild, DesignThatDoesNotLoadWritesNothing) {
    TempDir dir;
    struct Case {
        std::string design;
        const char* message;
    };
    const Case cases[] = {
        {kData + "/qvnoise_truncated.qvnoise", "load qvnoise error\n"},
        {kData + "/wav_junk_first.wav", "load qvnoise error\n"},
        {dir.File("missing.qvnoise"), "load qvnoise error\n"},
        {kData + "/qvnoise_newer.qvnoise", "new format is..\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        RunResult r = RunCli("build " + Quote(c.design) + " " + Quote(dir.File("out.wav")));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(dir.List().empty());
    }
}

TEST(CliBuild, FailedWriteReportsAndKeepsTheOldFile) {
    TempDir dir;
    const std::string wav = dir.File("keep.wav");
    ASSERT_TRUE(testfiles::WriteFile(wav, {1, 2, 3}));
    RunResult r = RunCli("build " + Quote(kData + "/qvnoise_half_second.qvnoise") + " " +
                         Quote(dir.File("missing/out.wav")));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "save wav error\n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.wav"});
    EXPECT_EQ(testfiles::ReadFile(wav), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(CliUsage, BadUsageExitsWithTwoAndOneLine) {
    TempDir dir;
    const std::string design = Quote(kData + "/qvnoise_half_second.qvnoise");
    const std::string out = Quote(dir.File("o.wav"));
    const std::vector<std::string> cases = {
        "",
        "play-all",
        "--verbose",
        "build",
        "build " + design,
        "build " + design + " " + out + " extra",
        "build " + design + " " + out + " --rate 12345",
        "build " + design + " " + out + " --rate abc",
        "build " + design + " " + out + " --rate=",
        "build " + design + " " + out + " --bits 24",
        "build " + design + " " + out + " --channels 3",
        "build " + design + " " + out + " --channels",
        "build " + design + " " + out + " --volume 3",
        "info",
        "info a.wav b.wav",
        "info " + Quote(kData + "/wav_junk_first.txt"),
        "info --all",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        RunResult r = RunCli(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // exactly one line
        EXPECT_TRUE(dir.List().empty());
    }
}

TEST(CliUsage, HelpPrintsUsage) {
    for (const char* args : {"--help", "-h", "build --help", "info -h"}) {
        SCOPED_TRACE(args);
        RunResult r = RunCli(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find("murmelnoise-cli build DESIGN.qvnoise OUT.wav"), std::string::npos);
        EXPECT_NE(r.out.find("murmelnoise-cli info FILE"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliInfo, DescribesWavAndDesignFiles) {
    TempDir dir;
    PcmBuffer stereo;
    ASSERT_TRUE(PcmBuffer_CreateSilent(&stereo, 2, 44100, 16, 88200));
    const std::string stereo_path = dir.File("two seconds.WAV");
    ASSERT_TRUE(PcmBuffer_WriteWav(stereo_path.c_str(), &stereo, "qvNoise v0712 "));
    struct Case {
        std::string path;
        int exit_code;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {stereo_path, 0, "two seconds.WAV\n stereo\n 44100 Hz\n 16 bps\n 2.00 sec\n", ""},
        {kData + "/wav_odd_chunk.wav", 0,
         "wav_odd_chunk.wav\n stereo\n 11025 Hz\n 8 bps\n 0.00 sec\n", ""},
        {kData + "/wav_junk_first.wav", 0,
         "wav_junk_first.wav\n mono\n 22050 Hz\n 16 bps\n 0.00 sec\n", ""},
        {kData + "/qvnoise_half_second.qvnoise", 0, "qvnoise_half_second.qvnoise\n0.50 sec\n", ""},
        {kData + "/qvnoise_newer.qvnoise", 1, "", "new format\n"},
        {kData + "/qvnoise_truncated.qvnoise", 1, "", "error\n"},
        {dir.File("missing.wav"), 1, "", "error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RunResult r = RunCli("info " + Quote(c.path));
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(SoundFileInfo, PanelTextsKeepCarriageReturns) {
    std::string text;
    ASSERT_TRUE(
        SoundFileInfo_DescribeDesign((kData + "/qvnoise_half_second.qvnoise").c_str(), &text));
    EXPECT_EQ(text, "qvnoise_half_second.qvnoise\r\n0.50 sec");
    ASSERT_TRUE(SoundFileInfo_DescribeWav((kData + "/wav_junk_first.wav").c_str(), &text));
    EXPECT_EQ(text, "wav_junk_first.wav\r\n mono\r\n 22050 Hz\r\n 16 bps\r\n 0.00 sec");
    EXPECT_FALSE(SoundFileInfo_DescribeDesign((kData + "/qvnoise_newer.qvnoise").c_str(), &text));
    EXPECT_EQ(text, "new format");
    EXPECT_FALSE(SoundFileInfo_DescribeDesign((kData + "/wav_junk_first.wav").c_str(), &text));
    EXPECT_EQ(text, "error");
    EXPECT_FALSE(SoundFileInfo_DescribeWav((kData + "/qvnoise_newer.qvnoise").c_str(), &text));
    EXPECT_EQ(text, "error");
}

} // namespace
