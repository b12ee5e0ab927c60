// Noise builder: pitch table, random generator, wave tables, and built frames checked against
// known values, golden files and the plain reference synthesiser.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "engine/design/noise_builder.h"
#include "tests/support/reference_noise_builder.h"

namespace {

// Allocates with 4 and 3, then applies the editor defaults. EXPECT is used instead of ASSERT
// because the helper returns a value.
NoiseDesign EditorDefaultDesign() {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    return design;
}

// Reads sample index as little-endian signed 16-bit. For example, bytes 0xD2, 0x01 give 466.
int16_t Sample16(const std::vector<uint8_t>& bytes, size_t index) {
    return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

// Index of the first difference, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Compares up to the shorter length. If one input is a prefix of the other, the shorter length
    // is reported as the first difference.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

} // namespace

TEST(PitchTable, RootIsFoundDigitByDigit) {
    // Exact double equality. The value is 2^(1/192), the ratio of one table step when a semitone
    // of 256 pitch units spans 16 entries.
    EXPECT_EQ(PitchTable_Root(), 1.0036166659754628);
}

// Pitch runs 256 units per semitone and 3072 per octave. Entry (pitch + 24576) / 16 is used,
// rounded down, and clamped to 0..3071. So 15 still gives entry 1536 (ratio 1.0), -24561 and
// INT_MIN give entry 0, and 24560 and INT_MAX give entry 3071.
TEST(PitchTable, RatioTable) {
    struct Case {
        int32_t pitch;
        float ratio;
    } cases[] = {
        {.pitch = 0, .ratio = 1.0f},
        {.pitch = 256, .ratio = 1.0594631f},
        {.pitch = 3072, .ratio = 2.0f},
        {.pitch = -3072, .ratio = 0.5f},
        {.pitch = 15, .ratio = 1.0f},
        {.pitch = -24561, .ratio = 0.00390625f},
        {.pitch = -24576, .ratio = 0.00390625f},
        {.pitch = INT_MIN, .ratio = 0.00390625f},
        {.pitch = 24560, .ratio = 255.07747f},
        {.pitch = INT_MAX, .ratio = 255.07747f},
        {.pitch = -24576 + 16 * 3071, .ratio = 255.07747f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PitchTable_Ratio(c.pitch), c.ratio) << c.pitch;
    // Entry 1537 (one sixteenth of a semitone up) is reached at 16, not at 15.
    EXPECT_EQ(PitchTable_Ratio(16), 1.0036167f);
    // -24560 is entry 1, just above the bottom entry. 24559 is (49135 / 16 =) entry 3070, just
    // below the top entry.
    EXPECT_GT(PitchTable_Ratio(-24560), 0.00390625f);
    EXPECT_LT(PitchTable_Ratio(24559), 255.07747f);
}

// The table the program was compiled with against the same computation at run time.
TEST(PitchTable, CompiledTableMatchesRunTimeComputation) {
    // Entry i belongs to pitch -24576 + 16·i. The check is exact float equality, so the compiled
    // table and the run-time computation must agree bit for bit.
    std::vector<float> computed(kPitchTableSize);
    PitchTable_Compute(computed.data());
    for (int32_t i = 0; i < kPitchTableSize; ++i)
        ASSERT_EQ(PitchTable_Ratio(-24576 + 16 * i), computed[i]) << i;
    EXPECT_EQ(computed[0], 0.00390625f);
    EXPECT_EQ(computed[1537], 1.0036167f);
    EXPECT_EQ(computed[3071], 255.07747f);
}

// A new generator always starts the same sequence, and Reset returns it to that start.
TEST(NoiseRandom, FirstOutputsFromTheSeed) {
    NoiseRandom random;
    const int16_t expected[] = {-13108, 4113, -8740, -4627, -13877};
    for (int16_t value : expected)
        EXPECT_EQ(random.Next(), value);
    random.Reset();
    EXPECT_EQ(random.Next(), -13108);
}

// The random table holds 44100 values and every other type 441. The none table is all zeros.
TEST(WaveTables, TellingPoints) {
    WaveTables t;
    ASSERT_TRUE(WaveTables_Build(&t));
    const std::vector<int16_t>& sine = t.table[NOISE_WAVE_SINE];
    const std::vector<int16_t>& saw = t.table[NOISE_WAVE_SAW];
    const std::vector<int16_t>& rect = t.table[NOISE_WAVE_RECT];
    const std::vector<int16_t>& saw2 = t.table[NOISE_WAVE_SAW2];
    const std::vector<int16_t>& rect2 = t.table[NOISE_WAVE_RECT2];
    ASSERT_EQ(t.table[NOISE_WAVE_RANDOM].size(), 44100u);
    for (int k : {0, 1, 2, 3, 5, 6})
        ASSERT_EQ(t.table[k].size(), 441u) << k;
    for (int16_t v : t.table[NOISE_WAVE_NONE])
        EXPECT_EQ(v, 0);

    // The first sine steps are about 466.
    const int16_t sine_start[] = {0, 466, 933, 1400, 1866};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sine[i], sine_start[i]) << i;
    // The sine peak is 32766, one below the int16 maximum.
    EXPECT_EQ(*std::max_element(sine.begin(), sine.end()), 32766);

    // Rect holds +32767 for the first 220 entries and -32767 for the remaining 221, so it never
    // reaches -32768.
    EXPECT_EQ(saw[0], 32767);
    EXPECT_EQ(saw[440], -32618);
    for (int i = 0; i < 441; ++i)
        EXPECT_EQ(rect[i], i < 220 ? 32767 : -32767) << i;

    // Saw2 starts at 0 and rises to a flat top at 32767 over entries 5..75. It crosses zero
    // between 218 and 222 and stays flat at -32767 over 366..436.
    EXPECT_EQ(saw2[0], 0);
    EXPECT_LT(saw2[4], 32767);
    for (int i = 5; i <= 75; ++i)
        EXPECT_EQ(saw2[i], 32767) << i;
    for (int i = 366; i <= 436; ++i)
        EXPECT_EQ(saw2[i], -32767) << i;
    EXPECT_GT(saw2[76], -32767);
    EXPECT_LT(saw2[76], 32767);
    EXPECT_GT(saw2[218], 0);
    EXPECT_LT(saw2[222], 0);

    // Rect2 peaks at 30368, first reached at entry 14. The value near 24716 at 110 is allowed a
    // tolerance of 2.
    EXPECT_EQ(*std::max_element(rect2.begin(), rect2.end()), 30368);
    EXPECT_EQ(rect2[14], 30368);
    EXPECT_NEAR(rect2[110], 24716, 2);

    // The random table is exactly the first 44100 outputs of a freshly seeded generator.
    NoiseRandom random;
    for (int i = 0; i < 44100; ++i)
        ASSERT_EQ(t.table[NOISE_WAVE_RANDOM][i], random.Next()) << i;

    // The builder's tables (generated into the source or made at compile time) equal the
    // run-time computation, forward and reversed.
    for (int type = 0; type < kNoiseWaveTypeCount; ++type) {
        for (bool reverse : {false, true}) {
            const int16_t* compiled = WaveTables_Compiled(type, reverse);
            const bool random_type = type == NOISE_WAVE_RANDOM;
            const int length = random_type ? 44100 : 441;
            for (int i = 0; i < length; ++i) {
                // A reversed non-random table reads backwards (entry i equals 440 − i), while the
                // random table reads the same both ways.
                const int position = reverse && !random_type ? 440 - i : i;
                ASSERT_EQ(compiled[i], t.table[type][position])
                    << "type " << type << " reverse " << reverse << " at " << i;
            }
        }
    }
    WaveTables_Release(&t);
    // Release frees the random table's contents.
    EXPECT_TRUE(t.table[NOISE_WAVE_RANDOM].empty());
}

// The first five frames of the default design in two formats. In 8-bit, silence is 128, so the
// values rise from the midpoint.
TEST(NoiseBuilder, DefaultDesignFirstFrames) {
    struct Case {
        int32_t rate, bits;
        size_t frames;
        std::vector<int> first;
    } cases[] = {
        {.rate = 44100, .bits = 16, .frames = 44100, .first = {0, 466, 931, 1508, 1964}},
        {.rate = 11025, .bits = 8, .frames = 11025, .first = {128, 135, 143, 149, 154}},
    };
    for (const Case& c : cases) {
        NoiseDesign design = EditorDefaultDesign();
        std::vector<uint8_t> out;
        ASSERT_TRUE(NoiseBuilder_Build(&out, &design, 1, c.rate, c.bits));
        // With one channel the size is frames × bits / 8; for example, 44100 frames at 16 bits
        // give 88200 bytes.
        ASSERT_EQ(out.size(), c.frames * c.bits / 8);
        for (size_t i = 0; i < c.first.size(); ++i) {
            int value = c.bits == 16 ? Sample16(out, i) : out[i];
            EXPECT_EQ(value, c.first[i]) << "rate " << c.rate << " frame " << i;
        }
        if (c.bits == 16) {
            int best = 0;
            size_t at = 0;
            for (size_t i = 0; i < c.frames; ++i)
                if (Sample16(out, i) > best) best = Sample16(out, i), at = i;
            // The loudest 16-bit sample of the default design is 8186, at frame 25.
            EXPECT_EQ(best, 8186);
            EXPECT_EQ(at, 25u);
        }
    }
}

// Frames appear to be sample_count × rate / 44100, rounded down, with sample_count capped at
// 441000. For example, 44101 at 22050 Hz gives 22050 frames, 7 at 11025 Hz gives 1, and 3 at 11025
// Hz gives 0. Counts of zero or less give nothing.
TEST(NoiseBuilder, FrameCounts) {
    struct Case {
        int32_t sample_count, rate;
        int32_t frames;
    } cases[] = {{.sample_count = 44101, .rate = 22050, .frames = 22050},
                 {.sample_count = 3, .rate = 11025, .frames = 0},
                 {.sample_count = 0, .rate = 44100, .frames = 0},
                 {.sample_count = -5, .rate = 44100, .frames = 0},
                 {.sample_count = 441000, .rate = 44100, .frames = 441000},
                 {.sample_count = 441001, .rate = 44100, .frames = 441000},
                 {.sample_count = 7, .rate = 11025, .frames = 1}};
    for (const Case& c : cases) {
        NoiseDesign design = EditorDefaultDesign();
        design.sample_count = c.sample_count;
        // Ten preset bytes show that the build replaces the output instead of appending to it.
        // Stereo 16-bit takes 4 bytes per frame.
        std::vector<uint8_t> out(10, 1);
        ASSERT_TRUE(NoiseBuilder_Build(&out, &design, 2, c.rate, 16)) << c.sample_count;
        EXPECT_EQ(out.size(), static_cast<size_t>(c.frames) * 4) << c.sample_count;
    }
}

TEST(NoiseBuilder, RefusesFormatsItCannotBuild) {
    NoiseDesign design = EditorDefaultDesign();
    std::vector<uint8_t> out(4, 7);
    // Three channels, 48000 Hz and 24 bits are each refused.
    EXPECT_FALSE(NoiseBuilder_Build(&out, &design, 3, 44100, 16));
    EXPECT_FALSE(NoiseBuilder_Build(&out, &design, 2, 48000, 16));
    EXPECT_FALSE(NoiseBuilder_Build(&out, &design, 2, 44100, 24));
    EXPECT_EQ(out.size(), 4u); // a refused build leaves the target alone
}

TEST(NoiseBuilder, SilenceWithoutEnabledUnits) {
    for (int bits : {8, 16}) {
        NoiseDesign design = EditorDefaultDesign();
        // Disabling unit 0 silences the default design, so the other default units add nothing.
        // 8-bit silence is all 128 and 16-bit silence is all 0.
        design.units[0].enabled = 0;
        std::vector<uint8_t> out;
        ASSERT_TRUE(NoiseBuilder_Build(&out, &design, 2, 22050, bits));
        ASSERT_EQ(out.size(), 22050u * 2 * bits / 8);
        for (uint8_t b : out)
            ASSERT_EQ(b, bits == 8 ? 128 : 0);
    }
    // A default-constructed design with 100 samples still builds: 100 mono 16-bit frames of zeros.
    NoiseDesign empty;
    empty.sample_count = 100;
    std::vector<uint8_t> out;
    ASSERT_TRUE(NoiseBuilder_Build(&out, &empty, 1, 44100, 16));
    EXPECT_EQ(out, std::vector<uint8_t>(200, 0));
}

// Four units at full envelope and 200 % rect volume sum far beyond the sample range. Clipping must
// stop at ±32767 in 16-bit and use the whole 0..255 range in 8-bit.
TEST(NoiseBuilder, FourFullScaleUnitsClipSymmetrically) {
    NoiseDesign design = EditorDefaultDesign();
    for (NoiseUnit& unit : design.units) {
        unit.enabled = 1;
        unit.points[0] = {0, 100};
        unit.point_count = 1;
        unit.main_osc = {NOISE_WAVE_RECT, 100.0f, 200.0f, 0.0f, 0};
        unit.volume_osc = {NOISE_WAVE_NONE, 1.0f, 100.0f, 0.0f, 0}; // y = m / 2
    }
    design.sample_count = 4410;
    std::vector<uint8_t> out16, out8;
    ASSERT_TRUE(NoiseBuilder_Build(&out16, &design, 1, 44100, 16));
    ASSERT_TRUE(NoiseBuilder_Build(&out8, &design, 1, 44100, 8));
    int lo = 0, hi = 0;
    for (size_t i = 0; i < out16.size() / 2; ++i) {
        lo = std::min<int>(lo, Sample16(out16, i));
        hi = std::max<int>(hi, Sample16(out16, i));
    }
    EXPECT_EQ(hi, 32767);
    EXPECT_EQ(lo, -32767);
    EXPECT_EQ(*std::min_element(out8.begin(), out8.end()), 0);
    EXPECT_EQ(*std::max_element(out8.begin(), out8.end()), 255);
}

TEST(NoiseBuilder, PanSilencesOneSide) {
    NoiseDesign design = EditorDefaultDesign();
    // Pan 100 leaves a mono build completely silent.
    design.units[0].pan = 100;
    std::vector<uint8_t> mono;
    ASSERT_TRUE(NoiseBuilder_Build(&mono, &design, 1, 44100, 16));
    for (uint8_t b : mono)
        ASSERT_EQ(b, 0);

    // Pan -100 in stereo: every right sample (odd index) is 0, while the left side sounds.
    design.units[0].pan = -100;
    std::vector<uint8_t> stereo;
    ASSERT_TRUE(NoiseBuilder_Build(&stereo, &design, 2, 44100, 16));
    bool left_sounds = false;
    for (size_t f = 0; f < stereo.size() / 4; ++f) {
        ASSERT_EQ(Sample16(stereo, 2 * f + 1), 0) << f;
        left_sounds |= Sample16(stereo, 2 * f) != 0;
    }
    EXPECT_TRUE(left_sounds);
}

// The build writes its clamps back into the design: 500000 samples becomes 441000, type 9 becomes
// none, and 50000 Hz becomes 44100 Hz. 441000 frames at 11025 Hz, 8-bit mono, give 110250 bytes.
TEST(NoiseBuilder, BuildClampsTheDesign) {
    NoiseDesign design = EditorDefaultDesign();
    design.sample_count = 500000;
    design.units[0].main_osc.type = 9;
    design.units[0].main_osc.frequency_hz = 50000.0f;
    std::vector<uint8_t> out;
    ASSERT_TRUE(NoiseBuilder_Build(&out, &design, 1, 11025, 8));
    EXPECT_EQ(design.sample_count, 441000);
    EXPECT_EQ(design.units[0].main_osc.type, NOISE_WAVE_NONE);
    EXPECT_EQ(design.units[0].main_osc.frequency_hz, 44100.0f);
    EXPECT_EQ(out.size(), 110250u);
}

// The same design always gives the same bytes: a second build, and a build after other builds
// (the random table restarts from its seed), are identical.
TEST(NoiseBuilder, RepeatableAcrossBuilds) {
    NoiseDesign design = EditorDefaultDesign();
    // A random main oscillator with an offset, so the test depends on the random table starting
    // from its seed on each build.
    design.units[0].main_osc = {NOISE_WAVE_RANDOM, 2500.0f, 100.0f, 37.0f, 0};
    std::vector<uint8_t> first, other, second;
    ASSERT_TRUE(NoiseBuilder_Build(&first, &design, 2, 44100, 16));
    NoiseDesign other_design = EditorDefaultDesign();
    ASSERT_TRUE(NoiseBuilder_Build(&other, &other_design, 1, 22050, 8));
    ASSERT_TRUE(NoiseBuilder_Build(&second, &design, 2, 44100, 16));
    EXPECT_EQ(FirstDifference(first, second), -1);
}

namespace {

NoiseOscillator RandomOscillator(std::mt19937& rng) {
    // Types -1..8 fall outside the valid range on both sides. The frequency comes from one of four
    // kinds: tenths up to 44100, low values up to 50, exactly 100, or a wide range from -10 to
    // 50000.
    std::uniform_int_distribution<int> type(-1, 8), coin(0, 3), tenths(0, 441000);
    NoiseOscillator osc{};
    osc.type = type(rng);
    // Mix of everyday values, edge values and out-of-range values the clamp must handle.
    switch (coin(rng)) {
    case 0:
        osc.frequency_hz = tenths(rng) / 10.0f;
        break;
    case 1:
        osc.frequency_hz = static_cast<float>(std::uniform_real_distribution<>(0, 50)(rng));
        break;
    case 2:
        osc.frequency_hz = 100.0f;
        break;
    default:
        osc.frequency_hz = static_cast<float>(std::uniform_real_distribution<>(-10, 50000)(rng));
        break;
    }
    // Volume is drawn from -20..220. The offset is exactly 100 one time in four, otherwise drawn
    // from -5..100. Reverse is set one time in four.
    osc.volume_pct = static_cast<float>(std::uniform_real_distribution<>(-20, 220)(rng));
    osc.offset_pct = coin(rng) == 0
                         ? 100.0f
                         : static_cast<float>(std::uniform_real_distribution<>(-5, 100)(rng));
    osc.reverse = coin(rng) == 0;
    return osc;
}

NoiseDesign RandomDesign(std::mt19937& rng) {
    NoiseDesign design;
    // From 0 to 4 units, and sample counts from -10 to 30000. Every point is filled, whatever
    // point_count is, and a third of point times are 0. A unit is enabled two times in three, and
    // a third of pans are exactly 0.
    std::uniform_int_distribution<int> units(0, 4), pan(-120, 120), ms(-50, 600), vol(-10, 110),
        count(0, 3), coin(0, 2);
    EXPECT_TRUE(NoiseDesign_Allocate(&design, units(rng), 3));
    design.sample_count = std::uniform_int_distribution<int>(-10, 30000)(rng);
    for (NoiseUnit& unit : design.units) {
        unit.enabled = coin(rng) != 0;
        unit.point_count = count(rng);
        for (EnvelopePoint& p : unit.points)
            p = {coin(rng) == 0 ? 0 : ms(rng), vol(rng)};
        unit.pan = coin(rng) == 0 ? 0 : pan(rng);
        unit.main_osc = RandomOscillator(rng);
        unit.freq_osc = RandomOscillator(rng);
        unit.volume_osc = RandomOscillator(rng);
    }
    return design;
}

} // namespace

// The fast builder against the literal transcription, over many designs and every format.
TEST(NoiseBuilder, MatchesReferenceByteForByte) {
    // The rate follows (round + channels + bits) % 3, so each format meets every rate over the
    // rounds.
    std::mt19937 rng(20261216);
    const int32_t rates[] = {11025, 22050, 44100};
    for (int round = 0; round < 150; ++round) {
        NoiseDesign design = RandomDesign(rng);
        for (int32_t channels : {1, 2}) {
            for (int32_t bits : {8, 16}) {
                const int32_t rate = rates[(round + channels + bits) % 3];
                NoiseDesign fast_design, reference_design;
                // Each build gets its own copy of the design, because a build clamps the design in
                // place; both must start from the same unclamped input.
                ASSERT_TRUE(NoiseDesign_Copy(&fast_design, &design));
                ASSERT_TRUE(NoiseDesign_Copy(&reference_design, &design));
                std::vector<uint8_t> fast, reference;
                ASSERT_TRUE(NoiseBuilder_Build(&fast, &fast_design, channels, rate, bits));
                ASSERT_TRUE(
                    ReferenceNoiseBuild(&reference, &reference_design, channels, rate, bits));
                ASSERT_EQ(FirstDifference(fast, reference), -1)
                    << "round " << round << " channels " << channels << " rate " << rate << " bits "
                    << bits;
            }
        }
    }
}

// Long designs take the two-core path of the builder (units split between two threads and
// summed in unit order); they must still match the reference exactly.
TEST(NoiseBuilder, LongDesignsMatchReference) {
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        NoiseDesign design = RandomDesign(rng);
        // Two-core builds need at least two units, so a design with fewer is allocated afresh with
        // 4.
        if (design.units.size() < 2) {
            ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
        }
        // Sample counts are 200000, 260000, 320000 and 380000.
        design.sample_count = 200000 + round * 60000;
        for (NoiseUnit& unit : design.units) {
            unit.enabled = 1;
            // A type in 1..6 is kept, otherwise it becomes 1 + round. Every unit is enabled at 90
            // % volume.
            if (unit.main_osc.type <= 0 || unit.main_osc.type > 6) unit.main_osc.type = 1 + round;
            unit.main_osc.volume_pct = 90.0f;
        }
        NoiseDesign fast_design, reference_design;
        ASSERT_TRUE(NoiseDesign_Copy(&fast_design, &design));
        ASSERT_TRUE(NoiseDesign_Copy(&reference_design, &design));
        // Rounds 0 and 2 are mono, 1 and 3 stereo. Rounds 0 and 1 use 16 bits, 2 and 3 use 8 bits.
        const int32_t channels = 1 + round % 2, bits = round < 2 ? 16 : 8;
        std::vector<uint8_t> fast, reference;
        ASSERT_TRUE(NoiseBuilder_Build(&fast, &fast_design, channels, 44100, bits));
        ASSERT_TRUE(ReferenceNoiseBuild(&reference, &reference_design, channels, 44100, bits));
        ASSERT_EQ(FirstDifference(fast, reference), -1) << "round " << round;
    }
}

