// The effect palette: the synthesis' own elementary functions against libm, the builder's
// bytes against the plain reference synthesiser with every stage, and properties of the sound
// (filter responses, crush levels and hold, pitch jumps, repeat, flanger notches) measured on
// renders.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "engine/design/design_file.h"
#include "engine/design/design_json.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/design/noise_math.h"
#include "engine/sources/data_descriptor.h"
#include "tests/support/reference_noise_builder.h"
#include "tests/support/test_files.h"

namespace {

// Index of the first difference, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Returns the first unequal index within the common length; if that prefix matches but the
    // sizes differ, it returns the shorter length (10 for sizes 10 and 12), so -1 means equal size
    // and content.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// One enabled unit holding `main` at full level for the whole sound.
NoiseDesign OneUnit(NoiseOscillator main, int32_t sample_count = 44100) {
    NoiseDesign design;
    // gtest's ASSERT macros cannot be used in a function that returns a value, so a failed
    // allocation is reported with EXPECT_TRUE instead.
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 1, 3));
    design.sample_count = sample_count;
    NoiseUnit& unit = design.units[0];
    unit.enabled = 1;
    // Two of the three allocated points are in use; the third stays zeroed and is not read.
    unit.point_count = 2;
    unit.points[0] = {0, 100};
    unit.points[1] = {10000, 100};
    unit.main_osc = main;
    unit.freq_osc = {NOISE_WAVE_NONE, 1.0f, 0.0f, 0.0f, 0};
    unit.volume_osc = {NOISE_WAVE_NONE, 1.0f, 100.0f, 0.0f, 0};
    return design;
}

// White noise: the random wave taking a new value every frame at 44100 Hz.
NoiseDesign WhiteNoise(int32_t sample_count = 44100) {
    return OneUnit({NOISE_WAVE_RANDOM, 44100.0f, 50.0f, 0.0f, 0}, sample_count);
}

// Mono float render at `rate`.
std::vector<float> RenderFloats(const NoiseDesign& design, int32_t rate) {
    // Clamps a copy, so the caller's const design is untouched and the builder gets in-range
    // fields. The buffer holds NoiseBuilder_RenderFrames frames for the rate: one channel at 32
    // bits, read back as one float per frame.
    NoiseDesign clamped;
    EXPECT_TRUE(NoiseDesign_Copy(&clamped, &design));
    NoiseDesign_Clamp(&clamped);
    std::vector<float> out(
        static_cast<size_t>(NoiseBuilder_RenderFrames(clamped.sample_count, rate)));
    EXPECT_TRUE(NoiseBuilder_Render(clamped, 1, rate, 32, out.data()));
    return out;
}

// Mean power per frequency bin of Hann-windowed `size`-frame segments (plain DFT), bins
// 0..size/2.
std::vector<double> PowerSpectrum(const std::vector<float>& x, size_t first, size_t last,
                                  size_t size) {
    // Only bins 0..size/2 are kept, since a real input's spectrum mirrors above that.
    std::vector<double> power(size / 2 + 1, 0.0);
    std::vector<std::complex<double>> twiddle(size);
    std::vector<double> window(size);
    for (size_t i = 0; i < size; ++i) {
        // The twiddle table holds one period of e^(-2πi·n/size). The sum indexes it with (k·n) mod
        // size because the exponential repeats every size steps.
        twiddle[i] = std::polar(1.0, -2.0 * M_PI * static_cast<double>(i) / size);
        window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / size);
    }
    size_t segments = 0;
    // Segments do not overlap, and only whole ones count: first 2048, last 44100, size 1024 gives
    // 41 segments, the last ending at 44032. The caller must keep last within x.
    for (size_t start = first; start + size <= last; start += size, ++segments) {
        for (size_t k = 0; k <= size / 2; ++k) {
            std::complex<double> sum = 0.0;
            for (size_t n = 0; n < size; ++n)
                sum += static_cast<double>(x[start + n]) * window[n] * twiddle[(k * n) % size];
            power[k] += std::norm(sum);
        }
    }
    // With no whole segment the divisor is 1 and every bin stays 0.
    for (double& p : power)
        p /= segments > 0 ? segments : 1;
    return power;
}

double BandPower(const std::vector<double>& power, double rate, size_t size, double low_hz,
                 double high_hz) {
    double sum = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        // Bin k's centre frequency. At 44100 Hz, bins are about 43 Hz apart for size 1024 and
        // exactly 10 Hz apart for size 4410. The band is half-open: low is included, high is not.
        const double hz = k * rate / size;
        if (hz >= low_hz && hz < high_hz) sum += power[k];
    }
    return sum;
}

