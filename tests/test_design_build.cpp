// The build of a design into a PcmBuffer: the format and frame count from the quality, the
// builder's exact bytes (the renderer's at other rates and as floats), a design clamped before
// its frames are counted, and a refused quality leaving no sound.
#include <gtest/gtest.h>

#include <cstring>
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
    struct Case {
        int32_t channels, rate, bits;
    };
    for (const Case& c : {Case{.channels = 2, .rate = 7999, .bits = 16},
                          Case{.channels = 2, .rate = 192001, .bits = 16},
                          Case{.channels = 1, .rate = 48000, .bits = 24},
                          Case{.channels = 3, .rate = 44100, .bits = 16},
                          Case{.channels = 2, .rate = 44100, .bits = 12}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " " + std::to_string(c.rate) + " " +
                     std::to_string(c.bits));
        NoiseDesign design = StartingDesign();
        BuildQuality quality;
        quality.channels = c.channels;
        quality.samples_per_second = c.rate;
        quality.bits_per_sample = c.bits;
        PcmBuffer pcm;
        pcm.body_count = 99;
        pcm.data.assign(64, 1);
        EXPECT_FALSE(DesignBuild_Pcm(&design, quality, &pcm));
        EXPECT_TRUE(pcm.data.empty());
        EXPECT_EQ(pcm.body_count, 0);
        EXPECT_EQ(pcm.samples_per_second, c.rate);
    }
}

// Beyond the editor's qualities the buffer holds the renderer's bytes (the library's), with
// counts that describe them.
TEST(DesignBuild, AnyRateAndFloatSamplesAreTheRenderersBytes) {
    struct Case {
        int32_t channels, rate, bits;
    };
    for (const Case& c : {Case{.channels = 2, .rate = 48000, .bits = 16},
                          Case{.channels = 1, .rate = 8000, .bits = 8},
                          Case{.channels = 2, .rate = 192000, .bits = 32},
                          Case{.channels = 1, .rate = 44100, .bits = 32},
                          Case{.channels = 2, .rate = 96000, .bits = 8}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) + " bits");
        NoiseDesign design = StartingDesign();
        design.sample_count = 4411;
        BuildQuality quality;
        quality.channels = c.channels;
        quality.samples_per_second = c.rate;
        quality.bits_per_sample = c.bits;
        PcmBuffer pcm;
        ASSERT_TRUE(DesignBuild_Pcm(&design, quality, &pcm));
        const int64_t frames = NoiseBuilder_RenderFrames(4411, c.rate);
        EXPECT_EQ(pcm.body_count, frames);
        ASSERT_EQ(pcm.data.size(), static_cast<size_t>(frames * c.channels * c.bits / 8));
        EXPECT_EQ(PcmBuffer_ByteSize(&pcm), static_cast<int32_t>(pcm.data.size()));

        std::vector<uint8_t> expected(pcm.data.size());
        ASSERT_TRUE(NoiseBuilder_Render(design, c.channels, c.rate, c.bits, expected.data()));
        EXPECT_EQ(pcm.data, expected);
    }
}

// A design longer than the longest sound is clamped before its frames are counted: the buffer
// holds the ten-second sound and its counts match its bytes (the WAV writer refuses a buffer
// whose counts promise more bytes than it has).
TEST(DesignBuild, ALengthBeyondTheLongestIsClampedBeforeTheFramesAreCounted) {
    struct Case {
        int32_t rate, bits;
    };
    for (int32_t count : {kNoiseMaxSampleCount + 1, 2147483647}) {
        for (const Case& c : {Case{.rate = 44100, .bits = 16}, Case{.rate = 11025, .bits = 8},
                              Case{.rate = 48000, .bits = 32}}) {
            SCOPED_TRACE(std::to_string(count) + " at " + std::to_string(c.rate));
            NoiseDesign design = StartingDesign();
            design.sample_count = count;
            BuildQuality quality;
            quality.channels = 1;
            quality.samples_per_second = c.rate;
            quality.bits_per_sample = c.bits;
            PcmBuffer pcm;
            ASSERT_TRUE(DesignBuild_Pcm(&design, quality, &pcm));
            EXPECT_EQ(design.sample_count, kNoiseMaxSampleCount);
            EXPECT_EQ(pcm.body_count, NoiseBuilder_RenderFrames(kNoiseMaxSampleCount, c.rate));
            EXPECT_EQ(static_cast<size_t>(PcmBuffer_ByteSize(&pcm)), pcm.data.size());
            std::vector<uint8_t> wav;
            EXPECT_TRUE(PcmBuffer_EncodeWav(&pcm, "t", &wav));
        }
    }
}

// 32-bit samples go into WAV format 3 (IEEE float) with a fact chunk of the frame count.
TEST(DesignBuild, FloatSamplesAreWrittenAsAFloatWav) {
    NoiseDesign design = StartingDesign();
    design.sample_count = 4410;
    BuildQuality quality;
    quality.samples_per_second = 48000;
    quality.bits_per_sample = 32;
    PcmBuffer pcm;
    ASSERT_TRUE(DesignBuild_Pcm(&design, quality, &pcm));
    std::vector<uint8_t> wav;
    ASSERT_TRUE(PcmBuffer_EncodeWav(&pcm, "tag", &wav));
    auto u16 = [&wav](size_t at) { return wav[at] | wav[at + 1] << 8; };
    auto u32 = [&wav, &u16](size_t at) {
        return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16;
    };
    ASSERT_EQ(std::memcmp(wav.data() + 12, "fmt ", 4), 0);
    EXPECT_EQ(u16(20), 3);       // IEEE float
    EXPECT_EQ(u16(22), 2);       // channels
    EXPECT_EQ(u32(24), 48000u);  // rate
    EXPECT_EQ(u32(28), 384000u); // bytes a second
    EXPECT_EQ(u16(32), 8);       // bytes a frame
    EXPECT_EQ(u16(34), 32);
    const size_t fact = wav.size() - pcm.data.size() - 20;
    ASSERT_EQ(std::memcmp(wav.data() + fact, "fact", 4), 0);
    EXPECT_EQ(u32(fact + 8), 4800u);
    EXPECT_EQ(std::memcmp(wav.data() + fact + 12, "data", 4), 0);
    EXPECT_EQ(u32(fact + 16), pcm.data.size());
    EXPECT_TRUE(std::equal(pcm.data.begin(), pcm.data.end(), wav.begin() + fact + 20));
    // The reader and the conversions know no float samples.
    PcmBuffer read;
    EXPECT_FALSE(PcmBuffer_ReadWavMemory(wav.data(), wav.size(), &read));
}

} // namespace