// Units whose envelopes fall to 0 at different times (inside blocks, at a block's edge, from
// the start, never) drop out of the build from then on; a unit after them still sounds. One
// thread, two threads and two builds at once all give the reference's bytes.
TEST(NoiseBuilder, UnitsThatFallSilentMatchReference) {
    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    design.sample_count = 150000;
    // The third value is 928 ms, rounded down: the length of 2048 × 20 frames at 44100 Hz.
    const int32_t end_ms[] = {1000, 0, 2048 * 20 * 1000 / 44100, 3000};
    for (int32_t i = 0; i < 4; ++i) {
        NoiseUnit& unit = design.units[i];
        unit.enabled = 1;
        unit.point_count = 3;
        unit.points[0] = {10, 100};
        unit.points[1] = {end_ms[i] / 2, 70};
        unit.points[2] = {end_ms[i] / 2, i == 3 ? 30 : 0}; // the last unit holds 30 %
        unit.pan = -50 + 30 * i;
        unit.main_osc = {1 + i, 300.0f + 50 * i, 90.0f, 5.0f * i, i & 1};
        unit.freq_osc = {i == 2 ? NOISE_WAVE_RANDOM : NOISE_WAVE_SINE, 4.0f, 30.0f, 0.0f, 0};
        unit.volume_osc = {NOISE_WAVE_SAW, 2.0f, 50.0f, 10.0f, 0};
    }
    // With this first point and an end time of 0, unit 1 is silent throughout.
    design.units[1].points[0] = {0, 0}; // silent throughout
    for (int32_t channels : {1, 2}) {
        for (int32_t bits : {8, 16}) {
            // The reference copy is made before the fast builds run on design.
            NoiseDesign reference_design;
            ASSERT_TRUE(NoiseDesign_Copy(&reference_design, &design));
            std::vector<uint8_t> reference;
            ASSERT_TRUE(ReferenceNoiseBuild(&reference, &reference_design, channels, 44100, bits));
            std::vector<uint8_t> two_cores, one_core, other;
            ASSERT_TRUE(NoiseBuilder_Build(&two_cores, &design, channels, 44100, bits, true));
            ASSERT_TRUE(NoiseBuilder_Build(&one_core, &design, channels, 44100, bits, false));
            NoiseDesign other_design;
            ASSERT_TRUE(NoiseDesign_Copy(&other_design, &design));
            // A second build on its own copy runs while this thread builds design, so two builds
            // at once must not affect each other's bytes.
            std::thread at_once(
                [&] { NoiseBuilder_Build(&other, &other_design, channels, 44100, bits, true); });
            std::vector<uint8_t> meanwhile;
            ASSERT_TRUE(NoiseBuilder_Build(&meanwhile, &design, channels, 44100, bits, true));
            at_once.join();
            EXPECT_EQ(FirstDifference(two_cores, reference), -1) << channels << " " << bits;
            EXPECT_EQ(FirstDifference(one_core, reference), -1) << channels << " " << bits;
            EXPECT_EQ(FirstDifference(other, reference), -1) << channels << " " << bits;
            EXPECT_EQ(FirstDifference(meanwhile, reference), -1) << channels << " " << bits;
        }
    }
}