double Decibels(double ratio) {
    // Converts a power ratio: 0.01 gives -20 dB and 100 gives +20 dB.
    return 10.0 * std::log10(ratio);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The elementary functions against libm, to the errors their header states.

TEST(NoiseMath, ExpLogTanAndSemitoneRatiosAgainstLibm) {
    for (double x = -30.0; x <= 30.0; x += 0.0137) {
        const double want = std::exp(x);
        // Relative error of at most 1e-14 over -30..30, in steps of 0.0137.
        EXPECT_LE(std::fabs(NoiseMath_Exp(x) - want), 1e-14 * want) << x;
    }
    EXPECT_GT(NoiseMath_Exp(1e9), 1e300);
    EXPECT_EQ(NoiseMath_Exp(std::nan("")), NoiseMath_Exp(-700.0));
    for (double x = 1e-6; x <= 1e6; x *= 1.0173)
        EXPECT_LE(std::fabs(NoiseMath_Log(x) - std::log(x)),
                  1e-14 * std::max(1.0, std::fabs(std::log(x))))
            << x;
    // Zero and negative inputs return 0.
    EXPECT_EQ(NoiseMath_Log(0.0), 0.0);
    EXPECT_EQ(NoiseMath_Log(-1.0), 0.0);
    // Goes up to 1.55, just below π/2 where tan grows without bound. The bound is relative; at x =
    // 0 the 1e-300 floor demands a result of essentially exactly 0.
    for (double x = 0.0; x <= 1.55; x += 0.00071) {
        const double want = std::tan(x);
        EXPECT_LE(std::fabs(NoiseMath_Tan(x) - want), 1e-13 * std::max(want, 1e-300)) << x;
    }
    // Arguments are tenths of a semitone, so the ratio is 2^(tenths/120): ±480 spans four octaves
    // each way, and 120 must give exactly 2.0.
    for (int32_t tenths = -480; tenths <= 480; ++tenths) {
        const double want = std::pow(2.0, tenths / 120.0);
        EXPECT_LE(std::fabs(NoiseMath_SemitoneRatio(tenths) - want), 1e-14 * want) << tenths;
    }
    EXPECT_EQ(NoiseMath_SemitoneRatio(120), 2.0);
    EXPECT_EQ(NoiseMath_SemitoneRatio(0), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Exactness: the builder equals the plain reference with every stage.

namespace {

// A unit with three oscillators active and an envelope that falls to 0 before the end.
NoiseUnit BusyUnit(int32_t i) {
    // For i = 0..3, the envelope starts at 5 + 10i ms and reaches 0 at 200 + 100i ms (200 ms for
    // unit 0, 500 ms for unit 3). Pans are -60, -20, 20 and 60, the main wave walks through the
    // four listed types, and reverse is set for odd i.
    NoiseUnit unit;
    unit.enabled = 1;
    unit.point_count = 3;
    unit.points = {{5 + 10 * i, 100}, {150, 60}, {200 + 100 * i, 0}};
    unit.pan = -60 + 40 * i;
    const int32_t types[] = {NOISE_WAVE_SAW2, NOISE_WAVE_RANDOM, NOISE_WAVE_RECT, NOISE_WAVE_SINE};
    unit.main_osc = {types[i % 4], 180.0f + 150.0f * i, 90.0f, 7.0f * i, i & 1};
    // Unit 1 gets a random frequency oscillator and the others a sine; unit 3's is then replaced
    // on the next line.
    unit.freq_osc = {i == 1 ? NOISE_WAVE_RANDOM : NOISE_WAVE_SINE, 3.0f + i, 25.0f, 0.0f, 0};
    if (i == 3) unit.freq_osc = {NOISE_WAVE_RANDOM, 20.0f, 40.0f, 10.0f, 0}; // slow random
    unit.volume_osc = {NOISE_WAVE_SAW, 4.0f + i, 50.0f, 20.0f, 0};
    return unit;
}

// apply switches effects on in a design built by EffectDesign, which always has four units, so it
// may index units[0] to units[3].
struct EffectCase {
    const char* name;
    void (*apply)(NoiseDesign* design);
};

const EffectCase kEffectCases[] = {
    {.name = "lowpass sweep with resonance",
     .apply =
         [](NoiseDesign* d) {
             // Filter fields in order: mode, start cutoff, end cutoff, sweep in ms, resonance %.
             // Unit 0 sweeps up from 300 to 9000 Hz over 400 ms; unit 1 sweeps down from 12000 to
             // 80 Hz over 250 ms at full resonance.
             d->units[0].filter = {NOISE_FILTER_LOWPASS, 300.0f, 9000.0f, 400, 70};
             d->units[1].filter = {NOISE_FILTER_LOWPASS, 12000.0f, 80.0f, 250, 100};
         }},
    {.name = "highpass and drive",
     .apply =
         [](NoiseDesign* d) {
             // Equal start and end cutoffs with a zero sweep give a fixed filter.
             d->units[1].filter = {NOISE_FILTER_HIGHPASS, 2500.0f, 2500.0f, 0, 30};
             d->units[1].drive_pct = 80;
             d->units[2].drive_pct = 5;
         }},
    {.name = "bandpass at full resonance, crushed",
     .apply =
         [](NoiseDesign* d) {
             d->units[0].filter = {NOISE_FILTER_BANDPASS, 20000.0f, 200.0f, 500, 100};
             // Crush fields are bits and hold rate in Hz.
             d->units[0].crush = {4, 8000};
             d->units[2].crush = {1, 0};
         }},
    {.name = "crush bits and hold",
     .apply =
         [](NoiseDesign* d) {
             d->units[1].crush = {3, 0};
             d->units[2].crush = {0, 1234};
             d->units[3].crush = {15, 44100};
         }},
    {.name = "pitch jumps",
     .apply =
         [](NoiseDesign* d) {
             d->pitch_jump_count = 2;
             // Each jump is a time in ms and tenths of a semitone. The second jump (60 ms, one
             // octave up) comes before the first (180 ms, 5.5 semitones down), so the list is not
             // in time order.
             d->pitch_jumps[0] = {180, -55};
             d->pitch_jumps[1] = {60, 120};
         }},
    {.name = "repeat with a sweep and a jump",
     .apply =
         [](NoiseDesign* d) {
             d->repeat_ms = 110;
             d->pitch_jump_count = 1;
             // A jump at 0 ms, together with a 110 ms repeat and a 90 ms filter sweep on unit 3.
             d->pitch_jumps[0] = {0, 70};
             d->units[3].filter = {NOISE_FILTER_HIGHPASS, 100.0f, 5000.0f, 90, 50};
             d->units[3].crush = {6, 3000};
         }},
    {.name = "flanger",
     .apply =
         [](NoiseDesign* d) {
             // Flanger fields: delay from 0.1 to 20 ms, feedback -95%, mix 100%.
             d->flanger = {0.1f, 20.0f, -95, 100};
         }},
    {.name = "every stage",
     .apply =
         [](NoiseDesign* d) {
             for (int32_t i = 0; i < 4; ++i) {
                 // Modes 1, 2, 3, 1; cutoffs 400 to 1600 Hz sweeping toward 6000, 3000, 2000 and
                 // 1500 Hz; resonance 0 to 75%; drive 0 to 60%. Unit 2 is crushed to 5 bits and
                 // unit 1 is held at 11025 Hz.
                 d->units[i].filter = {1 + i % 3, 400.0f * (i + 1), 6000.0f / (i + 1), 300, 25 * i};
                 d->units[i].drive_pct = 20 * i;
                 d->units[i].crush = {i == 2 ? 5 : 0, i == 1 ? 11025 : 0};
             }
             d->pitch_jump_count = 2;
             d->pitch_jumps[0] = {40, 50};
             d->pitch_jumps[1] = {90, 70};
             d->repeat_ms = 170;
             d->flanger = {3.0f, 0.5f, 60, 70};
         }},
};

// BusyUnit replaces each allocated unit whole, points vector included, so the allocation only sets
// the count of four.
NoiseDesign EffectDesign(const EffectCase& c, int32_t sample_count) {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    design.sample_count = sample_count;
    for (int32_t i = 0; i < 4; ++i)
        design.units[i] = BusyUnit(i);
    c.apply(&design);
    return design;
}

// Clamps a copy before rendering, as RenderFloats does. The size is frames × channels × bits / 8;
// stereo 16-bit, for example, is 4 bytes per frame.
std::vector<uint8_t> RenderBytes(const NoiseDesign& design, int32_t channels, int32_t rate,
                                 int32_t bits, bool second_core) {
    NoiseDesign copy;
    EXPECT_TRUE(NoiseDesign_Copy(&copy, &design));
    NoiseDesign_Clamp(&copy);
    std::vector<uint8_t> out(
        static_cast<size_t>(NoiseBuilder_RenderFrames(copy.sample_count, rate)) * channels * bits /
        8);
    EXPECT_TRUE(NoiseBuilder_Render(copy, channels, rate, bits, out.data(), second_core));
    return out;
}

// The reference gets an unclamped copy, while RenderBytes clamps first. The comparisons need both
// to agree even on the out-of-range fields RandomEffects writes.
std::vector<uint8_t> Reference(const NoiseDesign& design, int32_t channels, int32_t rate,
                               int32_t bits) {
    NoiseDesign copy;
    EXPECT_TRUE(NoiseDesign_Copy(&copy, &design));
    std::vector<uint8_t> out;
    EXPECT_TRUE(ReferenceNoiseBuild(&out, &copy, channels, rate, bits));
    return out;
}

} // namespace

// The formats mix channel counts, rates and all three sample widths, including rates that do not
// divide 44100.
TEST(NoiseEffects, EveryStageMatchesTheReferenceByteForByte) {
    struct Format {
        int32_t channels, rate, bits;
    };
    const Format formats[] = {{.channels = 2, .rate = 44100, .bits = 16},
                              {.channels = 1, .rate = 11025, .bits = 8},
                              {.channels = 2, .rate = 48000, .bits = 32},
                              {.channels = 1, .rate = 8000, .bits = 32},
                              {.channels = 2, .rate = 192000, .bits = 16}};
    for (const EffectCase& c : kEffectCases) {
        const NoiseDesign design = EffectDesign(c, 30000);
        for (const Format& f : formats) {
            SCOPED_TRACE(testing::Message() << c.name << " " << f.channels << " ch " << f.rate
                                            << " Hz " << f.bits << " bits");
            const std::vector<uint8_t> reference = Reference(design, f.channels, f.rate, f.bits);
            EXPECT_EQ(
                FirstDifference(RenderBytes(design, f.channels, f.rate, f.bits, false), reference),
                -1);
            // NoiseBuilder_Build is also compared only when the rate divides 44100 and the width
            // is 8 or 16. Here that means 44100 Hz/16 bits and 11025 Hz/8 bits; 48000, 8000 and
            // 192000 Hz do not divide 44100.
            if (f.bits != 32 && 44100 % f.rate == 0) {
                NoiseDesign built;
                ASSERT_TRUE(NoiseDesign_Copy(&built, &design));
                std::vector<uint8_t> bytes;
                ASSERT_TRUE(NoiseBuilder_Build(&bytes, &built, f.channels, f.rate, f.bits));
                EXPECT_EQ(FirstDifference(bytes, reference), -1) << "NoiseBuilder_Build";
            }
        }
    }
}

// Long sounds take the two-core path when no unit runs on its own clock; every long sound
// still equals the reference.
TEST(NoiseEffects, LongSoundsMatchTheReferenceOnOneAndTwoCores) {
    for (const EffectCase& c : kEffectCases) {
        SCOPED_TRACE(c.name);
        // 90000 samples, three times the length used above. Each is rendered with second_core on
        // and off and checked against one reference.
        const NoiseDesign design = EffectDesign(c, 90000);
        const std::vector<uint8_t> reference = Reference(design, 2, 44100, 16);
        EXPECT_EQ(FirstDifference(RenderBytes(design, 2, 44100, 16, true), reference), -1);
        EXPECT_EQ(FirstDifference(RenderBytes(design, 2, 44100, 16, false), reference), -1);
    }
}

namespace {

// Overloads are chosen by argument type. Double bounds give a float from [low, high); int bounds
// give an integer from [low, high], both ends included. So Between(rng, 0, 1) is a coin flip, and
// Between(rng, 0, 2) == 0 is one chance in three.
float Between(std::mt19937& rng, double low, double high) {
    return static_cast<float>(std::uniform_real_distribution<>(low, high)(rng));
}

int32_t Between(std::mt19937& rng, int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(rng);
}

// Effect fields over and beyond their ranges (the clamp brings them back), each stage on in
// about half the draws.
void RandomEffects(std::mt19937& rng, NoiseDesign* design) {
    for (NoiseUnit& unit : design->units) {
        if (Between(rng, 0, 1)) {
            // A braced list evaluates its elements left to right, so the draws happen in a fixed
            // order and seed 22 always gives the same designs. The ranges go past the limits, e.g.
            // mode -1..4 and resonance -5..110.
            unit.filter = {Between(rng, -1, 4), Between(rng, 0.0, 30000.0),
                           Between(rng, 0.0, 30000.0), Between(rng, -10, 800),
                           Between(rng, -5, 110)};
        }
        if (Between(rng, 0, 1)) unit.drive_pct = Between(rng, -5, 110);
        if (Between(rng, 0, 1)) unit.crush = {Between(rng, -1, 17), Between(rng, -10, 50000)};
    }
    if (Between(rng, 0, 1)) {
        // The count may be -1 or 3, outside what a design holds. Every jump entry is drawn
        // whatever the count.
        design->pitch_jump_count = Between(rng, -1, 3);
        for (NoisePitchJump& jump : design->pitch_jumps)
            jump = {Between(rng, -10, 400), Between(rng, -500, 500)};
    }
    if (Between(rng, 0, 2) == 0) design->repeat_ms = Between(rng, -5, 300);
    if (Between(rng, 0, 1)) {
        design->flanger = {Between(rng, -1.0, 25.0), Between(rng, -1.0, 25.0),
                           Between(rng, -99, 99), Between(rng, -5, 105)};
    }
}

} // namespace

TEST(NoiseEffects, RandomEffectDesignsMatchTheReference) {
    // The seed is fixed, so a failure repeats at the same round number.
    std::mt19937 rng(22);
    const int32_t rates[] = {11025, 22050, 44100, 48000, 8000};
    for (int32_t round = 0; round < 60; ++round) {
        // Sample counts run from 0 to 12000, zero included.
        NoiseDesign design = EffectDesign(kEffectCases[0], Between(rng, 0, 12000));
        for (NoiseUnit& unit : design.units) {
            // Each unit is on with probability 3/4. Filters are reset, so only RandomEffects can
            // set one.
            unit.enabled = Between(rng, 0, 3) != 0;
            unit.filter = NoiseFilter{};
        }
        RandomEffects(rng, &design);
        // Channels cycle with period 2, rates with 5 and widths with 3, so the 60 rounds cover
        // each of the 30 combinations twice.
        const int32_t channels = 1 + round % 2, rate = rates[round % 5];
        const int32_t bits = round % 3 == 0 ? 32 : (round % 3 == 1 ? 16 : 8);
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(FirstDifference(RenderBytes(design, channels, rate, bits, false),
                                  Reference(design, channels, rate, bits)),
                  -1);
    }
}

// ---------------------------------------------------------------------------------------------
// Stored renders: the bytes of designs with effects, as released, pinned by their hashes. The
// reference above changes with the builder's code when both are changed together; these do
// not: what users saved and heard stays what the builder makes.

namespace {

// FNV-1a over the bytes.
uint64_t Fnv1a(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The 64-bit FNV offset basis and prime. The multiplication wraps modulo 2^64 because uint64_t
    // is unsigned.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Ten seconds with every stage on in every unit: long sweeps, jumps and a repeat that fall
// between the blocks and chunks of a build, and the flanger.
void LongEveryStage(NoiseDesign* d) {
    for (int32_t i = 0; i < 4; ++i) {
        // For unit i the envelope is 30 ms at 100%, then 50% at 2500 + 500i ms, then 0 at 4500 ms
        // (20% for unit 2). Filter modes are 2, 3, 1, 2 with sweeps of 3500 to 4400 ms. Drive runs
        // from 15 to 90%, and crush from 7 to 13 bits held at 21000 down to 9000 Hz.
        d->units[i].points = {{30, 100}, {2500 + 500 * i, 50}, {4500, i == 2 ? 20 : 0}};
        d->units[i].filter = {1 + (i + 1) % 3, 250.0f + 700.0f * i, 9000.0f - 2000.0f * i,
                              3500 + 300 * i, 20 + 25 * i};
        d->units[i].drive_pct = 15 + 25 * i;
        d->units[i].crush = {7 + 2 * i, 21000 - 4000 * i};
    }
    d->pitch_jump_count = 2;
    // Jumps at 1234 ms and 777 ms, again out of time order, then a 5321 ms repeat.
    d->pitch_jumps[0] = {1234, -35};
    d->pitch_jumps[1] = {777, 64};
    d->repeat_ms = 5321;
    d->flanger = {1.5f, 9.0f, -40, 55};
}

// The hashes of a design's bytes: NoiseBuilder_Build in two formats and NoiseBuilder_Render as
// floats, each the same on one core and two.
struct StoredHashes {
    uint64_t stereo_44100_16;
    uint64_t mono_11025_8;
    uint64_t stereo_48000_32;
};

struct StoredRender {
    const char* name;
    void (*apply)(NoiseDesign* design);
    int32_t sample_count;
    StoredHashes hashes;
};

} // namespace

TEST(NoiseEffects, RendersWithEffectsKeepTheirStoredBytes) {
    // The effect cases above at 30000 samples, in their order: hashes (opaque numbers) in the
    // order of StoredHashes' fields, stereo_44100_16, mono_11025_8, stereo_48000_32.
    const StoredHashes short_hashes[] = {
        {0x81783bc913da4f09ull, 0x88472e2dbbb5c28cull, 0xa6683e3e3a144c60ull},
        {0x22639f1b652eca11ull, 0x7677bdf10271c657ull, 0x9c3f4895cb808e54ull},
        {0x8f4360751f1b7f41ull, 0xbfba8a914db41e28ull, 0x26329fdef3c6bdcdull},
        {0x7cd9038439c43e55ull, 0x7248ae38bd5f633full, 0xe928d16cafba5c4dull},
        {0x67eff62105c4d9ddull, 0x0ac4479e3838feffull, 0x866109ff25811af8ull},
        {0x2bc73122ccecdab9ull, 0xf3ca834a5a43df14ull, 0x3cd10c87aec68754ull},
        {0xc28ca0b3fec3eaf9ull, 0xb69f9559738c774aull, 0x824833269e49f1ffull},
        {0xde5a4160e95b94f6ull, 0xfdb1a7c381b8f060ull, 0xef3d63e77d82c3f5ull},
    };
    // Adding an effect case without its hashes fails here, before the table is built.
    ASSERT_EQ(std::size(short_hashes), std::size(kEffectCases));
    std::vector<StoredRender> table;
    for (size_t i = 0; i < std::size(kEffectCases); ++i)
        table.push_back({.name = kEffectCases[i].name,
                         .apply = kEffectCases[i].apply,
                         .sample_count = 30000,
                         .hashes = short_hashes[i]});
    table.push_back({.name = "long every stage",
                     .apply = LongEveryStage,
                     .sample_count = 441000,
                     .hashes = {.stereo_44100_16 = 0xab3e9abd07f9173aull,
                                .mono_11025_8 = 0x040c9ca3ee5c9e06ull,
                                .stereo_48000_32 = 0xcf3814de8f00a598ull}});
    // Like LongEveryStage, but each unit's first point is moved to 0 ms and the repeat is off,
    // over 200000 samples.
    table.push_back({.name = "long every stage, units on from the start, no repeat",
                     .apply =
                         [](NoiseDesign* d) {
                             LongEveryStage(d);
                             for (NoiseUnit& unit : d->units)
                                 unit.points[0].time_ms = 0;
                             d->repeat_ms = 0;
                         },
                     .sample_count = 200000,
                     .hashes = {.stereo_44100_16 = 0xa6346a483d6f8702ull,
                                .mono_11025_8 = 0xef46f2f56fb37237ull,
                                .stereo_48000_32 = 0x754dcc4b0b3391eaull}});
    for (const StoredRender& r : table) {
        SCOPED_TRACE(r.name);
        // EffectDesign takes an EffectCase, built here from the table row.
        const NoiseDesign design = EffectDesign({.name = r.name, .apply = r.apply}, r.sample_count);
        for (const bool second_core : {false, true}) {
            SCOPED_TRACE(second_core ? "two cores" : "one core");
            NoiseDesign built;
            // One copy serves both builds. The bytes vector is reused, and each hash covers the
            // whole of it after its call.
            ASSERT_TRUE(NoiseDesign_Copy(&built, &design));
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(NoiseBuilder_Build(&bytes, &built, 2, 44100, 16, second_core));
            EXPECT_EQ(Fnv1a(bytes.data(), bytes.size()), r.hashes.stereo_44100_16);
            ASSERT_TRUE(NoiseBuilder_Build(&bytes, &built, 1, 11025, 8, second_core));
            EXPECT_EQ(Fnv1a(bytes.data(), bytes.size()), r.hashes.mono_11025_8);
            // The float format goes through RenderBytes, which clamps its own copy; the builds
            // above get the unclamped copy.
            const std::vector<uint8_t> floats = RenderBytes(design, 2, 48000, 32, second_core);
            EXPECT_EQ(Fnv1a(floats.data(), floats.size()), r.hashes.stereo_48000_32);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Properties of the sound

TEST(NoiseEffects, FilterModesShapeWhiteNoise) {
    constexpr size_t kSize = 1024;
    // The unfiltered spectrum, from frame 2048 to 44100 in 41 segments of 1024. Every filtered
    // render below uses the same span, so bins compare one to one.
    const std::vector<double> plain =
        PowerSpectrum(RenderFloats(WhiteNoise(), 44100), 2048, 44100, kSize);
    struct Case {
        int32_t mode;
        float cutoff;
        double low_hz, high_hz; // the band that must lose 20 dB
    };
    const Case cases[] = {
        {.mode = NOISE_FILTER_LOWPASS, .cutoff = 500.0f, .low_hz = 4000.0, .high_hz = 22050.0},
        {.mode = NOISE_FILTER_HIGHPASS, .cutoff = 4000.0f, .low_hz = 0.0, .high_hz = 500.0}};
    for (const Case& c : cases) {
        NoiseDesign design = WhiteNoise();
        // Equal start and end cutoffs, zero sweep and zero resonance give a fixed filter.
        design.units[0].filter = {c.mode, c.cutoff, c.cutoff, 0, 0};
        const std::vector<double> power =
            PowerSpectrum(RenderFloats(design, 44100), 2048, 44100, kSize);
        // -20 dB or less means the band keeps at most 1% of its unfiltered power.
        const double loss = Decibels(BandPower(power, 44100, kSize, c.low_hz, c.high_hz) /
                                     BandPower(plain, 44100, kSize, c.low_hz, c.high_hz));
        EXPECT_LE(loss, -20.0) << "mode " << c.mode;
    }
    // A band-pass with some resonance peaks at its cutoff.
    for (float cutoff : {1000.0f, 3000.0f, 8000.0f}) {
        NoiseDesign design = WhiteNoise();
        design.units[0].filter = {NOISE_FILTER_BANDPASS, cutoff, cutoff, 0, 60};
        const std::vector<double> power =
            PowerSpectrum(RenderFloats(design, 44100), 2048, 44100, kSize);
        // Power in 1/6-octave bands: the loudest is the one around the cutoff.
        double best_hz = 0.0, best = -1.0;
        // Steps are 2^(1/6), with bands reaching 2^(1/12) to either side, so neighbouring bands
        // meet without overlap. The loudest band may lie within 0.2 octave of the cutoff.
        for (double hz = 100.0; hz < 20000.0; hz *= 1.12246) {
            const double p = BandPower(power, 44100, kSize, hz / 1.0595, hz * 1.0595);
            if (p > best) best = p, best_hz = hz;
        }
        EXPECT_NEAR(std::log2(best_hz / cutoff), 0.0, 0.2) << cutoff;
    }
}

TEST(NoiseEffects, SweepMovesTheCutoffOverTime) {
    NoiseDesign design = WhiteNoise();
    // The cutoff rises from 200 to 10000 Hz over 1000 ms, with no resonance.
    design.units[0].filter = {NOISE_FILTER_LOWPASS, 200.0f, 10000.0f, 1000, 0};
    const std::vector<float> x = RenderFloats(design, 44100);
    constexpr size_t kSize = 1024;
    // The first and last 6144 frames, six segments each, about 139 ms at each end.
    const std::vector<double> early = PowerSpectrum(x, 0, 6 * kSize, kSize);
    const std::vector<double> late = PowerSpectrum(x, 44100 - 6 * kSize, 44100, kSize);
    // Above 2 kHz the start is dark and the end bright; below 100 Hz both pass.
    EXPECT_GE(Decibels(BandPower(late, 44100, kSize, 2000, 8000) /
                       BandPower(early, 44100, kSize, 2000, 8000)),
              20.0);
    EXPECT_NEAR(
        Decibels(BandPower(late, 44100, kSize, 0, 100) / BandPower(early, 44100, kSize, 0, 100)),
        0.0, 4.0);
}

// Full resonance at any cutoff and rate: the samples stay finite, the filter rings, and once the
// input stops the tail falls from one 200 ms window to the next (it never runs away).
TEST(NoiseEffects, FullResonanceStaysFiniteAndDiesAway) {
    for (int32_t rate : {8000, 44100, 192000}) {
        for (int32_t mode : {NOISE_FILTER_LOWPASS, NOISE_FILTER_HIGHPASS, NOISE_FILTER_BANDPASS}) {
            for (float cutoff : {20.0f, 1000.0f, 20000.0f}) {
                NoiseDesign design = OneUnit({NOISE_WAVE_RECT, 97.0f, 200.0f, 0.0f, 0}, 88200);
                design.units[0].points[0] = {0, 100};
                design.units[0].points[1] = {300, 100};
                design.units[0].points[2] = {0, 0};
                design.units[0].point_count = 3;
                // The end cutoff mirrors the start across the range (20 → 20000, 1000 → 19020,
                // 20000 → 20 Hz), swept over 250 ms at full resonance.
                design.units[0].filter = {mode, cutoff, 20000.0f - cutoff + 20.0f, 250, 100};
                const std::vector<float> x = RenderFloats(design, rate);
                SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << mode << ", " << cutoff);
                bool finite = true;
                // Besides being finite, every sample must lie within -1..1.
                for (float v : x)
                    finite = finite && std::isfinite(v) && v >= -1.0f && v <= 1.0f;
                EXPECT_TRUE(finite);
                // Windows start at 300 ms, where the input ends, and are 200 ms long: at 8000 Hz,
                // stop is frame 2400 and each window is 1600 frames.
                const size_t stop = static_cast<size_t>(rate) * 3 / 10, window = rate / 5;
                std::vector<float> peaks;
                for (size_t start = stop; start + window <= x.size(); start += window) {
                    float peak = 0.0f;
                    for (size_t i = start; i < start + window; ++i)
                        peak = std::max(peak, std::fabs(x[i]));
                    peaks.push_back(peak);
                }
                // Seven windows need at least 300 + 7 × 200 = 1700 ms of frames at any rate.
                ASSERT_GE(peaks.size(), 7u);
                EXPECT_GT(peaks[0], 0.0f);
                for (size_t i = 1; i < peaks.size(); ++i)
                    EXPECT_LE(peaks[i], peaks[i - 1]) << "window " << i;
                // Besides never rising, the tail must drop below half of the first window's peak
                // by the last window.
                EXPECT_LT(peaks.back(), peaks[0] / 2);
            }
        }
    }
}

TEST(NoiseEffects, CrushBitsGiveAtMostTwoToTheBitsLevels) {
    for (int32_t bits : {1, 3, 5}) {
        // Volume 200% at 330 Hz with hold rate 0. Crush bits 1, 3 and 5 must give exactly 2, 8 and
        // 32 distinct output values.
        NoiseDesign design = OneUnit({NOISE_WAVE_SINE, 330.0f, 200.0f, 0.0f, 0});
        design.units[0].crush = {bits, 0};
        std::vector<uint8_t> out;
        ASSERT_TRUE(NoiseBuilder_Build(&out, &design, 1, 44100, 16));
        std::set<int16_t> levels;
        // Samples are little-endian signed 16-bit, low byte first.
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            levels.insert(static_cast<int16_t>(out[i] | (out[i + 1] << 8)));
        EXPECT_LE(levels.size(), size_t{1} << bits) << bits;
        EXPECT_GE(levels.size(), size_t{1} << bits) << bits; // a full-scale sine reaches them all
    }
}

// A hold at 100 Hz keeps each value 10 ms, at 44100 Hz (441 frames) as at 48000 Hz (480).
TEST(NoiseEffects, CrushRateHoldsInTime) {
    for (int32_t rate : {44100, 48000}) {
        NoiseDesign design = WhiteNoise();
        // Crush bits 0 with a 100 Hz hold.
        design.units[0].crush = {0, 100};
        const std::vector<float> x = RenderFloats(design, rate);
        std::vector<size_t> changes;
        for (size_t i = 1; i < x.size(); ++i)
            if (x[i] != x[i - 1]) changes.push_back(i);
        // 99 changes, each at a multiple of rate / 100: 441, 882, … at 44100 Hz and 480, 960, … at
        // 48000 Hz.
        ASSERT_EQ(changes.size(), 99u) << rate;
        for (size_t i = 0; i < changes.size(); ++i)
            EXPECT_EQ(changes[i], (i + 1) * static_cast<size_t>(rate / 100)) << rate;
    }
}

TEST(NoiseEffects, PitchJumpOfAnOctaveDoublesTheZeroCrossings) {
    NoiseDesign design = OneUnit({NOISE_WAVE_SINE, 400.0f, 100.0f, 0.0f, 0});
    design.pitch_jump_count = 1;
    // An octave up (120 tenths) at 250 ms, which is frame 11025 at 44100 Hz, exactly where the
    // second counting window starts.
    design.pitch_jumps[0] = {250, 120};
    const std::vector<float> x = RenderFloats(design, 44100);
    auto crossings = [&](size_t first, size_t last) {
        // Counts sign changes between neighbouring frames; a frame at exactly 0 counts as
        // positive.
        int32_t count = 0;
        for (size_t i = first + 1; i < last; ++i)
            count += (x[i - 1] < 0.0f) != (x[i] < 0.0f);
        return count;
    };
    const int32_t before = crossings(0, 11025), after = crossings(11025, 22050);
    EXPECT_NEAR(after, 2 * before, 2) << before << " " << after;
    // 400 Hz over 11025 frames is 100 cycles, or 200 crossings. After the jump, 800 Hz gives 400,
    // within 2 either way.
    EXPECT_NEAR(before, 200, 2);
}

TEST(NoiseEffects, RepeatStartsEveryUnitAgain) {
    NoiseDesign design = EffectDesign(kEffectCases[0], 44100);
    // The busy design gets a 100 ms repeat, a jump at 30 ms and a crush hold on unit 2, so each
    // restart must also bring back the jump and the held values.
    design.repeat_ms = 100;
    design.pitch_jump_count = 1;
    design.pitch_jumps[0] = {30, 70};
    design.units[2].crush = {0, 5000};
    std::vector<uint8_t> out;
    ASSERT_TRUE(NoiseBuilder_Build(&out, &design, 2, 44100, 16));
    // 100 ms at 44100 Hz is 4410 frames at 4 bytes each in stereo 16-bit, so each period is 17640
    // bytes.
    const size_t period = 4410 * 4;
    ASSERT_GE(out.size(), 3 * period);
    EXPECT_TRUE(std::memcmp(out.data(), out.data() + period, period) == 0);
    EXPECT_TRUE(std::memcmp(out.data(), out.data() + 2 * period, period) == 0);
    // The first period must not be all zeros, since identical silent periods would prove nothing.
    EXPECT_NE(std::vector<uint8_t>(out.begin(), out.begin() + period),
              std::vector<uint8_t>(period, 0));
}

// A fixed 1 ms delay at full mix puts comb notches at 500, 1500, 2500 Hz and peaks at 1000,
// 2000 Hz.
TEST(NoiseEffects, FlangerNotchesWhereTheDelayPutsThem) {
    NoiseDesign design = WhiteNoise();
    // The delay is fixed at 1 ms (start equals end), with no feedback and full mix.
    design.flanger = {1.0f, 1.0f, 0, 100};
    // With 10 Hz bins, the ±5 Hz bands below hold one bin each; e.g. [495, 505) holds only the 500
    // Hz bin. 44100 frames give 10 segments.
    constexpr size_t kSize = 4410; // 10 Hz bins
    const std::vector<double> power = PowerSpectrum(RenderFloats(design, 44100), 0, 44100, kSize);
    for (double notch : {500.0, 1500.0, 2500.0}) {
        const double peak = notch + 500.0;
        EXPECT_LE(Decibels(BandPower(power, 44100, kSize, notch - 5, notch + 5) /
                           BandPower(power, 44100, kSize, peak - 5, peak + 5)),
                  -20.0)
            << notch;
    }
}

// ---------------------------------------------------------------------------------------------
// Files: the .qvnoise versions and JSON versions, and the round trips between them.

namespace {

std::vector<uint8_t> FileBytes(const NoiseDesign& design) {
    return testfiles::DesignFileBytes(design);
}

bool ReadBytes(const std::vector<uint8_t>& bytes, NoiseDesign* design, bool* newer) {
    return testfiles::ReadDesignFileBytes(bytes, design, newer);
}

// The version is the little-endian 32-bit word at byte 8; files shorter than 12 bytes give 0.
uint32_t VersionOf(const std::vector<uint8_t>& bytes) {
    return bytes.size() < 12 ? 0
                             : static_cast<uint32_t>(bytes[8] | (bytes[9] << 8) |
                                                     (bytes[10] << 16) | (bytes[11] << 24));
}

struct FileCase {
    const char* name;
    void (*apply)(NoiseDesign* design);
    // Whether the writer must choose the effects version for this case.
    bool effects;
};

const FileCase kFileCases[] = {
    {.name = "no effect", .apply = [](NoiseDesign*) {}, .effects = false},
    {.name = "an effect on a disabled unit only",
     .apply =
         [](NoiseDesign* d) {
             // Unit 3 is disabled, so the design is expected to count as having no effects and to
             // be written in the old version.
             d->units[3].enabled = 0;
             d->units[3].drive_pct = 50;
         },
     .effects = false},
    {.name = "unit effects",
     .apply =
         [](NoiseDesign* d) {
             d->units[1].filter = {NOISE_FILTER_BANDPASS, 1234.5f, 80.0f, 700, 90};
             d->units[2].crush = {7, 0};
         },
     .effects = true},
    {.name = "design effects",
     .apply =
         [](NoiseDesign* d) {
             d->pitch_jump_count = 2;
             d->pitch_jumps[0] = {100, -125};
             d->pitch_jumps[1] = {50, 7};
             d->repeat_ms = 250;
         },
     .effects = true},
    {.name = "every stage", .apply = kEffectCases[7].apply, .effects = true},
};

} // namespace

// A design with no effect in a stored unit is written as before (version 20051028 and JSON
// version 1); one with effects as version 20261217 and JSON version 2 with every effect field.
// .qvnoise -> JSON -> .qvnoise gives the same bytes, and the effects come back as written.
TEST(NoiseEffectsFiles, VersionsAndRoundTrips) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        // Filters are cleared, so only the case's apply adds effects. Clamping before writing
        // makes the read-back comparable with design.
        NoiseDesign design = EffectDesign(kEffectCases[0], 30000);
        for (NoiseUnit& unit : design.units)
            unit.filter = NoiseFilter{};
        c.apply(&design);
        NoiseDesign_Clamp(&design);
        const std::vector<uint8_t> bytes = FileBytes(design);
        EXPECT_EQ(VersionOf(bytes), c.effects ? kNoiseFileEffectsVersion : kNoiseFileVersion);
        NoiseDesign read;
        bool newer = false;
        ASSERT_TRUE(ReadBytes(bytes, &read, &newer));
        EXPECT_TRUE(NoiseDesign_DesignEffectsEqual(read, design));
        // Only enabled units come back from the file, packed in order, so stored steps through
        // read.units alongside design's enabled units.
        size_t stored = 0;
        for (const NoiseUnit& unit : design.units) {
            if (!unit.enabled) continue;
            ASSERT_LT(stored, read.units.size());
            EXPECT_TRUE(NoiseUnit_EffectsEqual(read.units[stored++], unit));
        }
        std::string json;
        ASSERT_TRUE(DesignJson_Write(read, &json));
        EXPECT_NE(json.find(c.effects ? "\"version\": 2" : "\"version\": 1"), std::string::npos);
        for (const char* field :
             {"\"filter\"", "\"cutoff_end_hz\"", "\"sweep_ms\"", "\"resonance_pct\"",
              "\"drive_pct\"", "\"crush\"", "\"rate_hz\"", "\"pitch_jumps\"", "\"repeat_ms\"",
              "\"flanger\"", "\"delay_end_ms\"", "\"feedback_pct\"", "\"mix_pct\""})
            EXPECT_EQ(json.find(field) != std::string::npos, c.effects) << field;
        NoiseDesign from_json;
        FileError error;
        ASSERT_TRUE(DesignJson_Read(json.data(), json.size(), &from_json, &error))
            << FileError_Text(error);
        // Converting the JSON back to a file gives the same bytes, and writing that design's JSON
        // again gives the same text.
        EXPECT_EQ(FirstDifference(FileBytes(from_json), bytes), -1);
        std::string again;
        ASSERT_TRUE(DesignJson_Write(from_json, &again));
        EXPECT_EQ(again, json);
        // Loaded into the editor's design, the effects stay.
        NoiseDesign editor;
        ASSERT_TRUE(DesignFile_ReadBytesIntoEditor(bytes.data(), bytes.size(), &editor, &error));
        EXPECT_TRUE(NoiseDesign_DesignEffectsEqual(editor, design));
        // The editor's first unit is compared with the first stored unit.
        EXPECT_TRUE(NoiseUnit_EffectsEqual(editor.units[0], read.units[0]));
    }
}

TEST(NoiseEffectsFiles, JsonEffectFieldsAreChecked) {
    NoiseDesign design = EffectDesign(kEffectCases[7], 1000);
    std::string good;
    ASSERT_TRUE(DesignJson_Write(design, &good));
    // Replaces the first occurrence in a copy of good. A missing pattern is a test failure and
    // returns the text unchanged.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // Each text changes one thing in valid JSON: an unknown filter mode, a missing field, effect
    // fields under version 1, a fraction where a whole number belongs, a third pitch jump, or a
    // newer version.
    const struct {
        std::string text, error;
    } cases[] = {
        {replace("\"mode\": \"lowpass\"", "\"mode\": \"notch\""),
         "units[0].filter.mode: unknown filter mode 'notch' (off, lowpass, highpass or bandpass)"},
        {replace("\"drive_pct\": 0,", ""), "units[0]: missing field \"drive_pct\""},
        {replace("\"version\": 2", "\"version\": 1"), "pitch_jumps: unknown field"},
        {replace("\"repeat_ms\": 170", "\"repeat_ms\": 1.5"), "repeat_ms: expected a whole number"},
        {replace("\"pitch_jumps\": [", "\"pitch_jumps\": [{\"time_ms\": 1, \"semitones\": 2},"),
         "pitch_jumps: more than 2 pitch jumps"},
        {replace("\"version\": 2", "\"version\": 3"),
         "version: written by a newer version (3; this one reads 2)"},
    };
    for (const auto& c : cases) {
        NoiseDesign read;
        FileError error;
        EXPECT_FALSE(DesignJson_Read(c.text.data(), c.text.size(), &read, &error));
        const std::string text = FileError_Text(error);
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
        EXPECT_TRUE(read.units.empty());
    }
}

// The new records are refused where they do not belong, and a file cut short anywhere is a
// plain failure.
TEST(NoiseEffectsFiles, RefusalsAndTruncation) {
    NoiseDesign design = EffectDesign(kEffectCases[7], 1000);
    NoiseDesign_Clamp(&design);
    const std::vector<uint8_t> bytes = FileBytes(design);
    NoiseDesign read;
    bool newer = false;
    // Every proper prefix, from zero bytes to one byte short, must fail and leave no units.
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(
            ReadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size), &read, &newer))
            << size;
        EXPECT_TRUE(read.units.empty());
    }
    struct Case {
        const char* name;
        uint32_t version;
        int32_t jump_count;
    } cases[] = {
        {.name = "a newer version", .version = kNoiseFileEffectsVersion + 1, .jump_count = 2},
        {.name = "version between the two", .version = kNoiseFileVersion + 1, .jump_count = 2},
        {.name = "effect flag in the old version", .version = kNoiseFileVersion, .jump_count = 2},
        {.name = "three pitch jumps", .version = kNoiseFileEffectsVersion, .jump_count = 3}};
    for (const Case& c : cases) {
        // Writes the version little-endian at byte 8, where VersionOf reads it.
        std::vector<uint8_t> changed = bytes;
        for (int i = 0; i < 4; ++i)
            changed[8 + i] = static_cast<uint8_t>(c.version >> (8 * i));
        if (c.jump_count != 2) {
            // The design record starts with the jump count; without design effects it is six
            // zero bytes at the end.
            NoiseDesign plain;
            ASSERT_TRUE(NoiseDesign_Copy(&plain, &design));
            plain.pitch_jump_count = 0;
            plain.repeat_ms = 0;
            plain.flanger = NoiseFlanger{};
            // Both files hold the same bytes before the design record, so it starts at the same
            // offset in each; only the count byte, 2 here, is raised to 3.
            const size_t record = FileBytes(plain).size() - 6;
            ASSERT_EQ(changed[record], 2);
            changed[record] = 3;
        }
        EXPECT_FALSE(ReadBytes(changed, &read, &newer)) << c.name;
        // All four refusals must also set newer.
        EXPECT_TRUE(newer) << c.name;
    }
}

// Values out of range (NaN too, as a hand-edited file can carry) are clamped as the other
// fields are; fresh records are off and stay as they are.
TEST(NoiseEffectsModel, ClampBringsEveryFieldIntoRange) {
    NoiseDesign design = OneUnit({NOISE_WAVE_SINE, 440.0f, 50.0f, 0.0f, 0});
    // A fresh copy, clamped with no effects set, must not count as using effects.
    NoiseDesign fresh;
    ASSERT_TRUE(NoiseDesign_Copy(&fresh, &design));
    NoiseDesign_Clamp(&fresh);
    EXPECT_FALSE(NoiseDesign_UsesEffects(fresh));
    // The unit reference is used to read the fields back after the clamp.
    NoiseUnit& unit = design.units[0];
    unit.filter = {7, std::nanf(""), 90000.0f, -5, 300};
    unit.drive_pct = 101;
    unit.crush = {40, 5};
    design.pitch_jump_count = 5;
    design.pitch_jumps[0] = {-3, 900};
    design.pitch_jumps[1] = {20000, -900};
    design.repeat_ms = 3;
    design.flanger = {50.0f, std::nanf(""), 200, -4};
    NoiseDesign_Clamp(&design);
    // NaN goes to the low end (cutoff 20 Hz, flanger end delay 0.1 ms), and mode 7 turns the
    // filter off. Large values stop at their maxima: 20000 Hz, 100% resonance and drive, 15 bits,
    // 2 jumps, ±480 tenths, 10000 ms, 20 ms delay, 95% feedback. Small ones rise to their minima:
    // sweep 0, hold rate 100 Hz, repeat 10 ms, mix 0.
    EXPECT_EQ(unit.filter.mode, NOISE_FILTER_OFF);
    EXPECT_EQ(unit.filter.cutoff_hz, 20.0f);
    EXPECT_EQ(unit.filter.cutoff_end_hz, 20000.0f);
    EXPECT_EQ(unit.filter.sweep_ms, 0);
    EXPECT_EQ(unit.filter.resonance_pct, 100);
    EXPECT_EQ(unit.drive_pct, 100);
    EXPECT_EQ(unit.crush.bits, 15);
    EXPECT_EQ(unit.crush.rate_hz, 100);
    EXPECT_EQ(design.pitch_jump_count, 2);
    EXPECT_EQ(design.pitch_jumps[0].time_ms, 0);
    EXPECT_EQ(design.pitch_jumps[0].semitones_tenths, 480);
    EXPECT_EQ(design.pitch_jumps[1].time_ms, 10000);
    EXPECT_EQ(design.pitch_jumps[1].semitones_tenths, -480);
    EXPECT_EQ(design.repeat_ms, 10);
    EXPECT_EQ(design.flanger.delay_ms, 20.0f);
    EXPECT_EQ(design.flanger.delay_end_ms, 0.1f);
    EXPECT_EQ(design.flanger.feedback_pct, 95);
    EXPECT_EQ(design.flanger.mix_pct, 0);
    // Copies and comparisons cover the new fields.
    NoiseDesign copy;
    ASSERT_TRUE(NoiseDesign_Copy(&copy, &design));
    EXPECT_TRUE(NoiseDesign_DesignEffectsEqual(copy, design));
    EXPECT_TRUE(NoiseUnit_EffectsEqual(copy.units[0], design.units[0]));
    // Changing a single effect field must make the units compare unequal.
    copy.units[0].crush.bits = 3;
    EXPECT_FALSE(NoiseUnit_EffectsEqual(copy.units[0], design.units[0]));
    // Release also clears the design-level effects.
    NoiseDesign_Release(&copy);
    EXPECT_FALSE(NoiseDesign_HasDesignEffects(copy));
}
