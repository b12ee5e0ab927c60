// The editor's effect fields without the window: how the Effects group and the design's strip
// show the filter, drive, crush, pitch jumps, repeat and flanger and read them back, and that
// undo, Auto Build's clamp, Copy unit and the working copy carry them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/design/design_editor.h"
#include "engine/design/design_work_copy.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

// Opens an editor on a fresh design, then drains the pending updates so a later TakeUpdates
// reports only what the test's own steps raised. The ASSERT_TRUE inside this void helper returns
// from the helper only, so the calling test goes on even if Open fails.
void OpenFresh(DesignEditor* editor, bool auto_build = false) {
    ASSERT_TRUE(editor->Open("", 1, auto_build));
    editor->TakeUpdates();
}

// A design with every stage on, in values that need their digits.
NoiseDesign EffectsDesign() {
    NoiseDesign design;
    // EXPECT_TRUE is used rather than ASSERT_TRUE because a fatal gtest assertion can only sit in
    // a function that returns void, and this one returns the design.
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    // Only unit 1 gets the effect chain; the other units keep the defaults, so the tests below
    // show and read unit 1.
    NoiseUnit& unit = design.units[1];
    // The fields run in the order mode, cutoff, end cutoff, sweep, resonance, as the test below
    // reads them back: 12345.678 needs all of its digits to survive a round trip.
    unit.filter = {NOISE_FILTER_HIGHPASS, 12345.678f, 20.0f, 750, 85};
    unit.drive_pct = 40;
    unit.crush = {4, 11025};
    design.pitch_jump_count = 2;
    // Each jump is a time and a pitch in tenths of a semitone, so 70 is shown as 7.0 and -125 as
    // -12.5.
    design.pitch_jumps[0] = {80, 70};
    design.pitch_jumps[1] = {160, -125};
    design.repeat_ms = 250;
    // Delay, end delay, feedback and mix, shown as 0.1, 7.25, -60 and 35.
    design.flanger = {0.1f, 7.25f, -60, 35};
    return design;
}

// Checks that every unit field and every strip field gets its text from the design.
TEST(DesignEditorEffects, FieldsShowEveryEffectInItsFormat) {
    NoiseDesign design = EffectsDesign();
    DesignUnitFields fields;
    ASSERT_TRUE(DesignEditor_UnitFields(design, 1, &fields));
    const DesignUnitEffectFields& unit = fields.effects;
    EXPECT_EQ(unit.filter_mode, NOISE_FILTER_HIGHPASS);
    EXPECT_EQ(unit.cutoff, "12345.678"); // the decimals that read back to the same float
    EXPECT_EQ(unit.cutoff_end, "20.0");
    EXPECT_EQ(unit.sweep, "750");
    EXPECT_EQ(unit.resonance, "85");
    EXPECT_EQ(unit.drive, "40");
    EXPECT_EQ(unit.crush_bits, "4");
    EXPECT_EQ(unit.crush_rate, "11025");
    const DesignEffectFields& strip = fields.design_effects;
    EXPECT_EQ(strip.jump_time[0], "80");
    // Tenths are shown with one decimal even when it is zero.
    EXPECT_EQ(strip.jump_semitones[0], "7.0");
    EXPECT_EQ(strip.jump_time[1], "160");
    EXPECT_EQ(strip.jump_semitones[1], "-12.5");
    EXPECT_EQ(strip.repeat, "250");
    EXPECT_EQ(strip.flanger_delay, "0.1");
    EXPECT_EQ(strip.flanger_delay_end, "7.25");
    EXPECT_EQ(strip.flanger_feedback, "-60");
    EXPECT_EQ(strip.flanger_mix, "35");

    // Jumps beyond the count are blank; a mode outside the list selects nothing.
    design.pitch_jump_count = 1;
    design.units[0].filter.mode = 7;
    // Unit 0 has no chain of its own, yet the strip fields still come from the design, so the
    // design-wide values do not depend on which unit is shown.
    ASSERT_TRUE(DesignEditor_UnitFields(design, 0, &fields));
    EXPECT_EQ(fields.effects.filter_mode, -1);
    EXPECT_EQ(fields.design_effects.jump_semitones[0], "7.0");
    EXPECT_EQ(fields.design_effects.jump_time[1], "");
    EXPECT_EQ(fields.design_effects.jump_semitones[1], "");
}

