// The streaming voice against whole renders: the same floats as the library's render of the
// (transposed) design, whatever the block sizes, and within one step of Build's 16-bit output
// at 44100 Hz.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bench/heavy_design.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_voice.h"
#include "mn_test_designs.h"

namespace {

// The design is clamped and then transposed, the same preparation VoiceRender uses before Start.
// The render takes 32-bit float samples into a buffer of two interleaved floats per frame.
// NoiseBuilder_RenderFrames sizes the buffer from sample_count at this rate.
std::vector<float> WholeRender(const NoiseDesign& design, int32_t rate, int32_t semitones) {
    NoiseDesign copy = design;
    NoiseDesign_Clamp(&copy);
    NoiseVoice_TransposeDesign(&copy, semitones);
    std::vector<float> pcm(static_cast<size_t>(NoiseBuilder_RenderFrames(copy.sample_count, rate)) *
                           2);
    EXPECT_TRUE(NoiseBuilder_Render(copy, 2, rate, 32, pcm.data()));
    return pcm;
}

// Renders the voice in blocks whose sizes cycle through `blocks`; interleaved like a render.
std::vector<float> VoiceRender(const NoiseDesign& design, int32_t rate, int32_t semitones,
                               const std::vector<int32_t>& blocks) {
    NoiseDesign copy = design;
    NoiseDesign_Clamp(&copy);
    auto voice = std::make_unique<NoiseVoice>();
    EXPECT_TRUE(NoiseVoice_Start(voice.get(), copy, rate, semitones));
    std::vector<float> pcm;
    // The 4096-float buffers hold the largest block size used in these tests, 4095.
    std::vector<float> left(4096), right(4096);
    // Blocks are requested until one returns fewer frames than asked. A block of exactly the
    // remaining length returns in full, so one more call returns 0 and ends the loop.
    for (size_t i = 0;; ++i) {
        const int32_t want = blocks[i % blocks.size()];
        const int32_t got = NoiseVoice_Render(voice.get(), left.data(), right.data(), want);
        for (int32_t f = 0; f < got; ++f) {
            pcm.push_back(left[f]);
            pcm.push_back(right[f]);
        }
        if (got < want) break;
    }
    // After the short block the voice must report itself ended, and any further call must render
    // nothing.
    EXPECT_TRUE(NoiseVoice_Ended(*voice));
    EXPECT_EQ(NoiseVoice_Render(voice.get(), left.data(), right.data(), 64), 0);
    return pcm;
}

std::vector<TestDesign> Designs() {
    std::vector<TestDesign> designs = MnTestDesigns();
    designs.push_back({"heavy", HeavyDesign(false)});
    TestDesign hold{"heavy_hold", HeavyDesign(true)};
    hold.design.sample_count = 88200; // two seconds are enough to follow every state
    designs.push_back(std::move(hold));
    // Every effect stage, with the repeat's restart inside the sound.
    designs.push_back({"heavy_effects", HeavyEffectsDesign(false)});
    return designs;
}

// memcmp compares the bits. Equal-looking values such as 0 and -0 still fail, and identical NaNs
// pass, so only a bit-exact stream matches.
void ExpectSameFloats(const std::vector<float>& a, const std::vector<float>& b,
                      const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            FAIL() << what << ": sample " << i << " is " << a[i] << ", the render has " << b[i];
        }
    }
}

TEST(NoiseVoice, BlocksOfAnySizeGiveTheWholeRender) {
    // The cycle 1, 333, 7, 4095 puts block edges at irregular points in every stage of the design.
    const std::vector<std::vector<int32_t>> block_sets = {{1}, {64}, {1000}, {1, 333, 7, 4095}};
    for (const TestDesign& t : Designs()) {
        const std::vector<float> whole = WholeRender(t.design, 44100, 0);
        ASSERT_FALSE(whole.empty()) << t.name;
        for (const auto& blocks : block_sets) {
            ExpectSameFloats(VoiceRender(t.design, 44100, 0, blocks), whole,
                             t.name + " in blocks of " + std::to_string(blocks[0]));
        }
    }
}

