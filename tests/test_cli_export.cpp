// murmelnoise-cli build with FLAC and Ogg Vorbis outputs: the type follows the output's
// extension, FLAC holds exactly the WAV's samples, WAV files stay byte for byte as before, and
// a failed export keeps the old file.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/shell/app_version.h"
#include "engine/sources/pcm_buffer.h"
#include "tests/support/cli_run.h"
#include "tests/support/sound_decode.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

using clirun::Quote;
using clirun::RunCli;
using clirun::RunResult;

// A second of a noisy two-unit design (large enough to need many writes).
std::string SaveDesign(const TempDir& dir) {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.sample_count = 44100;
    design.units[0].main_osc = {NOISE_WAVE_RANDOM, 800.0f, 90.0f, 0.0f, 0};
    design.units[2].enabled = 1;
    design.units[2].pan = -40;
    design.units[2].main_osc = {NOISE_WAVE_SINE, 330.0f, 70.0f, 0.0f, 0};
    design.units[2].freq_osc = {NOISE_WAVE_SINE, 6.0f, 20.0f, 0.0f, 0};
    const std::string path = dir.File("design.qvnoise");
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
    return path;
}

struct QualityCase {
    const char* options;
    int32_t channels, rate, bits;
};
const QualityCase kQualities[] = {
    {"", 2, 44100, 16},
    {"--channels 1 --rate 11025 --bits 8", 1, 11025, 8},
    {"--rate 22050 --bits 8", 2, 22050, 8},
};

TEST(CliExport, FlacHoldsExactlyTheSamplesOfTheWav) {
    TempDir dir;
    const std::string design = SaveDesign(dir);
    for (const QualityCase& c : kQualities) {
        SCOPED_TRACE(c.options);
        const std::string wav = dir.File("out.wav");
        const std::string flac = dir.File("out.FLAC"); // the extension in any case
        ASSERT_EQ(RunCli("build " + Quote(design) + " " + Quote(wav) + " " + c.options).exit_code,
                  0);
        const RunResult r = RunCli("build " + Quote(design) + " " + Quote(flac) + " " + c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        PcmBuffer pcm;
        ASSERT_TRUE(PcmBuffer_ReadWav(wav.c_str(), &pcm));
        SF_INFO info;
        const std::vector<uint8_t> decoded = testfiles::DecodeToPcmBytes(flac, c.bits, &info);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, c.rate);
        EXPECT_EQ(info.frames, pcm.body_count);
        EXPECT_TRUE(decoded == pcm.data);
    }
}

TEST(CliExport, OggVorbisHasTheRateChannelsAndLength) {
    TempDir dir;
    const std::string design = SaveDesign(dir);
    for (const QualityCase& c : kQualities) {
        SCOPED_TRACE(c.options);
        const std::string ogg = dir.File("out.ogg");
        const RunResult r = RunCli("build " + Quote(design) + " " + Quote(ogg) + " " + c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        SF_INFO info;
        testfiles::DecodeToPcmBytes(ogg, 16, &info);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_VORBIS);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, c.rate);
        EXPECT_EQ(info.frames, NoiseBuilder_FrameCount(44100, c.rate));
    }
}

// Any other name is written as WAV, exactly the bytes of the WAV writer.
TEST(CliExport, OtherNamesGetTheSameWavBytesAsBefore) {
    TempDir dir;
    const std::string design = SaveDesign(dir);
    NoiseDesign loaded;
    ASSERT_TRUE(NoiseDesign_Allocate(&loaded, 4, 3));
    bool newer = false;
    ASSERT_TRUE(NoiseFile_Load(design.c_str(), &loaded, &newer));
    PitchTable_Initialize();
    PcmBuffer pcm;
    pcm.channels = 1;
    pcm.samples_per_second = 22050;
    pcm.bits_per_sample = 16;
    pcm.body_count = NoiseBuilder_FrameCount(44100, 22050);
    ASSERT_TRUE(NoiseBuilder_Build(&pcm.data, &loaded, 1, 22050, 16));
    std::vector<uint8_t> expected;
    ASSERT_TRUE(PcmBuffer_EncodeWav(&pcm, AppVersion_WavTag().c_str(), &expected));
    for (const char* name : {"out.wav", "out.WAV", "out", "out.flac.wav", "out.oggx", "flac"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        const RunResult r =
            RunCli("build " + Quote(design) + " " + Quote(path) + " --channels 1 --rate 22050");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(testfiles::ReadFile(path) == expected);
    }
}

// A write that fails half-way (the shell's file-size limit) names the file and the cause, and
// leaves the old file as it was, with no temporary file beside it.
TEST(CliExport, FailedExportKeepsTheOldFile) {
    for (const char* name : {"keep.flac", "keep.ogg"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string design = SaveDesign(dir);
        const std::string target = dir.File(name);
        const std::vector<uint8_t> old_bytes(300, 0xA5);
        ASSERT_TRUE(testfiles::WriteFile(target, old_bytes));
        const RunResult r =
            RunCli("build " + Quote(design) + " " + Quote(target), "trap '' XFSZ; ulimit -f 8; ");
        EXPECT_EQ(r.exit_code, 1);
        const std::string panel =
            std::string(name).ends_with(".flac") ? "save flac error" : "save ogg error";
        EXPECT_EQ(r.err, "murmelnoise-cli: " + target + ": File too large (" + panel + ")\n");
        EXPECT_TRUE(testfiles::ReadFile(target) == old_bytes);
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"design.qvnoise", name}));
    }
}

} // namespace