// Every float shown must parse back bit for bit. The semitone conversion rounds, saturates on
// overflow and maps NaN to 0.
TEST(DesignEditorEffects, FloatTextsReadBackToTheSameFloat) {
    for (const float value : {0.1f, 1000.0f, 12345.678f, 19999.998f, 0.12345f, 7.25f, 20.0f}) {
        const std::string text = DesignEditor_FloatText(value);
        float read = 0.0f;
        ASSERT_TRUE(DesignEditor_ParseFloat(text, &read)) << text;
        EXPECT_EQ(read, value) << text;
    }
    EXPECT_EQ(DesignEditor_FloatText(440.0f), "440.0");
    // 7.04 semitones is 70.4 tenths, which rounds down to 70.
    EXPECT_EQ(DesignEditor_SemitoneTenths(7.04f), 70);
    // -0.05 semitones is -0.5 tenths, which rounds away from zero to -1, not to 0.
    EXPECT_EQ(DesignEditor_SemitoneTenths(-0.05f), -1); // half away from zero
    // Values too large for int32 are clamped to its limits rather than wrapping.
    EXPECT_EQ(DesignEditor_SemitoneTenths(1e30f), INT32_MAX);
    EXPECT_EQ(DesignEditor_SemitoneTenths(-1e30f), INT32_MIN);
    EXPECT_EQ(DesignEditor_SemitoneTenths(std::nanf("")), 0);
}

// One row of the read-back table. `what` labels a failure, `type` edits the shown fields as a user
// would, and `holds` checks the design after the read.
struct EffectReadCase {
    const char* what;
    std::function<void(DesignUnitFields*)> type;
    std::function<bool(const NoiseDesign&)> holds;
};

