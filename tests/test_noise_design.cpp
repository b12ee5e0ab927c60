// Noise design model: allocation, defaults, copies and the clamp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/design/noise_design.h"

namespace {

// Compares all five fields with plain ==, floats included, so results must match exactly; a NaN
// left in any float field makes it false, which is how the clamp table checks that NaN inputs come
// out as numbers.
bool SameOscillator(const NoiseOscillator& a, const NoiseOscillator& b) {
    return a.type == b.type && a.frequency_hz == b.frequency_hz && a.volume_pct == b.volume_pct &&
           a.offset_pct == b.offset_pct && a.reverse == b.reverse;
}

} // namespace

// Allocate(design, 4, 3) gives four units of three points each, with all three marked in use
// through point_count; sample_count starts at 0, and every unit is disabled with value-initialised
// oscillators.
TEST(NoiseDesign, AllocateGivesZeroFilledUnitsWithPointsInUse) {
    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    EXPECT_EQ(design.unit_count, 4);
    EXPECT_EQ(design.sample_count, 0);
    for (const NoiseUnit& unit : design.units) {
        EXPECT_EQ(unit.enabled, 0);
        EXPECT_EQ(unit.point_count, 3);
        ASSERT_EQ(unit.points.size(), 3u);
        // The bitwise OR below is zero only when both fields are zero.
        for (const EnvelopePoint& p : unit.points)
            EXPECT_EQ(p.time_ms | p.volume_pct, 0);
        EXPECT_TRUE(SameOscillator(unit.main_osc, NoiseOscillator{}));
    }
    NoiseDesign_Release(&design);
    // Release empties the unit vector and zeroes unit_count, so the design can be released again
    // or reallocated.
    EXPECT_EQ(design.unit_count, 0);
    EXPECT_TRUE(design.units.empty());
    NoiseDesign_Release(&design); // releasing an empty design is harmless
    // A negative unit count is refused; the design was released just before, so the empty vector
    // shows a failed allocation adds nothing.
    EXPECT_FALSE(NoiseDesign_Allocate(&design, -1, 3));
    EXPECT_TRUE(design.units.empty());
}

TEST(NoiseDesign, EditorDefaults) {
    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    EXPECT_EQ(design.sample_count, 44100);
    for (int i = 0; i < 4; ++i) {
        const NoiseUnit& unit = design.units[i];
        // The defaults switch on only the first of the four units.
        EXPECT_EQ(unit.enabled, i == 0 ? 1 : 0);
        EXPECT_EQ(unit.pan, 0);
        // The default envelope falls from 100% at 0 ms to 0% at 1000 ms; the third point is
        // zeroed.
        EXPECT_EQ(unit.points[0].time_ms, 0);
        EXPECT_EQ(unit.points[0].volume_pct, 100);
        EXPECT_EQ(unit.points[1].time_ms, 1000);
        EXPECT_EQ(unit.points[1].volume_pct, 0);
        EXPECT_EQ(unit.points[2].time_ms, 0);
        EXPECT_EQ(unit.points[2].volume_pct, 0);
        EXPECT_TRUE(SameOscillator(unit.main_osc, {NOISE_WAVE_SINE, 440.0f, 50.0f, 0.0f, 0}));
        EXPECT_TRUE(SameOscillator(unit.freq_osc, {NOISE_WAVE_NONE, 1.0f, 0.0f, 0.0f, 0}));
        EXPECT_TRUE(SameOscillator(unit.volume_osc, {NOISE_WAVE_NONE, 1.0f, 100.0f, 0.0f, 0}));
    }
    // Starts from other values (mono, 11025 Hz, 8 bits), so each of the three checks proves
    // SetDefaults wrote that field.
    BuildQuality quality{1, 11025, 8};
    BuildQuality_SetDefaults(&quality);
    EXPECT_EQ(quality.channels, 2);
    EXPECT_EQ(quality.samples_per_second, 44100);
    EXPECT_EQ(quality.bits_per_sample, 16);
}

TEST(NoiseDesign, CopyIsDeepAndKeepsExactlyThePointsInUse) {
    NoiseDesign source;
    ASSERT_TRUE(NoiseDesign_Allocate(&source, 2, 3));
    NoiseDesign_SetDefaults(&source);
    // Unit 1 keeps three allocated points but uses none, so the copy must size each unit's points
    // by point_count, not by the source vector.
    source.units[1].point_count = 0;
    source.units[1].pan = -40;
    NoiseDesign copy;
    ASSERT_TRUE(NoiseDesign_Copy(&copy, &source));
    EXPECT_EQ(copy.sample_count, 44100);
    EXPECT_EQ(copy.unit_count, 2);
    EXPECT_EQ(copy.units[0].points.size(), 3u);
    EXPECT_EQ(copy.units[1].point_count, 0);
    EXPECT_TRUE(copy.units[1].points.empty());
    EXPECT_EQ(copy.units[1].pan, -40);
    // Writing through the copy must not reach the source, which would no longer read 100 if the
    // point storage were shared.
    copy.units[0].points[0].volume_pct = 7;
    EXPECT_EQ(source.units[0].points[0].volume_pct, 100);

    NoiseDesign empty, copy_of_empty;
    ASSERT_TRUE(NoiseDesign_Copy(&copy_of_empty, &empty));
    EXPECT_TRUE(copy_of_empty.units.empty());
}

