// Randomize and Mutate: the generator against its reference, determinism under a seed, the
// ranges of random designs (down to the built sound ending in silence), and mutations that
// stay small and keep what they must.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/design/design_history.h"
#include "engine/design/design_random.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "tests/support/test_files.h"

namespace {

// The file of seed 7's design (murmelnoise-cli random --seed 7 writes the same bytes).
// The file keeps each drawn tenth exactly; a writer that truncated wrote five of them one
// tenth low (885, 766, 282, 61 and 865 where 886, 767, 283, 62 and 866 were drawn).
// Effects are drawn after the units; seed 7 draws none of them, and its design is as it was.
constexpr const char* kSeed7Hex =
    "51 56 4E 4F 49 53 45 2D 54 F4 31 01 F8 C0 01 02 1C 03 1B 61 8B 01 46 EC 02 00 11 04 01 BB "
    "EF 16 F6 06 00 34 03 29 3E F9 01 3B EB 01 00 03 00 FF 05 B5 04 00 04 00 9B 02 3E E2 06";

NoiseDesign Randomized(uint64_t seed) {
    DesignRandom random;
    DesignRandom_Seed(&random, seed);
    NoiseDesign design;
    EXPECT_TRUE(DesignRandom_Randomize(&random, &design));
    return design;
}

std::vector<uint8_t> FileBytes(const NoiseDesign& design) {
    testfiles::TempDir dir;
    NoiseDesign copy = design;
    EXPECT_TRUE(NoiseFile_Save(dir.File("d.qvnoise").c_str(), &copy));
    return testfiles::ReadFile(dir.File("d.qvnoise"));
}

int64_t EnvelopeSamples(const NoiseUnit& unit) {
    int64_t samples = 0;
    for (int32_t p = 0; p < unit.point_count; ++p)
        samples += 44100LL * unit.points[p].time_ms / 1000;
    return samples;
}

class DesignRandomTest : public ::testing::Test {
  protected:
};

TEST_F(DesignRandomTest, GeneratorIsSplitMix64) {
    // The published first outputs of splitmix64 from seed 0.
    DesignRandom random;
    DesignRandom_Seed(&random, 0);
    EXPECT_EQ(DesignRandom_Next(&random), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(DesignRandom_Next(&random), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(DesignRandom_Next(&random), 0x06C45D188009454FULL);
    for (int i = 0; i < 1000; ++i) {
        const int32_t value = DesignRandom_Int(&random, -3, 4);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, 4);
    }
    EXPECT_EQ(DesignRandom_Int(&random, 7, 7), 7);
    EXPECT_EQ(DesignRandom_Int(&random, 7, 2), 7);
}

TEST_F(DesignRandomTest, TheSameSeedGivesTheSameDesignAndMutation) {
    std::set<std::vector<uint8_t>> distinct;
    for (uint64_t seed : {0ULL, 1ULL, 42ULL, 0xFFFFFFFFFFFFFFFFULL}) {
        NoiseDesign a = Randomized(seed);
        NoiseDesign b = Randomized(seed);
        EXPECT_TRUE(NoiseDesign_Equal(&a, &b)) << seed;
        distinct.insert(FileBytes(a));
        DesignRandom ra, rb;
        DesignRandom_Seed(&ra, seed + 1);
        DesignRandom_Seed(&rb, seed + 1);
        DesignRandom_Mutate(&ra, &a);
        DesignRandom_Mutate(&rb, &b);
        EXPECT_TRUE(NoiseDesign_Equal(&a, &b)) << seed;
    }
    EXPECT_EQ(distinct.size(), 4u);
    // Pinned: seed 7 drew this design when Randomize was written. A change here changes the
    // design that every seed gives (scripts keep seeds), so it must be deliberate.
    EXPECT_EQ(testfiles::ToHex(FileBytes(Randomized(7))), kSeed7Hex);
}

// Effect stages: most random designs keep most of them off, every stage comes up now and then,
// and a mutation moves only the stages that are on.
TEST_F(DesignRandomTest, EffectsAreRareAndMutateMovesOnlyThoseOn) {
    int32_t units = 0, filters = 0, drives = 0, crushes = 0, designs = 0, jumps = 0, repeats = 0,
            flangers = 0, plain = 0, few = 0;
    for (uint64_t seed = 0; seed < 2000; ++seed) {
        NoiseDesign design = Randomized(seed);
        ++designs;
        plain += NoiseDesign_UsesEffects(design) ? 0 : 1;
        jumps += design.pitch_jump_count > 0;
        repeats += design.repeat_ms > 0;
        flangers += design.flanger.delay_ms > 0.0f;
        int32_t on = (design.pitch_jump_count > 0) + (design.repeat_ms > 0) +
                     (design.flanger.delay_ms > 0.0f);
        for (const NoiseUnit& unit : design.units) {
            if (!unit.enabled) continue;
            ++units;
            filters += unit.filter.mode != NOISE_FILTER_OFF;
            drives += unit.drive_pct > 0;
            crushes += unit.crush.bits > 0 || unit.crush.rate_hz > 0;
            on += (unit.filter.mode != NOISE_FILTER_OFF) + (unit.drive_pct > 0) +
                  (unit.crush.bits > 0 || unit.crush.rate_hz > 0);
        }
        few += on <= 2;
        NoiseDesign mutated = design;
        DesignRandom random;
        DesignRandom_Seed(&random, seed + 99);
        DesignRandom_Mutate(&random, &mutated);
        EXPECT_EQ(mutated.pitch_jump_count, design.pitch_jump_count);
        EXPECT_EQ(mutated.repeat_ms > 0, design.repeat_ms > 0);
        EXPECT_EQ(mutated.flanger.delay_ms > 0.0f, design.flanger.delay_ms > 0.0f);
        for (size_t u = 0; u < design.units.size(); ++u) {
            const NoiseUnit& a = design.units[u];
            const NoiseUnit& b = mutated.units[u];
            EXPECT_EQ(b.filter.mode, a.filter.mode);
            EXPECT_EQ(b.drive_pct > 0, a.drive_pct > 0);
            EXPECT_EQ(b.crush.bits, a.crush.bits);
            EXPECT_EQ(b.crush.rate_hz > 0, a.crush.rate_hz > 0);
            if (a.filter.mode == NOISE_FILTER_OFF) {
                EXPECT_EQ(b.filter.cutoff_hz, a.filter.cutoff_hz);
                EXPECT_EQ(b.filter.sweep_ms, a.filter.sweep_ms);
            }
        }
        if (!NoiseDesign_HasDesignEffects(design)) {
            EXPECT_FALSE(NoiseDesign_HasDesignEffects(mutated));
        }
    }
    EXPECT_GT(plain, designs * 2 / 5) << "many designs use no effect";
    EXPECT_GT(few, designs * 9 / 10) << "nearly all use two stages at most";
    EXPECT_LT(filters, units / 3);
    for (int32_t count : {filters, drives, crushes, jumps, repeats, flangers})
        EXPECT_GT(count, 0) << "every stage comes up";
}

TEST_F(DesignRandomTest, RandomDesignsStayInTheirRangesAndEndInSilence) {
    std::set<int32_t> unit_counts, main_types;
    for (uint64_t seed = 0; seed < 3000; ++seed) {
        SCOPED_TRACE(seed);
        NoiseDesign design = Randomized(seed);
        ASSERT_EQ(design.unit_count, 4);
        ASSERT_GE(design.sample_count, 44100 * 50 / 1000);
        ASSERT_LE(design.sample_count, 44100 * 2);
        // Clamping changes nothing: every value is already in range.
        NoiseDesign clamped = design;
        NoiseDesign_Clamp(&clamped);
        ASSERT_TRUE(NoiseDesign_Equal(&design, &clamped));
        int32_t enabled = 0;
        for (int32_t u = 0; u < 4; ++u) {
            const NoiseUnit& unit = design.units[u];
            if (unit.enabled == 0) continue;
            ASSERT_EQ(enabled, u) << "enabled units come first";
            ++enabled;
            ASSERT_EQ(unit.point_count, 3);
            EXPECT_EQ(unit.points[2].volume_pct, 0);
            EXPECT_LE(EnvelopeSamples(unit), design.sample_count);
            EXPECT_GT(unit.points[0].volume_pct, 0);
            const NoiseOscillator& main = unit.main_osc;
            main_types.insert(main.type);
            EXPECT_GE(main.volume_pct, 40.0f);
            // Tones in a range that suits each shape; noise up to its full band.
            switch (main.type) {
            case NOISE_WAVE_RANDOM:
                EXPECT_GE(main.frequency_hz, 300.0f);
                EXPECT_LE(main.frequency_hz, 44100.0f);
                break;
            case NOISE_WAVE_SINE:
                EXPECT_GE(main.frequency_hz, 60.0f);
                EXPECT_LE(main.frequency_hz, 2500.0f);
                break;
            case NOISE_WAVE_SAW:
            case NOISE_WAVE_SAW2:
            case NOISE_WAVE_RECT:
            case NOISE_WAVE_RECT2:
                EXPECT_GE(main.frequency_hz, 40.0f);
                EXPECT_LE(main.frequency_hz, 2000.0f);
                break;
            default:
                ADD_FAILURE() << "main oscillator of type " << main.type;
            }
            EXPECT_LE(unit.freq_osc.frequency_hz, 50.0f) << "a modulation, not a tone";
            EXPECT_LE(unit.volume_osc.frequency_hz, 60.0f) << "a tremolo, not a tone";
        }
        ASSERT_GE(enabled, 1);
        ASSERT_LE(enabled, 4);
        unit_counts.insert(enabled);
        // The built sound ends in silence (checked on a sample of the seeds: builds cost).
        if (seed % 100 == 0) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(NoiseBuilder_Build(&bytes, &design, 1, 11025, 16));
            ASSERT_GE(bytes.size(), 2u);
            const int16_t last =
                static_cast<int16_t>(bytes[bytes.size() - 2] | (bytes[bytes.size() - 1] << 8));
            EXPECT_EQ(last, 0);
        }
    }
    EXPECT_EQ(unit_counts.size(), 4u) << "one to four units all come up";
    EXPECT_EQ(main_types.size(), 6u) << "every sounding wave shape comes up";
}

TEST_F(DesignRandomTest, MutateMakesSmallChangesAndKeepsShapesAndSilence) {
    int changed = 0;
    for (uint64_t seed = 0; seed < 500; ++seed) {
        SCOPED_TRACE(seed);
        NoiseDesign before = Randomized(seed);
        // A disabled unit with numbers far out of range: Mutate leaves it exactly alone.
        before.units[3].enabled = 0;
        before.units[3].pan = 999;
        before.units[3].main_osc = {NOISE_WAVE_SAW, -5.0f, 900.0f, 0.0f, 1};
        NoiseDesign after = before;
        DesignRandom random;
        DesignRandom_Seed(&random, seed * 7919);
        DesignRandom_Mutate(&random, &after);
        if (!NoiseDesign_Equal(&before, &after)) ++changed;
        EXPECT_GE(after.sample_count, before.sample_count * 90 / 100 - 1);
        EXPECT_LE(after.sample_count, before.sample_count * 110 / 100 + 1);
        for (int32_t u = 0; u < 4; ++u) {
            const NoiseUnit& b = before.units[u];
            const NoiseUnit& a = after.units[u];
            EXPECT_EQ(a.enabled, b.enabled);
            if (b.enabled == 0) {
                NoiseDesign lone_b, lone_a;
                lone_b.units = {b};
                lone_a.units = {a};
                EXPECT_TRUE(NoiseDesign_Equal(&lone_b, &lone_a)) << "disabled unit changed";
                continue;
            }
            EXPECT_LE(EnvelopeSamples(a), after.sample_count) << "still ends in silence";
            for (int32_t p = 0; p < 3; ++p) {
                if (b.points[p].volume_pct == 0) {
                    EXPECT_EQ(a.points[p].volume_pct, 0);
                }
                EXPECT_LE(std::abs(a.points[p].volume_pct - b.points[p].volume_pct), 10);
            }
            EXPECT_LE(std::abs(a.pan - b.pan), 10);
            const NoiseOscillator* bo[3] = {&b.main_osc, &b.freq_osc, &b.volume_osc};
            const NoiseOscillator* ao[3] = {&a.main_osc, &a.freq_osc, &a.volume_osc};
            for (int o = 0; o < 3; ++o) {
                EXPECT_EQ(ao[o]->type, bo[o]->type);
                EXPECT_EQ(ao[o]->reverse, bo[o]->reverse);
                if (bo[o]->type == NOISE_WAVE_NONE) continue;
                // Within 8 % and a rounding tenth.
                EXPECT_LE(std::abs(ao[o]->frequency_hz - bo[o]->frequency_hz),
                          bo[o]->frequency_hz * 0.08f + 0.11f);
                EXPECT_LE(std::abs(ao[o]->volume_pct - bo[o]->volume_pct),
                          bo[o]->volume_pct * 0.10f + 0.11f);
                EXPECT_LE(std::abs(ao[o]->offset_pct - bo[o]->offset_pct), 5.01f);
            }
        }
    }
    EXPECT_GE(changed, 495) << "a mutation nearly always changes something";
}

} // namespace
