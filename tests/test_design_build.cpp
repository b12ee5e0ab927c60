// The build of a design into a PcmBuffer: the format and frame count from the quality, the
// builder's exact bytes, and a refused quality leaving no sound.
#include <gtest/gtest.h>

#include <vector>

#include "engine/design/design_build.h"
#include "engine/design/noise_builder.h"

namespace {

NoiseDesign StartingDesign() {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    return design;
}

TEST(DesignBuild, TheBufferTakesTheQualityAndTheBuildersBytes) {
    NoiseDesign design = StartingDesign();
    design.sample_count = 44101;
    BuildQuality quality;
    quality.channels = 1;
    quality.samples_per_second = 22050;
    quality.bits_per_sample = 8;
    PcmBuffer pcm;
    pcm.head_count = 5; // left from an earlier sound
    pcm.tail_count = 7;
    ASSERT_TRUE(DesignBuild_Pcm(&design, quality, &pcm));
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.samples_per_second, 22050);
    EXPECT_EQ(pcm.bits_per_sample, 8);
    EXPECT_EQ(pcm.head_count, 0);
    EXPECT_EQ(pcm.tail_count, 0);
    EXPECT_EQ(pcm.body_count, 22050);

    NoiseDesign same = StartingDesign();
    same.sample_count = 44101;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(NoiseBuilder_Build(&expected, &same, 1, 22050, 8));
    EXPECT_EQ(pcm.data, expected);
}

TEST(DesignBuild, ARefusedQualityLeavesNoSound) {
    NoiseDesign design = StartingDesign();
    BuildQuality quality;
    quality.samples_per_second = 8000;
    PcmBuffer pcm;
    pcm.body_count = 99;
    pcm.data.assign(64, 1);
    EXPECT_FALSE(DesignBuild_Pcm(&design, quality, &pcm));
    EXPECT_TRUE(pcm.data.empty());
    EXPECT_EQ(pcm.body_count, 0);
    EXPECT_EQ(pcm.samples_per_second, 8000);
}

} // namespace
