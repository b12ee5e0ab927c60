// The preset designs: the committed files are what the generator writes, the resource list
// names them all, every preset loads through the block reader and builds, on every build
// quality, into a sound without clipping, clicks at its start or sudden stops, and each keeps
// the measured shape that makes it sound like its name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "engine/design/design_presets.h"
#include "engine/design/noise_builder.h"
#include "tests/support/test_files.h"

namespace {

const std::string kPresetDir = MURMEL_TEST_DATA_DIR "/../../resources/presets";

class DesignPresetTest : public ::testing::Test {
  protected:
};

TEST_F(DesignPresetTest, CommittedFilesAreTheGeneratorsOutputAndAllAreResources) {
    testfiles::TempDir out;
    const std::string command = "'" MURMEL_BIN_DIR "/make_presets' '" + out.path() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::vector<uint8_t> qrc_bytes =
        testfiles::ReadFile(MURMEL_TEST_DATA_DIR "/../../resources/resources.qrc");
    const std::string qrc(qrc_bytes.begin(), qrc_bytes.end());
    EXPECT_EQ(out.List().size(), static_cast<size_t>(kDesignPresetCount));
    for (const DesignPreset& preset : kDesignPresets) {
        SCOPED_TRACE(preset.file_name);
        const std::vector<uint8_t> made = testfiles::ReadFile(out.File(preset.file_name));
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made, testfiles::ReadFile(kPresetDir + "/" + preset.file_name))
            << "regenerate with make_presets (resources/README.md)";
        EXPECT_NE(qrc.find(std::string("<file>presets/") + preset.file_name + "</file>"),
                  std::string::npos);
    }
}

// The bytes compiled into the engine are the committed files, and every preset is found by its
// name as the command line, the library and the installed files spell it, or by its menu name.
TEST_F(DesignPresetTest, CompiledBytesAreTheFilesAndNamesFindThem) {
    std::vector<std::string> keys;
    for (int32_t i = 0; i < kDesignPresetCount; ++i) {
        const std::string key = DesignPreset_Key(i);
        SCOPED_TRACE(key);
        EXPECT_EQ(key + ".qvnoise", kDesignPresets[i].file_name);
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0) << "two presets of one name";
        keys.push_back(key);
        const uint8_t* bytes = nullptr;
        int32_t size = 0;
        ASSERT_TRUE(DesignPreset_Bytes(i, &bytes, &size));
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size),
                  testfiles::ReadFile(kPresetDir + "/" + kDesignPresets[i].file_name));
        EXPECT_EQ(DesignPreset_Find(key), i);
        EXPECT_EQ(DesignPreset_Find(kDesignPresets[i].name), i);
        std::string upper = key;
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        EXPECT_EQ(DesignPreset_Find(upper), i);
    }
    EXPECT_NE(std::find(keys.begin(), keys.end(), "laser"), keys.end());
    for (const char* name : {"", "lase", "laser.qvnoise", "laserx", "../laser"})
        EXPECT_EQ(DesignPreset_Find(name), -1) << name;
    EXPECT_EQ(DesignPreset_Key(-1), "");
    EXPECT_EQ(DesignPreset_Key(kDesignPresetCount), "");
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    EXPECT_FALSE(DesignPreset_Bytes(-1, &bytes, &size));
    EXPECT_FALSE(DesignPreset_Bytes(kDesignPresetCount, &bytes, &size));
}

// One preset from the committed file, as the editor holds it.
void LoadPreset(const DesignPreset& preset, NoiseDesign* design) {
    const std::vector<uint8_t> bytes = testfiles::ReadFile(kPresetDir + "/" + preset.file_name);
    ASSERT_FALSE(bytes.empty());
    FileError error;
    ASSERT_TRUE(DesignPreset_Load(bytes.data(), static_cast<int32_t>(bytes.size()), design, &error))
        << FileError_Text(error);
    ASSERT_EQ(design->unit_count, kNoiseEditorUnitCount);
}

// One channel of a build on the 16-bit scale (8-bit b counts as (b - 128) * 256), and whether
// a sample sits at the format's full scale.
struct Channel {
    std::vector<int32_t> x;
    bool clipped = false;
};

