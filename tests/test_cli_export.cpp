// murmelnoise-cli build with FLAC and Ogg Vorbis outputs: the type follows the output's
// extension, FLAC holds exactly the WAV's samples, WAV files stay byte for byte as before, and
// a failed export keeps the old file.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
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
    // The design is sized for 4 units and 3 points and given its defaults first, so only the
    // fields set below differ from them: unit 0 gets a random wave and unit 2 is switched on with
    // a sine and a second oscillator on its frequency.
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    // 44100 samples is the design's length. The info test expects it to read back as 1.00 sec at
    // every output rate, and the Ogg test expects NoiseBuilder_RenderFrames(44100, rate) frames.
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

// One output quality: the options text appended to the build command, and the channel count,
// sample rate and bits per sample the written file must report.
struct QualityCase {
    const char* options;
    int32_t channels, rate, bits;
};
// The first case passes no options, so it pins the tool's defaults: stereo, 44100 Hz, 16 bits.
const QualityCase kQualities[] = {
    {.options = "", .channels = 2, .rate = 44100, .bits = 16},
    {.options = "--channels 1 --rate 11025 --bits 8", .channels = 1, .rate = 11025, .bits = 8},
    {.options = "--rate 22050 --bits 8", .channels = 2, .rate = 22050, .bits = 8},
    // Rates beyond the editor's, rendered as the library renders them.
    {.options = "--rate 48000", .channels = 2, .rate = 48000, .bits = 16},
    {.options = "--channels 1 --rate 96000 --bits 8", .channels = 1, .rate = 96000, .bits = 8},
};

// FLAC is lossless, so the same design built with the same options to WAV and to FLAC must give
// the same frames. The FLAC is decoded at the case's bit depth and compared byte for byte with the
// WAV's sample data.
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

// Vorbis is lossy, so only the container, codec, channels, rate and length are checked, never the
// samples.
TEST(CliExport, OggVorbisHasTheRateChannelsAndLength) {
    TempDir dir;
    const std::string design = SaveDesign(dir);
    for (const QualityCase& c : kQualities) {
        SCOPED_TRACE(c.options);
        const std::string ogg = dir.File("out.ogg");
        const RunResult r = RunCli("build " + Quote(design) + " " + Quote(ogg) + " " + c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        SF_INFO info;
        // Decoded at 16 bits whatever the case's depth; the returned bytes are dropped and only
        // the header filled into info is used.
        testfiles::DecodeToPcmBytes(ogg, 16, &info);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_VORBIS);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, c.rate);
        EXPECT_EQ(info.frames, NoiseBuilder_RenderFrames(44100, c.rate));
    }
}

// .wav and names without an extension are written as WAV, exactly the bytes of the WAV
// writer; any other extension is refused as bad usage before anything is read or written.
TEST(CliExport, OutputTypeFollowsTheExtension) {
    TempDir dir;
    const std::string design = SaveDesign(dir);
    // The expected WAV is made in-process from the same design. It is loaded, built mono at 22050
    // Hz with 16 bits (the command's --channels 1 --rate 22050 with the default depth) and encoded
    // with the program's WAV tag, so every WAV case must equal these bytes exactly.
    NoiseDesign loaded;
    ASSERT_TRUE(NoiseDesign_Allocate(&loaded, 4, 3));
    bool newer = false;
    ASSERT_TRUE(NoiseFile_Load(design.c_str(), &loaded, &newer));
    PcmBuffer pcm;
    pcm.channels = 1;
    pcm.samples_per_second = 22050;
    pcm.bits_per_sample = 16;
    pcm.body_count = NoiseBuilder_FrameCount(44100, 22050);
    ASSERT_TRUE(NoiseBuilder_Build(&pcm.data, &loaded, 1, 22050, 16));
    std::vector<uint8_t> expected;
    ASSERT_TRUE(PcmBuffer_EncodeWav(&pcm, AppVersion_WavTag().c_str(), &expected));
    enum Kind { kWav, kFlac, kOgg, kRefused };
    // The cases pin that only the last extension counts, in any letter case. 'out.flac.wav' is WAV
    // and 'out.wav.mp3' refused; a name without a dot, even 'flac', is WAV; a trailing dot as in
    // 'out.' is refused.
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {.name = "out.wav", .kind = kWav},
        {.name = "out.WAV", .kind = kWav},
        {.name = "out", .kind = kWav},
        {.name = "out.flac.wav", .kind = kWav},
        {.name = "flac", .kind = kWav},
        {.name = ".wav", .kind = kWav},
        {.name = "out.Flac", .kind = kFlac},
        {.name = "out.ogg", .kind = kOgg},
        {.name = "out.OGA", .kind = kOgg},
        {.name = "x.mp3", .kind = kRefused},
        {.name = "out.oggx", .kind = kRefused},
        {.name = "out.wav.mp3", .kind = kRefused},
        {.name = "out.", .kind = kRefused},
        {.name = "out.aiff", .kind = kRefused},
        {.name = "out.qvnoise", .kind = kRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        const RunResult r =
            RunCli("build " + Quote(design) + " " + Quote(path) + " --channels 1 --rate 22050");
        // A refused name exits 2 with one usage line and leaves only the design file in the
        // directory, so nothing was written, not even under a temporary name.
        if (c.kind == kRefused) {
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.err, "murmelnoise-cli: " + path +
                                 ": unknown output type (expected .wav, .flac, .ogg, .oga or no "
                                 "extension); nothing written (see murmelnoise-cli --help)\n");
            EXPECT_EQ(dir.List(), (std::vector<std::string>{"design.qvnoise"}));
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (c.kind == kWav) {
            EXPECT_TRUE(testfiles::ReadFile(path) == expected);
        } else {
            SF_INFO info;
            testfiles::DecodeToPcmBytes(path, 16, &info);
            EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK,
                      c.kind == kFlac ? SF_FORMAT_FLAC : SF_FORMAT_OGG);
        }
        // Each written output is removed so that a later refused case's directory listing sees
        // only the design file.
        std::remove(path.c_str());
    }
}