TEST(DesignEditorEffects, FieldsReadBackAsTheTableSays) {
    // The rows fix the rules for bad input. An unparsable cutoff becomes 1000.0, an empty
    // resonance 0, and an unparsable flanger end 0.0. Semitones are stored in rounded tenths, so
    // -3.14 is -31.4 and becomes -31.
    const std::vector<EffectReadCase> cases = {
        {.what = "cutoff",
         .type = [](DesignUnitFields* f) { f->effects.cutoff = "523.25"; },
         .holds = [](const NoiseDesign& d) { return d.units[1].filter.cutoff_hz == 523.25f; }},
        {.what = "cutoff no number: fresh",
         .type = [](DesignUnitFields* f) { f->effects.cutoff = "abc"; },
         .holds = [](const NoiseDesign& d) { return d.units[1].filter.cutoff_hz == 1000.0f; }},
        {.what = "end cutoff",
         .type = [](DesignUnitFields* f) { f->effects.cutoff_end = "20000"; },
         .holds = [](const NoiseDesign& d) { return d.units[1].filter.cutoff_end_hz == 20000.0f; }},
        {.what = "mode",
         .type = [](DesignUnitFields* f) { f->effects.filter_mode = NOISE_FILTER_BANDPASS; },
         .holds =
             [](const NoiseDesign& d) { return d.units[1].filter.mode == NOISE_FILTER_BANDPASS; }},
        {.what = "sweep",
         .type = [](DesignUnitFields* f) { f->effects.sweep = "1200"; },
         .holds = [](const NoiseDesign& d) { return d.units[1].filter.sweep_ms == 1200; }},
        {.what = "resonance empty: 0",
         .type = [](DesignUnitFields* f) { f->effects.resonance = ""; },
         .holds = [](const NoiseDesign& d) { return d.units[1].filter.resonance_pct == 0; }},
        {.what = "drive",
         .type = [](DesignUnitFields* f) { f->effects.drive = "99"; },
         .holds = [](const NoiseDesign& d) { return d.units[1].drive_pct == 99; }},
        {.what = "crush bits",
         .type = [](DesignUnitFields* f) { f->effects.crush_bits = "3"; },
         .holds = [](const NoiseDesign& d) { return d.units[1].crush.bits == 3; }},
        {.what = "crush rate",
         .type = [](DesignUnitFields* f) { f->effects.crush_rate = "8000"; },
         .holds = [](const NoiseDesign& d) { return d.units[1].crush.rate_hz == 8000; }},
        {.what = "semitones to tenths",
         .type = [](DesignUnitFields* f) { f->design_effects.jump_semitones[0] = "-3.14"; },
         .holds = [](const NoiseDesign& d) { return d.pitch_jumps[0].semitones_tenths == -31; }},
        {.what = "second jump blank: one jump",
         .type = [](DesignUnitFields* f) { f->design_effects.jump_semitones[1] = ""; },
         .holds =
             [](const NoiseDesign& d) {
                 // The unused jump keeps what it held.
                 return d.pitch_jump_count == 1 && d.pitch_jumps[1].time_ms == 160 &&
                        d.pitch_jumps[1].semitones_tenths == -125;
             }},
        {.what = "first jump blank below a second: zero",
         .type =
             [](DesignUnitFields* f) {
                 // Both fields of jump 0 are blank while jump 1 is still filled. The count stays 2
                 // and jump 0 is zeroed rather than dropped, so jump 1 keeps its place.
                 f->design_effects.jump_time[0] = "";
                 f->design_effects.jump_semitones[0] = "";
             },
         .holds =
             [](const NoiseDesign& d) {
                 // Jump 1 keeps time 160, which shows that the jumps were not shifted down.
                 return d.pitch_jump_count == 2 && d.pitch_jumps[0].time_ms == 0 &&
                        d.pitch_jumps[0].semitones_tenths == 0 && d.pitch_jumps[1].time_ms == 160;
             }},
        {.what = "both blank: none",
         .type =
             [](DesignUnitFields* f) {
                 // Text that is not a number counts as blank. With jump 1 also blank, no jump is
                 // left and the count falls to 0.
                 f->design_effects.jump_semitones[0] = "off";
                 f->design_effects.jump_semitones[1] = "";
             },
         .holds = [](const NoiseDesign& d) { return d.pitch_jump_count == 0; }},
        {.what = "repeat",
         .type = [](DesignUnitFields* f) { f->design_effects.repeat = "100"; },
         .holds = [](const NoiseDesign& d) { return d.repeat_ms == 100; }},
        {.what = "flanger delay",
         .type = [](DesignUnitFields* f) { f->design_effects.flanger_delay = "2.5"; },
         .holds = [](const NoiseDesign& d) { return d.flanger.delay_ms == 2.5f; }},
        {.what = "flanger end",
         .type = [](DesignUnitFields* f) { f->design_effects.flanger_delay_end = "x"; },
         .holds = [](const NoiseDesign& d) { return d.flanger.delay_end_ms == 0.0f; }},
        {.what = "feedback",
         .type = [](DesignUnitFields* f) { f->design_effects.flanger_feedback = "-95"; },
         .holds = [](const NoiseDesign& d) { return d.flanger.feedback_pct == -95; }},
        {.what = "mix",
         .type = [](DesignUnitFields* f) { f->design_effects.flanger_mix = "100"; },
         .holds = [](const NoiseDesign& d) { return d.flanger.mix_pct == 100; }},
    };
    // Each row starts from a new EffectsDesign, so no row sees an edit made by an earlier one.
    for (const EffectReadCase& c : cases) {
        NoiseDesign design = EffectsDesign();
        DesignUnitFields fields;
        ASSERT_TRUE(DesignEditor_UnitFields(design, 1, &fields));
        c.type(&fields);
        // The read writes into the design in place. Fields the row did not touch go back as they
        // were shown.
        DesignEditor_ReadFields(fields, 1, &design);
        EXPECT_TRUE(c.holds(design)) << c.what;
    }
    // For a unit the design lacks, the design's effects are read all the same.
    NoiseDesign design = EffectsDesign();
    DesignUnitFields fields;
    ASSERT_TRUE(DesignEditor_UnitFields(design, 1, &fields));
    fields.design_effects.repeat = "77";
    // The design's own effects are still read when the unit index finds no unit.
    DesignEditor_ReadFields(fields, 9, &design);
    EXPECT_EQ(design.repeat_ms, 77);
}