namespace {

// A design that exercises every wave shape, reverse, offsets, modulation, pans and envelopes.
NoiseDesign RichDesign() {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    design.sample_count = 33075; // 0.75 s
    NoiseUnit& a = design.units[0];
    a.enabled = 1;
    a.points[0] = {20, 100}, a.points[1] = {300, 40}, a.points[2] = {400, 0};
    a.pan = -30;
    a.main_osc = {NOISE_WAVE_SAW2, 220.0f, 80.0f, 25.0f, 1};
    a.freq_osc = {NOISE_WAVE_SINE, 6.0f, 10.0f, 0.0f, 0};
    a.volume_osc = {NOISE_WAVE_RECT, 30.0f, 50.0f, 0.0f, 0};
    NoiseUnit& b = design.units[1];
    b.enabled = 1;
    b.points[0] = {0, 60}, b.points[1] = {750, 0};
    b.point_count = 2;
    b.pan = 55;
    b.main_osc = {NOISE_WAVE_RANDOM, 4000.0f, 60.0f, 12.5f, 0};
    b.freq_osc = {NOISE_WAVE_RANDOM, 3.0f, 30.0f, 50.0f, 0};
    b.volume_osc = {NOISE_WAVE_SAW, 8.0f, 100.0f, 0.0f, 1};
    NoiseUnit& c = design.units[2];
    c.enabled = 1;
    c.points[0] = {100, 100}, c.points[1] = {0, 30}, c.points[2] = {200, 80};
    c.main_osc = {NOISE_WAVE_RECT2, 110.0f, 120.0f, 100.0f, 0};
    c.freq_osc = {NOISE_WAVE_SAW, 2.0f, 200.0f, 0.0f, 1};
    NoiseUnit& d = design.units[3];
    d.enabled = 0; // stays out of the build
    d.main_osc = {NOISE_WAVE_SINE, 1000.0f, 200.0f, 0.0f, 0};
    return design;
}

// Reads the whole file as bytes. A missing file gives an empty vector, which the callers report as
// missing.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// MURMEL_TEST_GOLDEN_DIR must be defined when the test is compiled.
std::string GoldenPath(const char* name) {
    std::string path = MURMEL_TEST_GOLDEN_DIR;
    path += '/';
    path += name;
    return path;
}

struct GoldenCase {
    const char* name;
    bool rich;
    int32_t channels, rate, bits;
};
// Two designs, each rendered in two formats.
constexpr GoldenCase kGoldenCases[] = {
    {.name = "default_mono_44100_16.pcm", .rich = false, .channels = 1, .rate = 44100, .bits = 16},
    {.name = "default_mono_11025_8.pcm", .rich = false, .channels = 1, .rate = 11025, .bits = 8},
    {.name = "rich_stereo_44100_16.pcm", .rich = true, .channels = 2, .rate = 44100, .bits = 16},
    {.name = "rich_stereo_22050_8.pcm", .rich = true, .channels = 2, .rate = 22050, .bits = 8},
};

} // namespace