TEST(NoiseDesign, CopyIntoLeavesUnusedPointsAlone) {
    NoiseDesign from, to;
    ASSERT_TRUE(NoiseDesign_Allocate(&from, 1, 2));
    ASSERT_TRUE(NoiseDesign_Allocate(&to, 1, 3));
    from.units[0].points[0] = {5, 50};
    from.units[0].points[1] = {6, 60};
    from.units[0].enabled = 1;
    from.units[0].main_osc = {NOISE_WAVE_SAW, 10.0f, 20.0f, 30.0f, 1};
    // Point 2 lies past the source's two points; CopyInto sets point_count to 2 and leaves this
    // value, 99, where it was.
    to.units[0].points[2] = {9, 99};
    ASSERT_TRUE(NoiseUnit_CopyInto(&to.units[0], &from.units[0]));
    EXPECT_EQ(to.units[0].point_count, 2);
    EXPECT_EQ(to.units[0].points[1].volume_pct, 60);
    EXPECT_EQ(to.units[0].points[2].volume_pct, 99);
    EXPECT_TRUE(SameOscillator(to.units[0].main_osc, from.units[0].main_osc));
    // A destination too small for the source's points is refused, not overrun.
    NoiseDesign small;
    ASSERT_TRUE(NoiseDesign_Allocate(&small, 1, 1));
    EXPECT_FALSE(NoiseUnit_CopyInto(&small.units[0], &from.units[0]));
}

// From the table: an out-of-range type (7 or -1) becomes 0, frequency is held to 0..44100 Hz,
// volume to 0..200% and offset to 0..100%, and NaN in any float field becomes 0.
TEST(NoiseDesign, ClampTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        NoiseOscillator in, out;
    } cases[] = {
        {{7, 1.0f, 1.0f, 1.0f, 0}, {0, 1.0f, 1.0f, 1.0f, 0}},
        {{-1, 1.0f, 1.0f, 1.0f, 0}, {0, 1.0f, 1.0f, 1.0f, 0}},
        {{6, -5.0f, 250.0f, 100.0f, 1}, {6, 0.0f, 200.0f, 100.0f, 1}},
        {{4, 44100.5f, -0.5f, 100.5f, 0}, {4, 44100.0f, 0.0f, 100.0f, 0}},
        {{1, 44100.0f, 200.0f, 0.0f, 0}, {1, 44100.0f, 200.0f, 0.0f, 0}},
        {{1, nan, nan, nan, 0}, {1, 0.0f, 0.0f, 0.0f, 0}},
    };
    for (const Case& c : cases) {
        NoiseOscillator osc = c.in;
        NoiseOscillator_Clamp(&osc);
        EXPECT_TRUE(SameOscillator(osc, c.out)) << c.in.type << " " << c.in.frequency_hz;
    }

    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Allocate(&design, 2, 3));
    // One above the limit of 441000 samples, so the clamp brings it down to 441000.
    design.sample_count = 441001;
    for (NoiseUnit& unit : design.units) {
        // Every value is out of range: times are held to 0..10000 ms, volumes to 0..100% and pan
        // to at most 100, so -3/101 become 0/100 and 10001/-1 become 10000/0.
        unit.points[0] = {-3, 101};
        unit.points[1] = {10001, -1};
        unit.points[2] = {10000, 100};
        unit.pan = 150;
        unit.main_osc = {9, -1.0f, 300.0f, -2.0f, 0};
    }
    design.units[0].enabled = 1;
    NoiseDesign_Clamp(&design);
    EXPECT_EQ(design.sample_count, 441000);
    const NoiseUnit& on = design.units[0];
    EXPECT_EQ(on.points[0].time_ms, 0);
    EXPECT_EQ(on.points[0].volume_pct, 100);
    EXPECT_EQ(on.points[1].time_ms, 10000);
    EXPECT_EQ(on.points[1].volume_pct, 0);
    EXPECT_EQ(on.points[2].time_ms, 10000);
    EXPECT_EQ(on.pan, 100);
    EXPECT_TRUE(SameOscillator(on.main_osc, {0, 0.0f, 200.0f, 0.0f, 0}));
    // A disabled unit is left exactly as it was.
    const NoiseUnit& off = design.units[1];
    EXPECT_EQ(off.points[0].time_ms, -3);
    EXPECT_EQ(off.pan, 150);
    EXPECT_EQ(off.main_osc.type, 9);

    // A count already at the limit is kept.
    design.sample_count = 441000;
    NoiseDesign_Clamp(&design);
    EXPECT_EQ(design.sample_count, 441000);
}
