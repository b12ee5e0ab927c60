// The preset designs: the committed files are what the generator writes, the resource list
// names them all, and every preset loads through the block reader and builds into a sound
// that ends in silence without clipping.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/design/design_presets.h"
#include "engine/design/noise_builder.h"
#include "tests/support/test_files.h"

namespace {

const std::string kPresetDir = MURMEL_TEST_DATA_DIR "/../../resources/presets";

class DesignPresetTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { PitchTable_Initialize(); }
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

TEST_F(DesignPresetTest, EveryPresetLoadsAndBuildsIntoASoundThatEndsInSilence) {
    for (const DesignPreset& preset : kDesignPresets) {
        SCOPED_TRACE(preset.name);
        const std::vector<uint8_t> bytes = testfiles::ReadFile(kPresetDir + "/" + preset.file_name);
        ASSERT_FALSE(bytes.empty());
        NoiseDesign design;
        bool newer_format = false;
        ASSERT_TRUE(DesignPreset_Load(bytes.data(), static_cast<int32_t>(bytes.size()), &design,
                                      &newer_format));
        ASSERT_EQ(design.unit_count, kNoiseEditorUnitCount);
        std::vector<uint8_t> pcm;
        ASSERT_TRUE(NoiseBuilder_Build(&pcm, &design, 1, 44100, 16));
        const size_t frames = pcm.size() / 2;
        ASSERT_EQ(frames, static_cast<size_t>(design.sample_count));
        int peak = 0;
        size_t clipped = 0;
        for (size_t i = 0; i < frames; ++i) {
            const int value = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
            peak = std::max(peak, std::abs(value));
            if (std::abs(value) >= 32767) ++clipped;
        }
        EXPECT_GT(peak, 8000) << "clearly audible";
        EXPECT_LE(clipped, frames / 1000) << "hardly any clipping";
        const int last = static_cast<int16_t>(pcm[pcm.size() - 2] | (pcm[pcm.size() - 1] << 8));
        EXPECT_EQ(last, 0) << "ends in silence";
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
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3), false},
        {"newer version", newer, true},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoiseDesign design;
        ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
        NoiseDesign_SetDefaults(&design);
        design.units[2].pan = 33;
        bool newer_format = false;
        EXPECT_FALSE(DesignPreset_Load(c.bytes.data(), static_cast<int32_t>(c.bytes.size()),
                                       &design, &newer_format));
        EXPECT_EQ(newer_format, c.newer_format);
        EXPECT_EQ(design.sample_count, 44100);
        EXPECT_EQ(design.units[2].pan, 33);
    }
}

} // namespace