// info and play take the FLAC and Ogg Vorbis files build writes, as they take WAV files.
TEST(CliExport, InfoDescribesFlacAndOggVorbis) {
    TempDir dir;
    const std::string design = SaveDesign(dir);
    // Only the four FLAC marker bytes with nothing after them, so info must fail on a file that
    // merely starts like FLAC.
    ASSERT_TRUE(testfiles::WriteFile(dir.File("bad.flac"), {'f', 'L', 'a', 'C'}));
    const struct {
        const char* name;
        const char* options;
        int exit_code;
        std::string out;
    } cases[] = {
        {.name = "a.flac",
         .options = "",
         .exit_code = 0,
         .out = "a.flac\n stereo\n 44100 Hz\n 16 bps\n 1.00 sec\n"},
        {.name = "b.FLAC",
         .options = "--channels 1 --rate 11025 --bits 8",
         .exit_code = 0,
         .out = "b.FLAC\n mono\n 11025 Hz\n 8 bps\n 1.00 sec\n"},
        {.name = "c.ogg",
         .options = "--rate 22050 --bits 8",
         .exit_code = 0,
         .out = "c.ogg\n stereo\n 22050 Hz\n 16 bps\n 1.00 sec\n"},
        {.name = "d.oga",
         .options = "--channels 1",
         .exit_code = 0,
         .out = "d.oga\n mono\n 44100 Hz\n 16 bps\n 1.00 sec\n"},
    };
    // Each case is built with its options and then described. The Ogg case built with --bits 8 is
    // still expected to report 16 bps, while the FLAC cases report the depth they were built with.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        ASSERT_EQ(RunCli("build " + Quote(design) + " " + Quote(path) + " " + c.options).exit_code,
                  0);
        const RunResult r = RunCli("info " + Quote(path));
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    const std::string bad = dir.File("bad.flac");
    const RunResult r = RunCli("info " + Quote(bad));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    // rfind at position 0 checks only that stderr begins with this text; whatever follows the
    // cause is left free.
    EXPECT_EQ(r.err.rfind("murmelnoise-cli: " + bad + ": not a FLAC file", 0), 0u) << r.err;
}

// A write that fails half-way (the shell's file-size limit) names the file and the cause, and
// leaves the old file as it was, with no temporary file beside it.
TEST(CliExport, FailedExportKeepsTheOldFile) {
    // Each type gets a fresh directory, so the final listing shows that no temporary file was left
    // beside the target.
    for (const char* name : {"keep.flac", "keep.ogg"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string design = SaveDesign(dir);
        const std::string target = dir.File(name);
        const std::vector<uint8_t> old_bytes(300, 0xA5);
        ASSERT_TRUE(testfiles::WriteFile(target, old_bytes));
        // The prefix runs in the shell that starts the tool. Ignoring SIGXFSZ turns a write past
        // the limit into an error instead of ending the process, and ulimit -f makes the export
        // fail part way while the 300-byte old file stays as it was.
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
