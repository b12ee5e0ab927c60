// Rendering through the library: bytes against the builder for every format it makes, the
// render at any rate against Build at its rates and against the plain reference at others,
// floats against 16 bits, and the refusals (bad format, short buffer).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/design/noise_builder.h"
#include "mn_test_designs.h"
#include "murmelnoise/murmelnoise.h"
#include "tests/support/reference_noise_builder.h"

namespace {

// One output format as the tests give it: channels per frame, frames per second and bits per
// sample; the 32-bit output is read back as floats by Floats.
struct Format {
    int channels, rate, bits;
};

// Twelve formats: one or two channels at 11025, 22050 or 44100 Hz, at 8 or 16 bits each. Every
// comparison against Build in these tests uses a format from this list.
const Format kBuilderFormats[] = {
    {1, 11025, 8}, {1, 11025, 16}, {1, 22050, 8}, {1, 22050, 16}, {1, 44100, 8}, {1, 44100, 16},
    {2, 11025, 8}, {2, 11025, 16}, {2, 22050, 8}, {2, 22050, 16}, {2, 44100, 8}, {2, 44100, 16},
};

// Bytes from the engine's builder for one format. NoiseBuilder_Build takes a non-const pointer, so
// it is given a copy and the const input is left as it was for the next format. A failed build is
// only recorded by EXPECT_TRUE, and whatever out holds is still returned, so the comparison after
// it fails too.
std::vector<uint8_t> Build(const NoiseDesign& design, const Format& f) {
    NoiseDesign copy;
    NoiseDesign_Copy(&copy, &design);
    std::vector<uint8_t> out;
    EXPECT_TRUE(NoiseBuilder_Build(&out, &copy, f.channels, f.rate, f.bits));
    return out;
}

// Renders through the public C interface into a buffer of exactly mn_render_size bytes. An
// unsupported format gives a size of 0 and so an empty buffer, and a non-zero return from
// mn_render is caught by the EXPECT.
std::vector<uint8_t> Render(const mn_design* design, const Format& f) {
    const mn_format format{f.channels, f.rate, f.bits};
    std::vector<uint8_t> out(mn_render_size(design, format));
    EXPECT_EQ(mn_render(design, format, out.data(), out.size()), 0);
    return out;
}

// Calls the engine's render directly on a clamped copy. NoiseBuilder_Render is given only a raw
// pointer and no size, so out must already hold frames × channels × bits / 8 bytes; for example
// 44100 frames in stereo at 16 bits is 44100 × 2 × 16 / 8 = 176400 bytes.
std::vector<uint8_t> EngineRender(const NoiseDesign& design, const Format& f) {
    NoiseDesign copy;
    NoiseDesign_Copy(&copy, &design);
    NoiseDesign_Clamp(&copy);
    const int64_t frames = NoiseBuilder_RenderFrames(copy.sample_count, f.rate);
    std::vector<uint8_t> out(static_cast<size_t>(frames) * f.channels * f.bits / 8);
    EXPECT_TRUE(NoiseBuilder_Render(copy, f.channels, f.rate, f.bits, out.data()));
    return out;
}

// Reads 32-bit output as floats in host byte order. memcpy keeps the read well defined where a
// pointer cast would not, and the integer division drops a trailing group of fewer than four
// bytes.
std::vector<float> Floats(const std::vector<uint8_t>& bytes) {
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// Label for failure messages, such as "rich 2ch 44100 Hz 16 bits".
std::string Describe(const std::string& name, const Format& f) {
    return name + " " + std::to_string(f.channels) + "ch " + std::to_string(f.rate) + " Hz " +
           std::to_string(f.bits) + " bits";
}

} // namespace

// For each fixed design and each builder format, the library's bytes must equal the builder's.
// mn_render_frames, scaled by channels and bytes per sample, must also equal the length of the
// builder's output.
TEST(MnRender, EveryBuilderFormatGivesTheBuildersBytes) {
    for (const TestDesign& test : MnTestDesigns()) {
        // The mn_design made here is owned by the test and is freed once all twelve formats are
        // done.
        mn_design* design = MnFromNoiseDesign(test.design);
        ASSERT_NE(design, nullptr) << test.name;
        for (const Format& f : kBuilderFormats) {
            const std::vector<uint8_t> built = Build(test.design, f);
            EXPECT_EQ(mn_render_frames(design, f.rate) * f.channels * f.bits / 8, built.size());
            EXPECT_TRUE(Render(design, f) == built) << Describe(test.name, f);
        }
        mn_design_free(design);
    }
}

// Compares the starting design from mn_design_new with stored PCM files at two formats. A change
// to the starting design's output would fail here even if the builder and the library still agreed
// with each other.
TEST(MnRender, GoldenFilesOfTheStartingDesign) {
    mn_design* design = mn_design_new();
    EXPECT_TRUE(Render(design, {1, 44100, 16}) ==
                MnReadFile(std::string(MN_TEST_GOLDEN_DIR) + "/default_mono_44100_16.pcm"));
    EXPECT_TRUE(Render(design, {1, 11025, 8}) ==
                MnReadFile(std::string(MN_TEST_GOLDEN_DIR) + "/default_mono_11025_8.pcm"));
    mn_design_free(design);
}

// Bytes from the plain reference builder for one format; the copy is released with
// NoiseDesign_Release after the build.
std::vector<uint8_t> Reference(const NoiseDesign& design, const Format& f) {
    NoiseDesign copy;
    NoiseDesign_Copy(&copy, &design);
    std::vector<uint8_t> out;
    EXPECT_TRUE(ReferenceNoiseBuild(&out, &copy, f.channels, f.rate, f.bits));
    NoiseDesign_Release(&copy);
    return out;
}

// The render at any rate gives Build's bytes at Build's formats, and the plain reference's at
// 48000 Hz in floats and 16 bits, for the fixed designs and every design of the fuzz corpora.
TEST(MnRender, RenderFollowsBuildAndTheReferenceOverTheCorpus) {
    std::vector<TestDesign> designs = MnTestDesigns();
    for (TestDesign& corpus : MnCorpusDesigns(20000))
        designs.push_back(std::move(corpus));
    // Requires more than 20 designs in all, so the test cannot pass on a set that is nearly empty.
    ASSERT_GT(designs.size(), 20u);
    for (const TestDesign& test : designs) {
        for (const Format& f : kBuilderFormats)
            EXPECT_TRUE(EngineRender(test.design, f) == Build(test.design, f))
                << Describe(test.name, f);
        // Outside the builder's formats, the engine must match the reference byte for byte at
        // 48000 Hz, both as stereo floats and as mono 16 bits.
        for (const Format& f : {Format{2, 48000, 32}, Format{1, 48000, 16}})
            EXPECT_TRUE(EngineRender(test.design, f) == Reference(test.design, f))
                << Describe(test.name, f);
    }
}

// Floats are the sums before the quantising: times 32768 within one step of 16 bits.
TEST(MnRender, FloatsAreWithinOneStepOfSixteenBits) {
    for (const TestDesign& test : MnTestDesigns()) {
        mn_design* design = MnFromNoiseDesign(test.design);
        for (int channels : {1, 2}) {
            const std::vector<uint8_t> pcm = Build(test.design, {channels, 44100, 16});
            const std::vector<float> floats = Floats(Render(design, {channels, 44100, 32}));
            // A 16-bit sample is two bytes and a float is four, so equal sample counts mean the
            // PCM holds twice as many bytes as there are floats.
            ASSERT_EQ(floats.size() * 2, pcm.size()) << test.name;
            float low = 0.0f, high = 0.0f;
            for (size_t i = 0; i < floats.size(); ++i) {
                // Builds the little-endian sample, and the cast to int16_t gives it back its sign:
                // the bytes 0x00 and 0x80 make 0x8000, which becomes -32768.
                const int16_t s = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
                // Scales the float by 32768 and allows one step either way: 0.5 becomes 16384, so
                // the PCM may hold anything from 16383 to 16385.
                ASSERT_LE(std::fabs(floats[i] * 32768.0 - s), 1.0)
                    << test.name << " sample " << i << ": " << floats[i] << " vs " << s;
                low = std::min(low, floats[i]);
                high = std::max(high, floats[i]);
            }
            // Every float must lie in [-1, 1]. low and high start at 0, so a silent design also
            // passes.
            EXPECT_GE(low, -1.0f);
            EXPECT_LE(high, 1.0f);
            // The clipping design must reach both ends exactly, which shows its floats reach the
            // ±1 limit.
            if (test.name == "clipping") {
                EXPECT_EQ(high, 1.0f);
                EXPECT_EQ(low, -1.0f);
            }
        }
        mn_design_free(design);
    }
}

// At rates the builder does not make, the library follows the plain reference exactly.
TEST(MnRender, OtherRatesFollowThePlainReference) {
    // Rates that are not in the builder's list, from 8000 to 192000 Hz.
    const int rates[] = {8000, 32000, 48000, 96000, 192000};
    for (const TestDesign& test : MnTestDesigns()) {
        mn_design* design = MnFromNoiseDesign(test.design);
        for (int rate : rates) {
            for (int channels : {1, 2}) {
                const std::vector<float> reference =
                    Floats(Reference(test.design, {channels, rate, 32}));
                const std::vector<float> floats = Floats(Render(design, {channels, rate, 32}));
                ASSERT_EQ(floats.size(), reference.size()) << test.name << " " << rate;
                // memcmp compares the exact bit patterns, which is stricter than comparing floats
                // with ==; for example, the sign of a zero must also match.
                EXPECT_EQ(std::memcmp(floats.data(), reference.data(), floats.size() * 4), 0)
                    << Describe(test.name, {channels, rate, 32});
                // 16 bits at the same rate are those floats quantised.
                const std::vector<uint8_t> pcm = Render(design, {channels, rate, 16});
                // Checks every 97th sample only. The float's index is used for the PCM as well,
                // because both count samples across all channels.
                for (size_t i = 0; i < reference.size(); i += 97) {
                    const int16_t s = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
                    ASSERT_LE(std::fabs(reference[i] * 32768.0 - s), 1.0);
                }
            }
        }
        mn_design_free(design);
    }
}

// The frame count scales the design's sample count, which is taken at 44100 Hz, to the requested
// rate. A rate out of range or a null design gives 0.
TEST(MnRender, FrameCountsAtAnyRate) {
    mn_design* design = mn_design_new(); // 44100 samples at 44100 Hz: one second
    EXPECT_EQ(mn_design_sample_count(design), 44100);
    EXPECT_EQ(mn_render_frames(design, 48000), 48000u);
    EXPECT_EQ(mn_render_frames(design, 8000), 8000u);
    EXPECT_EQ(mn_render_frames(design, 192000), 192000u);
    // 7999 Hz is below the accepted range, as BadFormatsAreRefusedWithTheReason also shows, so the
    // count is 0 and not 7999.
    EXPECT_EQ(mn_render_frames(design, 7999), 0u);
    EXPECT_EQ(mn_render_frames(nullptr, 48000), 0u);
    // The size is frames × channels × bytes per sample, here 48000 × 2 × 4. A depth of 24 bits is
    // not supported and gives 0.
    EXPECT_EQ(mn_render_size(design, {2, 48000, 32}), 48000u * 8);
    EXPECT_EQ(mn_render_size(design, {2, 48000, 24}), 0u);
    mn_design_free(design);
    // 44101 samples at 22050 Hz give 22050 frames, as the builder counts them.
    NoiseDesign odd;
    NoiseDesign_Allocate(&odd, 0, 0);
    odd.sample_count = 44101;
    mn_design* d = MnFromNoiseDesign(odd);
    // 44101 × 22050 / 44100 = 22050.5, and the expected 22050 shows that the count is rounded
    // down. At 48000 Hz the 48001.08 also rounds down, to 48001.
    EXPECT_EQ(mn_render_frames(d, 22050), 22050u);
    EXPECT_EQ(mn_render_frames(d, 48000), 48001u); // 44101 * 48000 / 44100 = 48001.08
    mn_design_free(d);
}

// Each format breaks exactly one rule: 0 or 3 channels, a rate just outside 8000 to 192000, or 24
// or 0 bits. Each refusal must leave the first byte of the buffer at its fill value.
TEST(MnRender, BadFormatsAreRefusedWithTheReason) {
    mn_design* design = mn_design_new();
    // Big enough for a second of stereo floats at 48000 Hz plus 16 spare bytes, so none of these
    // refusals can be caused by the buffer's size.
    std::vector<uint8_t> out(48000 * 8 + 16, 0xAB);
    const mn_format bad[] = {{0, 44100, 16},  {3, 44100, 16}, {2, 7999, 16},
                             {2, 192001, 16}, {2, 44100, 24}, {2, 44100, 0}};
    for (const mn_format& f : bad) {
        char err[256];
        EXPECT_EQ(mn_render_checked(design, f, out.data(), out.size(), err, sizeof err), -1);
        EXPECT_NE(std::strstr(err, "unsupported format"), nullptr) << err;
        EXPECT_EQ(out[0], 0xAB);
    }
    // For a null design, the plain mn_render gives only the -1, with no text.
    EXPECT_EQ(mn_render(nullptr, {2, 44100, 16}, out.data(), out.size()), -1);
    mn_design_free(design);
}

// A buffer one byte short is refused and not written at all; the guard after an exact
// buffer stays as it was.
TEST(MnRender, ShortBufferIsRefusedNeverOverrun) {
    mn_design* design = mn_design_random(3);
    for (const Format& f : {Format{2, 44100, 16}, Format{1, 48000, 32}, Format{2, 22050, 8}}) {
        const mn_format format{f.channels, f.rate, f.bits};
        const size_t size = mn_render_size(design, format);
        ASSERT_GT(size, 0u);
        // The 64 guard bytes after the exact size are all 0xCD, so any write past the end would
        // show.
        std::vector<uint8_t> out(size + 64, 0xCD);
        char err[256];
        // Passes size - 1 while the vector is longer, so only the size argument can keep the
        // render from writing into the guard bytes.
        EXPECT_EQ(mn_render_checked(design, format, out.data(), size - 1, err, sizeof err), -1);
        EXPECT_NE(std::strstr(err, "buffer too small"), nullptr) << err;
        // Every byte, including the first size bytes, must still be 0xCD, which shows a refused
        // render writes nothing at all.
        for (uint8_t b : out)
            ASSERT_EQ(b, 0xCD);
        EXPECT_EQ(mn_render(design, format, out.data(), size), 0);
        for (size_t i = size; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xCD) << Describe("guard", f);
    }
    mn_design_free(design);
}

// A render leaves the design as it was, even one with values out of range (the builder
// clamps its own copy).
TEST(MnRender, RenderDoesNotChangeTheDesign) {
    NoiseDesign wild;
    NoiseDesign_Allocate(&wild, 1, 3);
    NoiseDesign_SetDefaults(&wild);
    // Two values out of range: a frequency of 90000 Hz and a pan of 300.
    wild.units[0].main_osc.frequency_hz = 90000.0f;
    wild.units[0].pan = 300;
    mn_design* design = MnFromNoiseDesign(wild);
    // The JSON taken before and after covers the whole design, including the out-of-range fields,
    // so a clamp applied to the design in place would show up here.
    char* before = mn_design_to_json(design);
    std::vector<uint8_t> out(mn_render_size(design, {2, 44100, 16}));
    ASSERT_EQ(mn_render(design, {2, 44100, 16}, out.data(), out.size()), 0);
    char* after = mn_design_to_json(design);
    EXPECT_STREQ(before, after);
    mn_string_free(before);
    mn_string_free(after);
    mn_design_free(design);
}