// For every unit the editor can show, showing the fields and reading them straight back must leave
// the design equal to the one that was shown.
TEST(DesignEditorEffects, ShowingAndReadingBackChangesNothing) {
    const NoiseDesign design = EffectsDesign();
    for (int32_t unit = 0; unit < kNoiseEditorUnitCount; ++unit) {
        // A new copy for each unit, so a drift in one unit cannot hide in the next.
        NoiseDesign read = design;
        DesignUnitFields fields;
        ASSERT_TRUE(DesignEditor_UnitFields(read, unit, &fields));
        DesignEditor_ReadFields(fields, unit, &read);
        EXPECT_TRUE(NoiseDesign_Equal(&design, &read)) << unit;
    }
}

TEST(DesignEditorEffects, UndoRedoAndCopyUnitCarryTheEffects) {
    DesignEditor editor;
    OpenFresh(&editor);
    DesignUnitFields fields = editor.ShownFields();
    fields.effects.filter_mode = NOISE_FILTER_LOWPASS;
    fields.effects.cutoff = "500";
    fields.design_effects.repeat = "100";
    // The filter, cutoff and repeat are committed together, so one undo takes all three back.
    editor.BuildCommand(fields);
    ASSERT_EQ(editor.design().units[0].filter.mode, NOISE_FILTER_LOWPASS);
    fields = editor.ShownFields();
    fields.effects.crush_bits = "3";
    fields.design_effects.flanger_delay = "2";
    editor.ControlChanged(); // typed, not yet read back: undo takes it back first

    // Undo is handed the typed fields. The first undo removes the crush and flanger that were
    // typed but not read, and leaves the built step in place.
    ASSERT_TRUE(editor.Undo(fields));
    EXPECT_EQ(editor.design().units[0].crush.bits, 0);
    EXPECT_EQ(editor.design().flanger.delay_ms, 0.0f);
    EXPECT_EQ(editor.design().repeat_ms, 100);
    // The cutoff typed as "500" is shown again in the float format, as "500.0".
    EXPECT_EQ(editor.ShownFields().effects.cutoff, "500.0");
    // The second undo returns to the fresh design, which uses no effect at all.
    ASSERT_TRUE(editor.Undo(editor.ShownFields()));
    EXPECT_EQ(editor.design().units[0].filter.mode, NOISE_FILTER_OFF);
    EXPECT_EQ(editor.design().repeat_ms, 0);
    EXPECT_FALSE(NoiseDesign_UsesEffects(editor.design()));
    ASSERT_TRUE(editor.Redo(editor.ShownFields()));
    // The second redo brings back the typed crush and flanger. Undo had recorded them as a step of
    // their own before taking them back.
    ASSERT_TRUE(editor.Redo(editor.ShownFields()));
    EXPECT_EQ(editor.design().units[0].crush.bits, 3);
    EXPECT_EQ(editor.design().flanger.delay_ms, 2.0f);

    // Copy unit 1 onto 4: the unit's chain goes along, the design's effects stay one.
    editor.BeginCopy();
    // Units are counted from 0 here, so 0 onto 3 is unit 1 onto unit 4. EndCopy(true) commits the
    // copy, and one undo takes it back.
    ASSERT_TRUE(editor.CopyUnit(0, 3));
    editor.EndCopy(true);
    EXPECT_TRUE(NoiseUnit_EffectsEqual(editor.design().units[3], editor.design().units[0]));
    EXPECT_EQ(editor.design().units[3].filter.cutoff_hz, 500.0f);
    ASSERT_TRUE(editor.Undo(editor.ShownFields()));
    EXPECT_EQ(editor.design().units[3].filter.mode, NOISE_FILTER_OFF);
}