std::vector<Channel> Build(NoiseDesign* design, int32_t channels, int32_t rate, int32_t bits) {
    std::vector<uint8_t> pcm;
    EXPECT_TRUE(NoiseBuilder_Build(&pcm, design, channels, rate, bits));
    const size_t frames = pcm.size() / static_cast<size_t>(channels * bits / 8);
    EXPECT_EQ(frames, static_cast<size_t>(NoiseBuilder_FrameCount(design->sample_count, rate)));
    std::vector<Channel> out(static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < channels; ++c) {
            const size_t i = f * static_cast<size_t>(channels) + static_cast<size_t>(c);
            Channel& channel = out[static_cast<size_t>(c)];
            int32_t value;
            if (bits == 8) {
                value = (pcm[i] - 128) * 256;
                channel.clipped |= pcm[i] == 0 || pcm[i] == 255;
            } else {
                value = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
                channel.clipped |= value >= 32767 || value <= -32767;
            }
            channel.x.push_back(value);
        }
    }
    return out;
}

int32_t Peak(const std::vector<int32_t>& x, size_t from = 0, size_t to = SIZE_MAX) {
    int32_t peak = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

// The first sample (in ms) where the sound falls from at least a quarter of its peak to
// silence (at most 1/64 of the peak, or the 8-bit step) within one millisecond and stays
// silent for a millisecond or to its end; the end of the sound counts as silence. -1: never.
double SuddenStop(const std::vector<int32_t>& x, int32_t rate, int32_t bits) {
    const int32_t peak = Peak(x);
    const int32_t quiet = std::max(peak / 64, bits == 8 ? 256 : 0);
    const size_t ms = static_cast<size_t>(rate / 1000);
    const size_t n = x.size();
    size_t i = 0;
    while (i <= n) {
        if (i < n && std::abs(x[i]) > quiet) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && std::abs(x[end]) <= quiet)
            ++end;
        if ((end - i >= ms || end == n) && Peak(x, i >= ms ? i - ms : 0, i) >= peak / 4)
            return 1000.0 * static_cast<double>(i) / rate;
        i = end + 1;
    }
    return -1.0;
}

// Clean edges on every build: no clipping, a start at no more than a tenth of the peak, and
// no stop from a quarter of the peak to silence within a millisecond (all of which click).
TEST_F(DesignPresetTest, EveryPresetIsCleanOnEveryBuild) {
    for (const DesignPreset& preset : kDesignPresets) {
        NoiseDesign design;
        LoadPreset(preset, &design);
        for (int32_t channels : {1, 2}) {
            for (int32_t rate : {11025, 22050, 44100}) {
                for (int32_t bits : {8, 16}) {
                    const std::vector<Channel> build = Build(&design, channels, rate, bits);
                    for (size_t c = 0; c < build.size(); ++c) {
                        SCOPED_TRACE(std::string(preset.name) + " " + std::to_string(channels) +
                                     " ch " + std::to_string(rate) + " Hz " + std::to_string(bits) +
                                     " bits, channel " + std::to_string(c));
                        const std::vector<int32_t>& x = build[c].x;
                        ASSERT_FALSE(x.empty());
                        const int32_t peak = Peak(x);
                        EXPECT_GT(peak, 8000) << "clearly audible";
                        EXPECT_FALSE(build[c].clipped) << "peak " << peak;
                        EXPECT_LE(std::abs(x[0]), peak / 10) << "peak " << peak;
                        EXPECT_EQ(SuddenStop(x, rate, bits), -1.0) << "ms into the sound";
                    }
                }
            }
        }
    }
}

// Loudness of the 10 ms from `seconds` on, as a share of the loudest 10 ms of the sound.
struct Levels {
    std::vector<double> rms; // per 10 ms
    double loudest = 0.0;
    size_t loudest_at = 0;
    double At(double seconds) const {
        const size_t i = static_cast<size_t>(seconds * 100.0 + 0.5);
        return i < rms.size() && loudest > 0.0 ? rms[i] / loudest : 0.0;
    }
};