// The golden files are the plain reference's renderings, not the fast builder's own output: a
// change that alters the builder's bytes cannot pass by rewriting them. With
// MURMEL_WRITE_GOLDEN=1 in the environment this test (re)writes them from the reference.
TEST(NoiseBuilder, GoldenFilesAreTheReferenceRendering) {
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        NoiseDesign design = c.rich ? RichDesign() : EditorDefaultDesign();
        std::vector<uint8_t> reference;
        ASSERT_TRUE(ReferenceNoiseBuild(&reference, &design, c.channels, c.rate, c.bits));
        // In write mode the comparison is skipped, so that run writes the files and checks
        // nothing.
        if (std::getenv("MURMEL_WRITE_GOLDEN")) {
            std::ofstream(GoldenPath(c.name), std::ios::binary)
                .write(reinterpret_cast<const char*>(reference.data()), reference.size());
            continue;
        }
        const std::vector<uint8_t> golden = ReadAll(GoldenPath(c.name));
        ASSERT_FALSE(golden.empty()) << "missing golden file " << GoldenPath(c.name);
        EXPECT_EQ(FirstDifference(reference, golden), -1) << "the reference differs from the file";
    }
}

// The builder is checked against the same files, which ties its bytes to the reference through the
// files as well as directly.
TEST(NoiseBuilder, GoldenFiles) {
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        NoiseDesign design = c.rich ? RichDesign() : EditorDefaultDesign();
        std::vector<uint8_t> out;
        ASSERT_TRUE(NoiseBuilder_Build(&out, &design, c.channels, c.rate, c.bits));
        const std::vector<uint8_t> golden = ReadAll(GoldenPath(c.name));
        ASSERT_FALSE(golden.empty()) << "missing golden file " << GoldenPath(c.name);
        EXPECT_EQ(FirstDifference(out, golden), -1) << "the builder differs from the file";
    }
}