// With Auto Build on, a choice change reads the fields, clamps out-of-range values, builds and
// plays.
TEST(DesignEditorEffects, AutoBuildClampsAndShowsTheEffects) {
    DesignEditor editor;
    OpenFresh(&editor, true);
    DesignUnitFields fields = editor.ShownFields();
    fields.effects.filter_mode = NOISE_FILTER_BANDPASS;
    fields.effects.cutoff = "50000";
    fields.effects.crush_rate = "20";
    fields.design_effects.jump_semitones[0] = "60";
    // Each value is out of range: 50000 is clamped to 20000.0, 20 to 100, and 60 semitones to
    // 48.0. Only jump 0 is filled, so the count becomes 1.
    editor.ChoiceChanged(fields);
    // TakeUpdates hands back the flags raised so far and clears them.
    const uint32_t updates = editor.TakeUpdates();
    EXPECT_TRUE(updates & kEditorBuildPlay);
    EXPECT_TRUE(updates & kEditorShowUnit); // the clamp changed values: they are shown again
    const DesignUnitFields shown = editor.ShownFields();
    EXPECT_EQ(shown.effects.cutoff, "20000.0");
    EXPECT_EQ(shown.effects.crush_rate, "100");
    EXPECT_EQ(shown.design_effects.jump_semitones[0], "48.0");
    EXPECT_EQ(editor.design().pitch_jump_count, 1);
}

TEST(DesignEditorEffects, TheWorkingCopyKeepsTheEffects) {
    TempDir dir;
    const std::string work = dir.File(kDesignWorkCopyName);
    NoiseDesign closed_with;
    {
        DesignEditor editor;
        ASSERT_TRUE(editor.Open(work, 5, false));
        // Switching to unit 1 makes the unit fields below apply to units[1], where the reopened
        // design is checked.
        editor.TabChanged(1, editor.ShownFields());
        DesignUnitFields fields = editor.ShownFields();
        fields.effects.filter_mode = NOISE_FILTER_HIGHPASS;
        fields.effects.sweep = "300";
        fields.effects.drive = "25";
        // Only jump 1 is filled. As in the read-back table, jump 0 is kept as a zero jump and the
        // count becomes 2.
        fields.design_effects.jump_time[1] = "90";
        fields.design_effects.jump_semitones[1] = "12";
        fields.design_effects.flanger_mix = "50";
        // The edits are only typed. Close is given the fields, so it reads them before it writes
        // the working copy, and the design is taken after Close for the comparison.
        editor.ControlChanged();
        editor.Close(true, fields);
        closed_with = editor.design();
        EXPECT_TRUE(NoiseDesign_UsesEffects(closed_with));
    }
    DesignEditor next;
    // A second editor opens the same working copy after the first has been destroyed at the end of
    // its scope.
    ASSERT_TRUE(next.Open(work, 6, false));
    // The whole design must match, not just the few fields checked after it.
    EXPECT_TRUE(NoiseDesign_Equal(&closed_with, &next.design()));
    EXPECT_EQ(next.design().units[1].filter.sweep_ms, 300);
    EXPECT_EQ(next.design().pitch_jump_count, 2);
    EXPECT_EQ(next.design().pitch_jumps[1].semitones_tenths, 120);
}

} // namespace