Levels LevelsOf(const std::vector<int32_t>& x) {
    Levels levels;
    for (size_t start = 0; start + 441 <= x.size(); start += 441) {
        double sum = 0.0;
        for (size_t i = start; i < start + 441; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        levels.rms.push_back(std::sqrt(sum / 441.0));
        if (levels.rms.back() > levels.loudest) {
            levels.loudest = levels.rms.back();
            levels.loudest_at = levels.rms.size() - 1;
        }
    }
    return levels;
}

// Pitch of a tone in the 20 ms from `seconds` on, from its zero crossings.
double PitchAt(const std::vector<int32_t>& x, double seconds) {
    const size_t from = static_cast<size_t>(seconds * 44100.0);
    const size_t to = std::min(x.size(), from + 882);
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (x[i - 1] < 0) != (x[i] < 0);
    return crossings / 2.0 / 0.02;
}

// What makes each preset sound like its name, measured on its mono 44100 Hz 16-bit build:
// where the loudest 10 ms lie, how loud it still is later on, and how its pitch moves
// between two moments (tonal presets only).
struct Shape {
    const char* name;
    double loudest_from, loudest_to;    // seconds
    double later, later_min, later_max; // level at `later` seconds, share of the loudest
    double pitch_a, pitch_b;            // seconds; 0: no pitch measured
    double ratio_min, ratio_max;        // pitch at b / pitch at a
};

const Shape kShapes[] = {
    // A crack, then a thump that has mostly died away after 0.15 s.
    {.name = "Hit",
     .loudest_from = 0.0,
     .loudest_to = 0.03,
     .later = 0.15,
     .later_min = 0.0,
     .later_max = 0.25,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // Loud at once, falling about ten times in pitch.
    {.name = "Laser",
     .loudest_from = 0.0,
     .loudest_to = 0.1,
     .later = 0.2,
     .later_min = 0.3,
     .later_max = 1.0,
     .pitch_a = 0.02,
     .pitch_b = 0.3,
     .ratio_min = 0.05,
     .ratio_max = 0.3},
    // Rising about four times in pitch.
    {.name = "Jump",
     .loudest_from = 0.0,
     .loudest_to = 0.2,
     .later = 0.2,
     .later_min = 0.3,
     .later_max = 1.0,
     .pitch_a = 0.02,
     .pitch_b = 0.27,
     .ratio_min = 2.5,
     .ratio_max = 6.0},
    // A crack, then a rumble still sounding after a second.
    {.name = "Explosion",
     .loudest_from = 0.0,
     .loudest_to = 0.15,
     .later = 1.0,
     .later_min = 0.04,
     .later_max = 0.6,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // Swells in slowly and lasts.
    {.name = "Wind",
     .loudest_from = 0.4,
     .loudest_to = 3.0,
     .later = 2.0,
     .later_min = 0.2,
     .later_max = 1.0,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // Steady for more than a second.
    {.name = "Engine",
     .loudest_from = 0.05,
     .loudest_to = 1.4,
     .later = 1.0,
     .later_min = 0.2,
     .later_max = 1.0,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // Two notes, the second a fourth higher.
    {.name = "Coin",
     .loudest_from = 0.0,
     .loudest_to = 0.2,
     .later = 0.3,
     .later_min = 0.02,
     .later_max = 0.6,
     .pitch_a = 0.03,
     .pitch_b = 0.15,
     .ratio_min = 1.25,
     .ratio_max = 1.45},
    // Over within 30 ms.
    {.name = "Click",
     .loudest_from = 0.0,
     .loudest_to = 0.01,
     .later = 0.02,
     .later_min = 0.0,
     .later_max = 0.1,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // Steady hiss and drops over two seconds.
    {.name = "Rain",
     .loudest_from = 0.2,
     .loudest_to = 2.3,
     .later = 1.2,
     .later_min = 0.2,
     .later_max = 1.0,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // Beeps five a second, with a gap between them, a high one, then a low one.
    {.name = "Alarm",
     .loudest_from = 0.0,
     .loudest_to = 1.5,
     .later = 0.15,
     .later_min = 0.0,
     .later_max = 0.1,
     .pitch_a = 0.04,
     .pitch_b = 0.24,
     .ratio_min = 0.65,
     .ratio_max = 0.75},
    // Swells to its middle and fades out.
    {.name = "Whoosh",
     .loudest_from = 0.3,
     .loudest_to = 0.65,
     .later = 0.95,
     .later_min = 0.02,
     .later_max = 0.6,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // An octave up within each 180 ms arpeggio, sounding on through it.
    {.name = "Power-up",
     .loudest_from = 0.0,
     .loudest_to = 0.7,
     .later = 0.1,
     .later_min = 0.3,
     .later_max = 1.0,
     .pitch_a = 0.02,
     .pitch_b = 0.13,
     .ratio_min = 1.9,
     .ratio_max = 2.1},
    // A crushed crack, mostly gone after 0.15 s.
    {.name = "Retro hit",
     .loudest_from = 0.0,
     .loudest_to = 0.03,
     .later = 0.15,
     .later_min = 0.0,
     .later_max = 0.3,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // A crack, then a rumble still sounding after 1.5 s.
    {.name = "Thunder",
     .loudest_from = 0.0,
     .loudest_to = 0.25,
     .later = 1.5,
     .later_min = 0.03,
     .later_max = 0.6,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // Loudest where the falling cutoff rings on the saw's fundamental, then over.
    {.name = "Resonant zap",
     .loudest_from = 0.1,
     .loudest_to = 0.25,
     .later = 0.28,
     .later_min = 0.0,
     .later_max = 0.5,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
    // Swells in and holds for over a second.
    {.name = "Flanged jet",
     .loudest_from = 0.3,
     .loudest_to = 2.0,
     .later = 1.5,
     .later_min = 0.3,
     .later_max = 1.0,
     .pitch_a = 0,
     .pitch_b = 0,
     .ratio_min = 0,
     .ratio_max = 0},
};

TEST_F(DesignPresetTest, EveryPresetKeepsItsShape) {
    ASSERT_EQ(std::size(kShapes), static_cast<size_t>(kDesignPresetCount));
    for (size_t p = 0; p < std::size(kShapes); ++p) {
        const Shape& shape = kShapes[p];
        ASSERT_STREQ(kDesignPresets[p].name, shape.name);
        SCOPED_TRACE(shape.name);
        NoiseDesign design;
        LoadPreset(kDesignPresets[p], &design);
        const std::vector<int32_t> x = Build(&design, 1, 44100, 16)[0].x;
        const Levels levels = LevelsOf(x);
        const double loudest_at = static_cast<double>(levels.loudest_at) / 100.0;
        EXPECT_GE(loudest_at, shape.loudest_from);
        EXPECT_LE(loudest_at, shape.loudest_to);
        EXPECT_GE(levels.At(shape.later), shape.later_min) << "at " << shape.later << " s";
        EXPECT_LE(levels.At(shape.later), shape.later_max) << "at " << shape.later << " s";
        if (shape.pitch_a > 0.0) {
            const double a = PitchAt(x, shape.pitch_a);
            const double b = PitchAt(x, shape.pitch_b);
            ASSERT_GT(a, 0.0);
            EXPECT_GE(b / a, shape.ratio_min) << a << " Hz, then " << b << " Hz";
            EXPECT_LE(b / a, shape.ratio_max) << a << " Hz, then " << b << " Hz";
        }
    }
}

TEST_F(DesignPresetTest, BadBytesLeaveTheEditorsDesignAlone) {
    const std::vector<uint8_t> good = testfiles::ReadFile(kPresetDir + "/coin.qvnoise");
    ASSERT_GT(good.size(), 20u);
    std::vector<uint8_t> newer = good;
    newer[8] = 0x55; // version 20051029
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool newer_format;
    };
    const Case cases[] = {
        {.what = "cut short",
         .bytes = std::vector<uint8_t>(good.begin(), good.end() - 3),
         .newer_format = false},
        {.what = "newer version", .bytes = newer, .newer_format = true},
        {.what = "empty", .bytes = {}, .newer_format = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoiseDesign design;
        ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
        NoiseDesign_SetDefaults(&design);
        design.units[2].pan = 33;
        FileError error;
        EXPECT_FALSE(DesignPreset_Load(c.bytes.data(), static_cast<int32_t>(c.bytes.size()),
                                       &design, &error));
        EXPECT_FALSE(FileError_Ok(error));
        EXPECT_EQ(error.kind == FileErrorKind::kNewerVersion, c.newer_format);
        EXPECT_EQ(design.sample_count, 44100);
        EXPECT_EQ(design.units[2].pan, 33);
    }
}

} // namespace