TEST(NoiseVoice, OtherRatesAndNotesGiveTheTransposedRender) {
    struct Case {
        int32_t rate;
        int32_t semitones;
    };
    // These cover rates from 22050 to 192000 Hz and transpositions both ways, including 60
    // semitones up. The blocks alternate 64 and 17 frames.
    const Case cases[] = {{48000, 0},  {22050, 0}, {96000, 0},   {192000, 0},
                          {44100, 12}, {48000, 7}, {44100, -13}, {44100, 60}};
    for (const TestDesign& t : Designs()) {
        for (const Case& c : cases) {
            ExpectSameFloats(VoiceRender(t.design, c.rate, c.semitones, {64, 17}),
                             WholeRender(t.design, c.rate, c.semitones),
                             t.name + " at " + std::to_string(c.rate) + " Hz, " +
                                 std::to_string(c.semitones) + " semitones");
        }
    }
}

TEST(NoiseVoice, RootNoteAt44100IsBuildWithinOneStep) {
    for (const TestDesign& t : Designs()) {
        NoiseDesign copy = t.design;
        std::vector<uint8_t> built;
        ASSERT_TRUE(NoiseBuilder_Build(&built, &copy, 2, 44100, 16, false)) << t.name;
        const std::vector<float> voice = VoiceRender(t.design, 44100, 0, {64});
        // Build gives 2 bytes per sample, so the byte count is twice the number of interleaved
        // floats.
        ASSERT_EQ(voice.size() * 2, built.size()) << t.name;
        for (size_t i = 0; i < voice.size(); ++i) {
            const int16_t b = static_cast<int16_t>(built[2 * i] | (built[2 * i + 1] << 8));
            ASSERT_NEAR(voice[i] * 32768.0, b, 1.0) << t.name << " sample " << i;
        }
    }
}

TEST(NoiseVoice, TranspositionScalesTheMainOscillatorOnly) {
    // Octaves are exact multiplications by powers of two, so they are compared exactly. Other
    // steps allow float rounding.
    EXPECT_EQ(NoiseVoice_TransposeHz(440.0f, 0), 440.0f);
    EXPECT_EQ(NoiseVoice_TransposeHz(440.0f, 12), 880.0f);
    EXPECT_EQ(NoiseVoice_TransposeHz(440.0f, -24), 110.0f);
    EXPECT_FLOAT_EQ(NoiseVoice_TransposeHz(440.0f, 3), 523.2511f);
    EXPECT_FLOAT_EQ(NoiseVoice_TransposeHz(440.0f, -1), 415.3047f);
    // 30000 Hz up an octave is 60000 Hz, which is limited to 44100.
    EXPECT_EQ(NoiseVoice_TransposeHz(30000.0f, 12), 44100.0f); // the clamp's limit

    // An octave up keeps the length and the modulators: the frequency oscillator's rate and
    // the envelope times are those of the design.
    NoiseDesign design = HeavyDesign();
    NoiseDesign up = design;
    NoiseVoice_TransposeDesign(&up, 12);
    for (size_t u = 0; u < design.units.size(); ++u) {
        EXPECT_EQ(up.units[u].main_osc.frequency_hz, 2.0f * design.units[u].main_osc.frequency_hz);
        EXPECT_EQ(up.units[u].freq_osc.frequency_hz, design.units[u].freq_osc.frequency_hz);
        EXPECT_EQ(up.units[u].volume_osc.frequency_hz, design.units[u].volume_osc.frequency_hz);
    }
    // The length stays the same because transposing changes the oscillator frequencies and not the
    // sample count.
    EXPECT_EQ(VoiceRender(design, 48000, 12, {64}).size(),
              VoiceRender(design, 48000, 0, {64}).size());
}

TEST(NoiseVoice, RatesOutsideTheRangeAreRefused) {
    NoiseDesign design = HeavyDesign();
    NoiseVoice voice;
    // A refused start leaves the voice ended, so rendering it gives nothing.
    EXPECT_FALSE(NoiseVoice_Start(&voice, design, 7999, 0));
    EXPECT_TRUE(NoiseVoice_Ended(voice));
    EXPECT_FALSE(NoiseVoice_Start(&voice, design, 384001, 0));
    // Above the builder's 192000 a voice still plays the design's whole length.
    NoiseDesign_Clamp(&design);
    ASSERT_TRUE(NoiseVoice_Start(&voice, design, 384000, 0));
    // The 64-bit product avoids overflow. For example, a sample_count of 88200 gives 88200 ×
    // 384000 ≈ 3.4e10 before the division.
    EXPECT_EQ(voice.frames_total, static_cast<int64_t>(design.sample_count) * 384000 / 44100);
}

} // namespace
