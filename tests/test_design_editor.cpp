// The Design Noise editor without its window: how the controls' texts are shown and read back
// and what Build's clamp makes of them, undo and redo with the shown tab and the title,
// Randomize and Mutate from a seed, when a change builds (and plays) the design, and the
// working copy from one opening to the next.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/design/design_editor.h"
#include "engine/design/design_locks.h"
#include "engine/design/design_work_copy.h"
#include "engine/design/noise_file.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

// An editor on the starting design with no working copy.
void OpenFresh(DesignEditor* editor, bool auto_build = false) {
    // The empty path opens without a working copy, so nothing is read from or written to disk.
    // auto_build decides whether later changes raise build flags, which the Auto Build tests check
    // case by case.
    ASSERT_TRUE(editor->Open("", 1, auto_build));
    // Open queues display flags of its own (a later opening shows kEditorSelectTab and
    // kEditorShowUnit). Taking them here means each test sees only the flags its own actions
    // raise.
    editor->TakeUpdates();
}

// ---- Numbers shown and read -------------------------------------------------------------

TEST(DesignEditorNumbers, ShownTextsUseTheirFormatsWhateverTheLocale) {
    // A locale with a decimal comma, if the machine has one, must not reach the texts.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // The previous name was copied into a std::string first, because the next setlocale call may
    // overwrite the text it returned. If the machine lacks this locale the call fails, the C
    // locale stays, and every check below still holds.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // The format is printf-style. With the comma locale reaching it, this would print 1,500
    // instead of 1.500.
    EXPECT_EQ(DesignEditor_Format("%0.3f", 1.5), "1.500");
    // The seconds text is the sample count over 44100 with two decimals. For example, 22050 /
    // 44100 = 0.5 gives 0.50, and -44100 gives -1.00.
    EXPECT_EQ(DesignEditor_SecondsText("22050"), "0.50");
    EXPECT_EQ(DesignEditor_SecondsText("-44100"), "-1.00");
    // Text that is not a number counts as zero samples and is shown as 0.00, not reported.
    EXPECT_EQ(DesignEditor_SecondsText("abc"), "0.00");
    // The seconds display reads the whole text, not the first nine characters.
    EXPECT_EQ(DesignEditor_SecondsText("4410000000"), "0.00"); // beyond 32 bits: not a number
    // 441000000 still fits in 32 bits and gives 441000000 / 44100 = 10000 seconds. Only the
    // overflowing ten-digit text falls back to 0.00.
    EXPECT_EQ(DesignEditor_SecondsText("441000000"), "10000.00");
    float value = 0.0f;
    // The parser reads a decimal point even while the comma locale is set.
    ASSERT_TRUE(DesignEditor_ParseFloat("2.5", &value));
    EXPECT_EQ(value, 2.5f);
    // Restored so the tests that follow run in the locale they started with.
    std::setlocale(LC_NUMERIC, previous.c_str());

    // A null path and an empty one both show the dash. A full path shows only its last component,
    // as the next check traces.
    EXPECT_EQ(DesignEditor_Title(nullptr), "Design Noise [-]");
    EXPECT_EQ(DesignEditor_Title(""), "Design Noise [-]");
    EXPECT_EQ(DesignEditor_Title("/a/b/wind.qvnoise"), "Design Noise [wind.qvnoise]");
    BuildQuality quality;
    quality.channels = 1;
    quality.samples_per_second = 22050;
    quality.bits_per_sample = 8;
    // The quality text joins channels, rate and bits in that order, with the units written after
    // the numbers.
    EXPECT_EQ(DesignEditor_QualityText(quality), "channel[1] / 22050Hz / 8bit");
}

// UnitFields turns one unit of a design into the texts and choices the controls show, without
// reading them back.
TEST(DesignEditorNumbers, UnitFieldsShowEveryValueInItsFormat) {
    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.sample_count = 12345;
    NoiseUnit& unit = design.units[1];
    // Points are {time_ms, volume_pct}. Times show as seconds with three decimals, so 1500 ms
    // shows as 1.500 and 1 ms as 0.001.
    unit.points[0] = {1500, 80};
    unit.points[1] = {1, -3};
    unit.point_count = 2;
    unit.pan = -40;
    unit.enabled = 1;
    // The members are, in order, type, frequency, volume, offset and reverse, as the checks on
    // oscillators[0] below trace them.
    unit.main_osc = {NOISE_WAVE_RECT2, 612.25f, 33.3f, 12.5f, 1};
    unit.freq_osc.type = 99; // outside the list (a file not yet clamped)

    DesignUnitFields fields;
    ASSERT_TRUE(DesignEditor_UnitFields(design, 1, &fields));
    EXPECT_EQ(fields.point_seconds[0], "1.500");
    EXPECT_EQ(fields.point_seconds[1], "0.001");
    EXPECT_EQ(fields.point_seconds[2], "0.000"); // three rows whatever point_count says
    EXPECT_EQ(fields.point_volume[0], "80");
    EXPECT_EQ(fields.point_volume[1], "-3");
    EXPECT_EQ(fields.oscillators[0].type, NOISE_WAVE_RECT2);
    EXPECT_TRUE(fields.oscillators[0].reverse);
    EXPECT_EQ(fields.oscillators[0].frequency, "612.2"); // printf's rounding of 612.25
    EXPECT_EQ(fields.oscillators[0].volume, "33.3");
    EXPECT_EQ(fields.oscillators[0].offset, "12.5");
    // A type outside the wave list shows as -1. That is the same value an unselected choice later
    // reads back as, in the choices test.
    EXPECT_EQ(fields.oscillators[1].type, -1);
    EXPECT_EQ(fields.sample_count, "12345");
    EXPECT_EQ(fields.pan, "-40");
    EXPECT_TRUE(fields.enabled);
    // Index 4 is one past the four units allocated above and -1 is below them. Both make
    // UnitFields return false.
    EXPECT_FALSE(DesignEditor_UnitFields(design, 4, &fields));
    EXPECT_FALSE(DesignEditor_UnitFields(design, -1, &fields));
}

// One field typed on unit 1, read back, then clamped as Build clamps.
struct ReadBackCase {
    // Writes the typed text into one field of a copy of the shown fields.
    std::function<void(DesignUnitFields*, const std::string&)> type;
    std::string text;
    // Reads the changed value back out of the design, widened to double so that one table covers
    // both int and float fields.
    std::function<double(const NoiseDesign&)> field;
    double read;    // after the read-back
    double clamped; // after Build
};

// In each row the text is typed, read back unclamped, then built, which clamps. Unit 1 of the
// comment above is index 0 here.
TEST(DesignEditorReadBack, FieldsReadBackAndClampAsTheTableSays) {
    const auto seconds = [](DesignUnitFields* f, const std::string& t) { f->point_seconds[2] = t; };
    const auto point_volume = [](DesignUnitFields* f, const std::string& t) {
        f->point_volume[0] = t;
    };
    const auto frequency = [](DesignUnitFields* f, const std::string& t) {
        f->oscillators[0].frequency = t;
    };
    const auto volume = [](DesignUnitFields* f, const std::string& t) {
        f->oscillators[1].volume = t;
    };
    const auto offset = [](DesignUnitFields* f, const std::string& t) {
        f->oscillators[2].offset = t;
    };
    const auto samples = [](DesignUnitFields* f, const std::string& t) { f->sample_count = t; };
    const auto pan = [](DesignUnitFields* f, const std::string& t) { f->pan = t; };
    // oscillators[0], [1] and [2] map to main_osc, freq_osc and volume_osc. The lambdas above pair
    // each field with its store in that order.
    const auto time3 = [](const NoiseDesign& d) { return double(d.units[0].points[2].time_ms); };
    const auto volume1 = [](const NoiseDesign& d) {
        return double(d.units[0].points[0].volume_pct);
    };
    const auto main_hz = [](const NoiseDesign& d) {
        return double(d.units[0].main_osc.frequency_hz);
    };
    const auto freq_volume = [](const NoiseDesign& d) {
        return double(d.units[0].freq_osc.volume_pct);
    };
    const auto vol_offset = [](const NoiseDesign& d) {
        return double(d.units[0].volume_osc.offset_pct);
    };
    const auto count = [](const NoiseDesign& d) { return double(d.sample_count); };
    const auto unit_pan = [](const NoiseDesign& d) { return double(d.units[0].pan); };
    // Seconds read as ms + 0.5, then truncate. So 0.0004 s gives 0.9 and truncates to 0, 0.0005 s
    // gives 1.0 and becomes 1, and -1 s gives -999.5 and becomes -999. Build clamps times to 0
    // through 10000 ms, the ten-second limit. 1e30 saturates at INT32_MAX first. Leading spaces
    // and trailing letters are ignored, hex reads as 0, and empty gives 0. Frequency, volume and
    // offset keep their defaults (440, 100, 100) on empty or unreadable text instead of taking 0.
    const std::vector<ReadBackCase> cases = {
        {seconds, "0.0004", time3, 0, 0},
        {seconds, "0.0005", time3, 1, 1},
        {seconds, "2.5", time3, 2500, 2500},
        {seconds, "12", time3, 12000, 10000},
        {seconds, "-1", time3, -1000 + 1, 0}, // -999.5 truncates toward zero
        {seconds, "1e30", time3, INT32_MAX, 10000},
        {seconds, "nan", time3, 0, 0},
        {seconds, "", time3, 0, 0},
        {seconds, "  1.5s", time3, 1500, 1500},
        {seconds, "0x10", time3, 0, 0},
        {point_volume, "150", volume1, 150, 100},
        {point_volume, "x", volume1, 0, 0},
        {point_volume, "-5", volume1, -5, 0},
        {frequency, "", main_hz, 440.0, 440.0},
        {frequency, "inf", main_hz, 440.0, 440.0},
        {frequency, "612.25", main_hz, double(NoiseFile_Storable(612.25)),
         double(NoiseFile_Storable(612.25))},
        {frequency, "50000", main_hz, 50000.0, 44100.0},
        // The first nine characters.
        {frequency, "1234567890", main_hz, double(NoiseFile_Storable(123456789.0)), 44100.0},
        {frequency, "-3", main_hz, -3.0, 0.0},
        {volume, "", freq_volume, 100.0, 100.0},
        {volume, "250.04", freq_volume, 250.0, 200.0},
        {offset, "abc", vol_offset, 100.0, 100.0},
        {offset, "0.06", vol_offset, double(NoiseFile_Storable(0.06)),
         double(NoiseFile_Storable(0.06))},
        {samples, "22050", count, 22050, 22050},
        {samples, "", count, 0, 0},
        {samples, "9999999999", count, 999999999, double(kNoiseMaxSampleCount)},
        {pan, "", unit_pan, 0, 0},
        {pan, "-150", unit_pan, -150, -100},
        {pan, "7.9", unit_pan, 7, 7},
    };
    // A fresh editor for each row, so one row's value or undo history cannot carry into the next.
    for (const ReadBackCase& c : cases) {
        DesignEditor editor;
        OpenFresh(&editor);
        DesignUnitFields fields = editor.ShownFields();
        c.type(&fields, c.text);
        // ReadUnitFields stores the value as typed. A volume of 150 stays 150 and a pan of -150
        // stays -150 until BuildCommand applies the ranges.
        editor.ReadUnitFields(0, fields);
        EXPECT_EQ(c.field(editor.design()), c.read) << "text \"" << c.text << "\" read back";
        // BuildCommand reads the same fields again before it clamps, so the build uses what was
        // typed.
        editor.BuildCommand(fields);
        EXPECT_EQ(c.field(editor.design()), c.clamped) << "text \"" << c.text << "\" built";
        // Build shows the clamped values.
        EXPECT_TRUE(editor.TakeUpdates() & kEditorShowUnit);
    }
}

TEST(DesignEditorReadBack, ChoicesReadBackAsTheyStandAndAreClampedOnlyByBuild) {
    DesignEditor editor;
    OpenFresh(&editor);
    DesignUnitFields fields = editor.ShownFields();
    fields.oscillators[1].type = NOISE_WAVE_RECT2;
    fields.oscillators[1].reverse = true;
    fields.oscillators[2].type = -1; // nothing selected
    fields.enabled = false;
    // Choices go into the design exactly as selected, -1 included. Only a build brings an
    // out-of-list type back into range.
    editor.ReadUnitFields(0, fields);
    const NoiseUnit& unit = editor.design().units[0];
    EXPECT_EQ(unit.freq_osc.type, NOISE_WAVE_RECT2);
    EXPECT_EQ(unit.freq_osc.reverse, 1);
    EXPECT_EQ(unit.volume_osc.type, -1);
    EXPECT_EQ(unit.enabled, 0);
    // A field limited to nine characters counts characters, not bytes.
    EXPECT_EQ(DesignEditor_FieldText("\xc3\xa9\xc3\xa9"
                                     "1234567890",
                                     9),
              "\xc3\xa9\xc3\xa9"
              "1234567");
    // Above, the two two-byte characters plus seven digits make nine characters but eleven bytes.
    // A text shorter than the limit comes back whole.
    EXPECT_EQ(DesignEditor_FieldText("12", 9), "12");
    // A limit of 0 cuts nothing.
    EXPECT_EQ(DesignEditor_FieldText("1234567890", 0), "1234567890");
}

// Showing a design and reading its texts back must change no value. Otherwise merely switching
// tabs would alter a design.
TEST(DesignEditorReadBack, ShowingAndReadingBackChangesNothing) {
    DesignEditor editor;
    OpenFresh(&editor);
    // Randomize moves the values off the defaults, so any rounding in the shown formats would
    // change something here.
    editor.Randomize();
    const NoiseDesign shown = editor.design();
    for (int32_t unit = 0; unit < kNoiseEditorUnitCount; ++unit) {
        DesignUnitFields fields;
        // The fields are built from the design itself rather than from ShownFields, so that every
        // unit goes through format and then read, not only the shown tab.
        ASSERT_TRUE(DesignEditor_UnitFields(editor.design(), unit, &fields));
        editor.ReadUnitFields(unit, fields);
    }
    EXPECT_TRUE(NoiseDesign_Equal(&shown, &editor.design()));
}

// ---- Undo and redo ----------------------------------------------------------------------

TEST(DesignEditorHistory, UndoAndRedoBringBackTheDesignTheTabAndTheTitle) {
    TempDir dir;
    DesignEditor editor;
    OpenFresh(&editor);
    EXPECT_FALSE(editor.CanUndo());

    // A typed frequency on tab 1, taken over by the change to tab 2.
    DesignUnitFields fields = editor.ShownFields();
    fields.oscillators[0].frequency = "880";
    // ControlChanged marks typing that is not yet read back. CanUndo is already true, because an
    // undo first turns that typing into a step.
    editor.ControlChanged();
    EXPECT_TRUE(editor.CanUndo()); // typing alone can be undone
    // Leaving tab 1 reads its typed fields into unit 0 before unit 1 is shown. That is why the 880
    // appears in the design.
    editor.TabChanged(1, fields);
    EXPECT_EQ(editor.current_unit(), 1);
    EXPECT_EQ(editor.design().units[0].main_osc.frequency_hz, 880.0f);
    // Saved under a name: the title follows, and the file name alone is no step.
    const std::string path = dir.File("wind.qvnoise");
    // Saving sets the path and the title but records no undo step. So the first undo below goes
    // back to before Initialize.
    ASSERT_TRUE(editor.SaveFile(path.c_str()));
    EXPECT_EQ(editor.Title(), "Design Noise [wind.qvnoise]");
    EXPECT_TRUE(editor.TakeUpdates() & kEditorShowTitle);
    // Initialize: the starting design with no file.
    editor.Initialize();
    EXPECT_EQ(editor.Title(), "Design Noise [-]");
    EXPECT_EQ(editor.current_unit(), 0);

    // The first undo returns the design from before Initialize, together with its shown tab and
    // its path.
    ASSERT_TRUE(editor.Undo(editor.ShownFields()));
    EXPECT_EQ(editor.design().units[0].main_osc.frequency_hz, 880.0f);
    EXPECT_EQ(editor.current_unit(), 1); // the tab where the change was made
    EXPECT_EQ(editor.current_path(), path);
    const uint32_t shown = editor.TakeUpdates();
    // Undo raises all four display flags, so the window reselects the tab, retitles, and redraws
    // the icons and the unit.
    EXPECT_EQ(shown & (kEditorSelectTab | kEditorShowTitle | kEditorShowTabIcons | kEditorShowUnit),
              kEditorSelectTab | kEditorShowTitle | kEditorShowTabIcons | kEditorShowUnit);
    EXPECT_FALSE(shown & (kEditorBuild | kEditorBuildPlay)); // Auto Build is off

    // The second undo takes the committed typing back to the default 440. No earlier step exists,
    // since the save made none.
    ASSERT_TRUE(editor.Undo(editor.ShownFields()));
    EXPECT_EQ(editor.design().units[0].main_osc.frequency_hz, 440.0f);
    EXPECT_FALSE(editor.CanUndo());
    ASSERT_TRUE(editor.Redo(editor.ShownFields()));
    EXPECT_EQ(editor.design().units[0].main_osc.frequency_hz, 880.0f);
    // The second redo replays Initialize, so the dash title comes back.
    ASSERT_TRUE(editor.Redo(editor.ShownFields()));
    EXPECT_EQ(editor.Title(), "Design Noise [-]");
    EXPECT_FALSE(editor.Redo(editor.ShownFields()));
}

TEST(DesignEditorHistory, TypingIsUndoneFirstAndEndsRedo) {
    DesignEditor editor;
    OpenFresh(&editor);
    DesignUnitFields fields = editor.ShownFields();
    fields.pan = "30";
    // BuildCommand reads the fields and records pan 30 as one step.
    editor.BuildCommand(fields); // step 1: pan 30
    ASSERT_TRUE(editor.Undo(editor.ShownFields()));
    EXPECT_TRUE(editor.CanRedo());
    // Typing after the undo: redo is no longer offered, and undo takes the typing back.
    fields = editor.ShownFields();
    fields.pan = "-20";
    // Typing after an undo drops the redo list at once, before anything is committed.
    editor.ControlChanged();
    EXPECT_FALSE(editor.CanRedo());
    // Undo first commits the pending typing (pan -20) as a step, then undoes it. That leaves the
    // pan of 0 from before the build.
    ASSERT_TRUE(editor.Undo(fields));
    EXPECT_EQ(editor.design().units[0].pan, 0);
    // The redo of pan 30 went with the new edit; redo brings the typing back.
    ASSERT_TRUE(editor.Redo(editor.ShownFields()));
    EXPECT_EQ(editor.design().units[0].pan, -20);
    EXPECT_FALSE(editor.Redo(editor.ShownFields()));
}

// ---- Randomize and Mutate ---------------------------------------------------------------

TEST(DesignEditorRandom, TheSameSeedGivesTheSameDesigns) {
    DesignEditor a;
    DesignEditor b;
    OpenFresh(&a);
    OpenFresh(&b);
    // Two editors with the same seed must draw the same sequence. Randomize and Mutate depend only
    // on the seed and the design.
    a.SetRandomSeed(42);
    b.SetRandomSeed(42);
    a.Randomize();
    b.Randomize();
    EXPECT_TRUE(NoiseDesign_Equal(&a.design(), &b.design()));
    // Randomize builds and plays whether or not Auto Build is on, on tab 1 with no file.
    EXPECT_TRUE(a.TakeUpdates() & kEditorBuildPlay);
    EXPECT_EQ(a.current_unit(), 0);
    EXPECT_EQ(a.current_path(), "");
    const NoiseDesign drawn = a.design();

    // Mutate reads the shown fields in first, so both editors mutate the same design.
    a.Mutate(a.ShownFields());
    b.Mutate(b.ShownFields());
    EXPECT_TRUE(NoiseDesign_Equal(&a.design(), &b.design()));
    // A mutation from this seed changes at least one value of the drawn design.
    EXPECT_FALSE(NoiseDesign_Equal(&a.design(), &drawn));
    EXPECT_TRUE(a.TakeUpdates() & kEditorBuildPlay);
    // Each is one undo step.
    ASSERT_TRUE(a.Undo(a.ShownFields()));
    EXPECT_TRUE(NoiseDesign_Equal(&a.design(), &drawn));

    DesignEditor c;
    OpenFresh(&c);
    // A neighbouring seed already gives a different design.
    c.SetRandomSeed(43);
    c.Randomize();
    EXPECT_FALSE(NoiseDesign_Equal(&c.design(), &drawn));
}

TEST(DesignEditorRandom, MutateTakesTheTypedValuesOverFirst) {
    DesignEditor editor;
    OpenFresh(&editor);
    editor.SetRandomSeed(7);
    DesignUnitFields fields = editor.ShownFields();
    fields.sample_count = "20000";
    fields.oscillators[0].frequency = "1000";
    editor.Mutate(fields);
    // The same as mutating the design with the typed values in it.
    NoiseDesign expected;
    ASSERT_TRUE(NoiseDesign_Allocate(&expected, 4, 3));
    NoiseDesign_SetDefaults(&expected);
    // ReadFields of unit 0 into a default design reproduces what the editor's Mutate started from.
    DesignEditor_ReadFields(fields, 0, &expected);
    DesignRandom random;
    // The match below needs the editor's generator, after SetRandomSeed(7), to be in the state
    // DesignRandom_Seed(7) leaves. It also needs Mutate to make no other draw first.
    DesignRandom_Seed(&random, 7);
    DesignRandom_Mutate(&random, &expected);
    EXPECT_TRUE(NoiseDesign_Equal(&expected, &editor.design()));
    // Not the default 440: the typed 1000, or a mutation of it, reached the design.
    EXPECT_NE(editor.design().units[0].main_osc.frequency_hz, 440.0f);
}

// ---- Auto Build -------------------------------------------------------------------------

struct AutoBuildCase {
    // A label printed with the Auto Build state when a row fails.
    const char* what;
    bool auto_build;
    std::function<void(DesignEditor*)> act;
    uint32_t build; // kEditorBuild, kEditorBuildPlay or 0
};

TEST(DesignEditorAutoBuild, ChangesBuildAndPlayOnlyWithAutoBuildOn) {
    TempDir dir;
    const std::string file = dir.File("saved.qvnoise");
    {
        NoiseDesign design;
        ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
        NoiseDesign_SetDefaults(&design);
        // A frequency off the default makes loading this file a real change of the design.
        design.units[0].main_osc.frequency_hz = 300.0f;
        ASSERT_TRUE(NoiseFile_Save(file.c_str(), &design));
    }
    // Marks typing and returns the fields holding pan 10, for the act to hand to a call that
    // commits them.
    const auto typed = [](DesignEditor* e) {
        DesignUnitFields f = e->ShownFields();
        f.pan = "10";
        e->ControlChanged();
        return f;
    };
    // Build raises kEditorBuild, or kEditorBuildPlay with Auto Build on. Randomize and Mutate
    // always play. A commit with nothing changed, a failed load, a cancelled copy and a save build
    // nothing.
    const std::vector<AutoBuildCase> cases = {
        {.what = "Build",
         .auto_build = false,
         .act = [](DesignEditor* e) { e->BuildCommand(e->ShownFields()); },
         .build = kEditorBuild},
        {.what = "Build",
         .auto_build = true,
         .act = [](DesignEditor* e) { e->BuildCommand(e->ShownFields()); },
         .build = kEditorBuildPlay},
        {.what = "typed field committed",
         .auto_build = true,
         .act = [&](DesignEditor* e) { e->FieldCommitted(typed(e)); },
         .build = kEditorBuildPlay},
        {.what = "typed field committed",
         .auto_build = false,
         .act = [&](DesignEditor* e) { e->FieldCommitted(typed(e)); },
         .build = 0},
        {.what = "untouched field committed",
         .auto_build = true,
         .act = [](DesignEditor* e) { e->FieldCommitted(e->ShownFields()); },
         .build = 0},
        {.what = "choice",
         .auto_build = true,
         .act = [](DesignEditor* e) { e->ChoiceChanged(e->ShownFields()); },
         .build = kEditorBuildPlay},
        {.what = "choice",
         .auto_build = false,
         .act = [](DesignEditor* e) { e->ChoiceChanged(e->ShownFields()); },
         .build = 0},
        {.what = "tab change with a change",
         .auto_build = true,
         .act = [&](DesignEditor* e) { e->TabChanged(2, typed(e)); },
         .build = kEditorBuildPlay},
        {.what = "tab change without one",
         .auto_build = true,
         .act = [](DesignEditor* e) { e->TabChanged(2, e->ShownFields()); },
         .build = 0},
        {.what = "load",
         .auto_build = true,
         .act = [&](DesignEditor* e) { e->LoadFile(file.c_str()); },
         .build = kEditorBuildPlay},
        {.what = "load",
         .auto_build = false,
         .act = [&](DesignEditor* e) { e->LoadFile(file.c_str()); },
         .build = 0},
        {.what = "failed load",
         .auto_build = true,
         .act = [&](DesignEditor* e) { e->LoadFile(dir.File("no").c_str()); },
         .build = 0},
        {.what = "initialize",
         .auto_build = true,
         .act = [](DesignEditor* e) { e->Initialize(); },
         .build = kEditorBuildPlay},
        {.what = "initialize",
         .auto_build = false,
         .act = [](DesignEditor* e) { e->Initialize(); },
         .build = 0},
        {.what = "randomize",
         .auto_build = false,
         .act = [](DesignEditor* e) { e->Randomize(); },
         .build = kEditorBuildPlay},
        {.what = "mutate",
         .auto_build = false,
         .act = [](DesignEditor* e) { e->Mutate(e->ShownFields()); },
         .build = kEditorBuildPlay},
        {.what = "copy",
         .auto_build = true,
         .act =
             [](DesignEditor* e) {
                 // BeginCopy opens the copy session. Changes made inside it wait for EndCopy
                 // before anything builds.
                 e->BeginCopy();
                 // The dialog selects the To tab: its change reads tab 1 back, and builds nothing.
                 ASSERT_TRUE(e->CopyUnit(0, 2));
                 // The tab change inside the session reads tab 1's fields back but does not build.
                 // The build comes only from EndCopy.
                 e->TabChanged(2, e->ShownFields());
                 EXPECT_FALSE(e->TakeUpdates() & kEditorBuildPlay);
                 // Ending with true keeps the copy, and with Auto Build on that build plays.
                 e->EndCopy(true);
             },
         .build = kEditorBuildPlay},
        {.what = "copy",
         .auto_build = false,
         .act =
             [](DesignEditor* e) {
                 e->BeginCopy();
                 e->CopyUnit(0, 2);
                 // Without Auto Build even a kept copy raises no build flag.
                 e->EndCopy(true);
             },
         .build = 0},
        {.what = "copy cancelled",
         .auto_build = true,
         .act =
             [](DesignEditor* e) {
                 e->BeginCopy();
                 // A cancelled copy leaves nothing to build.
                 e->EndCopy(false);
             },
         .build = 0},
        {.what = "save",
         .auto_build = true,
         .act = [&](DesignEditor* e) { e->SaveFile(dir.File("s.qvnoise").c_str()); },
         .build = 0},
    };
    // Each row opens a fresh editor whose opening flags were already taken, so only the act's
    // flags are checked.
    for (const AutoBuildCase& c : cases) {
        DesignEditor editor;
        OpenFresh(&editor, c.auto_build);
        c.act(&editor);
        const uint32_t updates = editor.TakeUpdates();
        // Masked to the two build flags, because display flags differ from one act to the next.
        EXPECT_EQ(updates & (kEditorBuild | kEditorBuildPlay), c.build)
            << c.what << (c.auto_build ? " with" : " without") << " Auto Build";
    }
}

TEST(DesignEditorAutoBuild, AutoBuildClampsAndShowsOnlyWhenTheClampChangedAValue) {
    DesignEditor editor;
    OpenFresh(&editor, true);
    DesignUnitFields fields = editor.ShownFields();
    fields.pan = "50";
    // ControlChanged marks the typing, and FieldCommitted then reads it back and, with Auto Build
    // on, clamps and builds.
    editor.ControlChanged();
    editor.FieldCommitted(fields);
    // Within range: built and played, the controls left as they were typed.
    uint32_t updates = editor.TakeUpdates();
    EXPECT_TRUE(updates & kEditorBuildPlay);
    // 50 is within range, so the controls are not redrawn and the typed text stays as it is.
    EXPECT_FALSE(updates & kEditorShowUnit);

    // 500 is beyond the pan range, so the build brings it down to 100 and the controls are redrawn
    // to show it.
    fields.pan = "500";
    editor.ControlChanged();
    editor.FieldCommitted(fields);
    updates = editor.TakeUpdates();
    EXPECT_TRUE(updates & kEditorShowUnit);
    EXPECT_EQ(editor.design().units[0].pan, 100);
    // The clamped value replaced the step, which undo takes back as a whole.
    ASSERT_TRUE(editor.Undo(editor.ShownFields()));
    EXPECT_EQ(editor.design().units[0].pan, 50);
}

TEST(DesignEditorAutoBuild, NothingBuildsOnceClosed) {
    DesignEditor editor;
    OpenFresh(&editor, true);
    // Close with true, given the shown fields. After it, the editor reports closed.
    editor.Close(true, editor.ShownFields());
    EXPECT_TRUE(editor.closed());
    // A late choice change from the window after closing must raise no build.
    editor.ChoiceChanged(editor.ShownFields());
    EXPECT_FALSE(editor.TakeUpdates() & kEditorBuildPlay);
}

// ---- Load, Save and the working copy ----------------------------------------------------

TEST(DesignEditorFiles, AFailedLoadOrSaveKeepsEverythingAndNamesTheCause) {
    TempDir dir;
    DesignEditor editor;
    OpenFresh(&editor);
    DesignUnitFields fields = editor.ShownFields();
    fields.pan = "25";
    // Leaving tab 4 commits pan 25, so the state that must survive differs from the starting
    // design.
    editor.TabChanged(3, fields);
    editor.TakeUpdates();
    const NoiseDesign before = editor.design();

    EXPECT_FALSE(editor.LoadFile(dir.File("missing.qvnoise").c_str()));
    // A 300-character name is longer than common file systems allow for one name, so the open
    // fails with a different cause.
    const std::string long_path(300, 'a');
    EXPECT_FALSE(editor.LoadFile(long_path.c_str()));
    EXPECT_FALSE(editor.SaveFile(dir.File("no/such/folder.qvnoise").c_str()));
    EXPECT_TRUE(NoiseDesign_Equal(&before, &editor.design()));
    EXPECT_EQ(editor.current_unit(), 3);
    EXPECT_EQ(editor.current_path(), "");
    // A failed load or save redraws nothing, reselects no tab and retitles nothing.
    EXPECT_EQ(editor.TakeUpdates() & (kEditorShowUnit | kEditorShowTitle | kEditorSelectTab), 0u);
    const std::vector<DesignEditorMessage> messages = editor.TakeMessages();
    // One message for each failure, in the order they happened. The causes are the system's error
    // texts.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "load qvnoise error");
    EXPECT_EQ(messages[0].cause, "No such file or directory");
    EXPECT_EQ(messages[1].cause, "File name too long");
    EXPECT_EQ(messages[2].text, "save qvnoise error");
    EXPECT_EQ(messages[2].path, dir.File("no/such/folder.qvnoise"));
    EXPECT_EQ(messages[2].cause, "No such file or directory");
    EXPECT_TRUE(messages[2].has_path);
}

TEST(DesignEditorFiles, ADamagedPresetGivesTheStartingDesign) {
    DesignEditor editor;
    OpenFresh(&editor);
    editor.Randomize();
    editor.TakeUpdates();
    // Bytes that do not load as a design.
    const char junk[] = "QVNOISE-garbage";
    // The preset is given as bytes. The path only names it in the message.
    editor.LoadPreset(":/presets/x.qvnoise", junk, sizeof junk);
    NoiseDesign starting;
    ASSERT_TRUE(NoiseDesign_Allocate(&starting, 4, 3));
    NoiseDesign_SetDefaults(&starting);
    // A damaged preset falls back to the starting design rather than keeping the randomized one.
    EXPECT_TRUE(NoiseDesign_Equal(&starting, &editor.design()));
    const std::vector<DesignEditorMessage> messages = editor.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].path, ":/presets/x.qvnoise");
    EXPECT_EQ(messages[0].cause, "the preset is missing or damaged");
}

// With Auto Build off, a committed field or a changed choice is written to the working copy at
// once (nothing built), so that a crash right after it loses nothing; undo takes it back.
TEST(DesignEditorFiles, EveryCommittedFieldAndChoiceReachesTheWorkingCopy) {
    struct Case {
        const char* what;
        std::function<void(DesignUnitFields*)> change;
        std::function<bool(const NoiseUnit&)> holds;
        bool is_choice;
    };
    const std::vector<Case> cases = {
        {.what = "pan",
         .change = [](DesignUnitFields* f) { f->pan = "42"; },
         .holds = [](const NoiseUnit& u) { return u.pan == 42; },
         .is_choice = false},
        {.what = "point seconds",
         .change = [](DesignUnitFields* f) { f->point_seconds[1] = "0.25"; },
         .holds = [](const NoiseUnit& u) { return u.points[1].time_ms == 250; },
         .is_choice = false},
        {.what = "frequency",
         .change = [](DesignUnitFields* f) { f->oscillators[1].frequency = "12.5"; },
         .holds = [](const NoiseUnit& u) { return u.freq_osc.frequency_hz == 12.5f; },
         .is_choice = false},
        {.what = "wave type",
         .change = [](DesignUnitFields* f) { f->oscillators[0].type = NOISE_WAVE_SAW; },
         .holds = [](const NoiseUnit& u) { return u.main_osc.type == NOISE_WAVE_SAW; },
         .is_choice = true},
        {.what = "reverse",
         .change = [](DesignUnitFields* f) { f->oscillators[2].reverse = true; },
         .holds = [](const NoiseUnit& u) { return u.volume_osc.reverse == 1; },
         .is_choice = true},
        {.what = "enable",
         .change = [](DesignUnitFields* f) { f->enabled = !f->enabled; },
         .holds = [](const NoiseUnit& u) { return u.enabled == 0; },
         .is_choice = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The working copy lives in the temporary folder, so each row starts with none.
        const std::string work = dir.File(kDesignWorkCopyName);
        DesignEditor editor;
        // Opening on a working copy that does not exist yet still succeeds, on the starting
        // design.
        ASSERT_TRUE(editor.Open(work, 1, false));
        editor.TakeUpdates();
        DesignUnitFields fields = editor.ShownFields();
        c.change(&fields);
        // Choices report through ChoiceChanged alone. Typed fields need ControlChanged and then
        // FieldCommitted.
        if (c.is_choice) {
            editor.ChoiceChanged(fields);
        } else {
            editor.ControlChanged();
            editor.FieldCommitted(fields);
        }
        // Auto Build is off, so the working copy is written without any build.
        EXPECT_EQ(editor.TakeUpdates() & (kEditorBuild | kEditorBuildPlay), 0u);
        // What a start after a crash finds.
        DesignState kept;
        // The file is read directly, as the next opening after a crash would read it.
        ASSERT_TRUE(DesignWorkCopy_ReadFile(work.c_str(), &kept));
        EXPECT_TRUE(c.holds(kept.design.units[0]));
        // One undo step takes the change back, in the working copy too.
        ASSERT_TRUE(editor.Undo(editor.ShownFields()));
        ASSERT_TRUE(DesignWorkCopy_ReadFile(work.c_str(), &kept));
        EXPECT_FALSE(c.holds(kept.design.units[0]));
    }
}

TEST(DesignEditorFiles, TheWorkingCopyCarriesTheWorkToTheNextOpening) {
    TempDir dir;
    const std::string work = dir.File(kDesignWorkCopyName);
    const std::string design_file = dir.File("bell.qvnoise");
    NoiseDesign closed_with;
    {
        DesignEditor editor;
        ASSERT_TRUE(editor.Open(work, 5, false));
        editor.Randomize();
        // The save gives the editor a path, which the next opening must bring back.
        ASSERT_TRUE(editor.SaveFile(design_file.c_str()));
        // Typed on tab 3 and never built: Close takes it over.
        editor.TabChanged(2, editor.ShownFields());
        DesignUnitFields fields = editor.ShownFields();
        fields.oscillators[2].frequency = "123.4";
        fields.point_seconds[1] = "0.25";
        editor.ControlChanged();
        // Close with true takes the uncommitted typing into the design and the working copy.
        editor.Close(true, fields);
        closed_with = editor.design();
        // The typed 123.4 is stored as NoiseFile_Storable gives it, not as the raw float.
        EXPECT_EQ(closed_with.units[2].volume_osc.frequency_hz, NoiseFile_Storable(123.4));
    }
    DesignEditor next;
    // The next opening reads the design, the shown unit and the path back from the working copy.
    ASSERT_TRUE(next.Open(work, 6, false));
    EXPECT_TRUE(NoiseDesign_Equal(&closed_with, &next.design()));
    EXPECT_EQ(next.current_unit(), 2);
    EXPECT_EQ(next.current_path(), design_file);
    // Typed after the Save: changes that the file does not hold, still marked.
    EXPECT_EQ(next.Title(), "Design Noise [bell.qvnoise]*");
    // The undo history is not carried over: only the state is kept.
    EXPECT_FALSE(next.CanUndo()); // a fresh history
    const uint32_t updates = next.TakeUpdates();
    EXPECT_TRUE(updates & kEditorSelectTab);
    EXPECT_TRUE(updates & kEditorShowUnit);

    // Quitting with the editor open keeps the typing as well.
    DesignUnitFields fields = next.ShownFields();
    fields.pan = "-33";
    // KeepOnExit writes the typed pan -33 without a commit, and the third opening finds it.
    next.KeepOnExit(true, fields);
    DesignEditor third;
    ASSERT_TRUE(third.Open(work, 7, false));
    EXPECT_EQ(third.design().units[2].pan, -33);

    // A damaged working copy gives the starting design with no file.
    testfiles::WriteFile(work, std::vector<uint8_t>{'Q', 'V', 'N'});
    DesignEditor fresh;
    // A working copy too short to read still opens, on the starting design.
    ASSERT_TRUE(fresh.Open(work, 8, false));
    EXPECT_EQ(fresh.current_path(), "");
    EXPECT_EQ(fresh.current_unit(), 0);
    // 44100 samples is the starting design's length, so this is the default design.
    EXPECT_EQ(fresh.design().sample_count, 44100);
}

// ---- Unsaved changes, Play after Build, Copy and Paste Design ----------------------------

// The title's "*" follows the design against the one last loaded, saved, reset or taken from
// a preset; undo back to it takes the mark away.
TEST(DesignEditorTitle, TheStarMarksChangesThatNoFileHolds) {
    TempDir dir;
    const std::string file = dir.File("bell.qvnoise");
    DesignEditor editor;
    ASSERT_TRUE(editor.Open(dir.File(kDesignWorkCopyName), 3, false));
    EXPECT_EQ(editor.Title(), "Design Noise [-]");
    DesignUnitFields fields = editor.ShownFields();
    fields.pan = "42";
    editor.ControlChanged();
    editor.FieldCommitted(fields);
    // A committed change against the last loaded or saved design adds the star.
    EXPECT_EQ(editor.Title(), "Design Noise [-]*");
    ASSERT_TRUE(editor.Undo(editor.ShownFields()));
    // Undoing back to that design removes the star again.
    EXPECT_EQ(editor.Title(), "Design Noise [-]");
    editor.Randomize();
    EXPECT_EQ(editor.Title(), "Design Noise [-]*");
    // Saving makes the current design the reference, so the star goes.
    ASSERT_TRUE(editor.SaveFile(file.c_str()));
    EXPECT_EQ(editor.Title(), "Design Noise [bell.qvnoise]");
    // The file named by the working copy plus kDesignUnsavedSuffix exists only while the star
    // shows, as the checks below follow it.
    EXPECT_FALSE(testfiles::FileExists(dir.File(kDesignWorkCopyName) + kDesignUnsavedSuffix));
    editor.Mutate(editor.ShownFields());
    EXPECT_EQ(editor.Title(), "Design Noise [bell.qvnoise]*");
    EXPECT_TRUE(testfiles::FileExists(dir.File(kDesignWorkCopyName) + kDesignUnsavedSuffix));
    ASSERT_TRUE(editor.LoadFile(file.c_str()));
    EXPECT_EQ(editor.Title(), "Design Noise [bell.qvnoise]");
    const char junk[] = "QVNOISE-garbage";
    editor.Randomize();
    editor.LoadPreset(":/presets/x.qvnoise", junk, sizeof junk);
    // Even a damaged preset resets the reference, to the starting design with no file.
    EXPECT_EQ(editor.Title(), "Design Noise [-]");
    editor.Randomize();
    // Initialize resets the reference too, so the randomized changes before it leave no star and
    // no marker file.
    editor.Initialize();
    EXPECT_EQ(editor.Title(), "Design Noise [-]");
    EXPECT_FALSE(testfiles::FileExists(dir.File(kDesignWorkCopyName) + kDesignUnsavedSuffix));
}

TEST(DesignEditorAutoBuild, PlayAfterBuildPlaysOnlyTheBuildCommand) {
    DesignEditor editor;
    OpenFresh(&editor);
    // With Play After Build on, the Build command plays even though Auto Build is off.
    editor.SetPlayAfterBuild(true);
    editor.BuildCommand(editor.ShownFields());
    EXPECT_TRUE(editor.TakeUpdates() & kEditorBuildPlay);
    // A committed field builds nothing without Auto Build.
    DesignUnitFields fields = editor.ShownFields();
    fields.pan = "7";
    editor.ControlChanged();
    editor.FieldCommitted(fields);
    // The setting reaches only the Build command. A commit without Auto Build still builds
    // nothing.
    EXPECT_EQ(editor.TakeUpdates() & (kEditorBuild | kEditorBuildPlay), 0u);
    editor.SetPlayAfterBuild(false);
    editor.BuildCommand(editor.ShownFields());
    const uint32_t updates = editor.TakeUpdates();
    // With the setting off, Build only builds.
    EXPECT_TRUE(updates & kEditorBuild);
    EXPECT_FALSE(updates & kEditorBuildPlay);
}

// The copied text, pasted into another editor, gives the same design as the controls showed
// (typing included), as one undo step; text that is no design changes nothing and says why.
TEST(DesignEditorClipboard, CopiedTextPastesTheSameDesignAsOneUndoStep) {
    DesignEditor from;
    OpenFresh(&from);
    from.Randomize();
    from.TabChanged(1, from.ShownFields());
    DesignUnitFields typed = from.ShownFields();
    typed.oscillators[0].frequency = "321.5";
    from.ControlChanged();
    std::string text;
    // Copying reads the typed 321.5 into the design first, so the text matches what the controls
    // showed.
    ASSERT_TRUE(from.CopyDesignText(typed, &text));
    EXPECT_EQ(from.design().units[1].main_osc.frequency_hz, 321.5f);
    // The text is JSON carrying this format name in quotes. A paste of text without it is refused
    // below.
    EXPECT_NE(text.find("\"murmelnoise-design\""), std::string::npos);

    DesignEditor to;
    OpenFresh(&to);
    const NoiseDesign before = to.design();
    // Pasting into a fresh editor gives exactly the copied design, shown from tab 1 with no file.
    ASSERT_TRUE(to.PasteDesignText(text));
    EXPECT_TRUE(NoiseDesign_Equal(&from.design(), &to.design()));
    EXPECT_EQ(to.current_unit(), 0);
    EXPECT_EQ(to.Title(), "Design Noise [-]*");
    EXPECT_TRUE(to.TakeMessages().empty());
    // The paste was one undo step, and one undo restores the starting design.
    ASSERT_TRUE(to.Undo(to.ShownFields()));
    EXPECT_TRUE(NoiseDesign_Equal(&before, &to.design()));

    // A design of one unit: units 2 to 4 are disabled with every number 0.
    const std::string one_unit = R"({"format": "murmelnoise-design", "version": 1,
        "sample_count": 22050, "units": [{"enabled": true, "pan": -10,
        "envelope": [{"time_ms": 0, "volume_pct": 100}, {"time_ms": 200, "volume_pct": 0}],
        "main_osc": {"type": "saw", "frequency_hz": 220.0, "volume_pct": 80.0,
                     "offset_pct": 0.0, "reverse": false},
        "freq_osc": {"type": "none", "frequency_hz": 1.0, "volume_pct": 0.0,
                     "offset_pct": 0.0, "reverse": false},
        "volume_osc": {"type": "none", "frequency_hz": 1.0, "volume_pct": 100.0,
                       "offset_pct": 0.0, "reverse": false}}]})";
    // A paste with one unit still yields the editor's four units. The missing ones are disabled,
    // with three points and zero values.
    ASSERT_TRUE(to.PasteDesignText(one_unit));
    ASSERT_EQ(to.design().units.size(), 4u);
    EXPECT_EQ(to.design().sample_count, 22050);
    EXPECT_EQ(to.design().units[0].main_osc.type, NOISE_WAVE_SAW);
    EXPECT_EQ(to.design().units[0].pan, -10);
    EXPECT_EQ(to.design().units[3].enabled, 0);
    EXPECT_EQ(to.design().units[3].main_osc.frequency_hz, 0.0f);
    EXPECT_EQ(to.design().units[3].points.size(), 3u);

    const NoiseDesign kept = to.design();
    // Empty text, text that is no JSON, JSON of another format, and file bytes are each refused
    // with one message and no change.
    for (const char* bad : {"", "hello", "{\"format\": \"other\"}", "QVNOISE-"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(to.PasteDesignText(bad));
        EXPECT_TRUE(NoiseDesign_Equal(&kept, &to.design()));
        const std::vector<DesignEditorMessage> messages = to.TakeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "paste design");
        EXPECT_EQ(messages[0].path, "clipboard");
        EXPECT_FALSE(messages[0].cause.empty());
    }
}

// A matched design replaces the design as one undo step, shown from tab 1 with no file, and
// builds; one of more points than the editor holds changes nothing.
TEST(DesignEditorClipboard, ATakenDesignIsOneUndoStepAndBuilds) {
    DesignEditor editor;
    OpenFresh(&editor);
    // Tab 3 is shown first, to check that taking a design returns to tab 1.
    editor.TabChanged(2, editor.ShownFields());
    editor.TakeUpdates();
    const NoiseDesign before = editor.design();
    NoiseDesign matched;
    // Allocated with the editor's unit and point counts. Members set nowhere below keep what
    // Allocate gives them.
    ASSERT_TRUE(NoiseDesign_Allocate(&matched, kNoiseEditorUnitCount, kNoiseEditorPointCount));
    matched.sample_count = 12345;
    matched.units[0].enabled = 1;
    matched.units[0].main_osc = {NOISE_WAVE_SAW, 330.0f, 90.0f, 0.0f, 0};
    matched.units[0].points[0] = {5, 100};
    matched.units[0].drive_pct = 40;
    matched.flanger = {2.0f, 6.0f, 30, 50};
    // Taking the design plays it even with Auto Build off, and sets the star because no file holds
    // it.
    ASSERT_TRUE(editor.TakeDesign(matched));
    EXPECT_EQ(editor.design().sample_count, 12345);
    EXPECT_EQ(editor.design().units[0].main_osc.frequency_hz, 330.0f);
    EXPECT_EQ(editor.design().units[0].drive_pct, 40);
    EXPECT_EQ(editor.design().flanger.delay_ms, 2.0f);
    EXPECT_EQ(editor.current_unit(), 0);
    EXPECT_EQ(editor.Title(), "Design Noise [-]*");
    EXPECT_NE(editor.TakeUpdates() & kEditorBuildPlay, 0u);
    ASSERT_TRUE(editor.Undo(editor.ShownFields()));
    EXPECT_TRUE(NoiseDesign_Equal(&before, &editor.design()));
    ASSERT_TRUE(editor.Redo(editor.ShownFields()));
    EXPECT_EQ(editor.design().sample_count, 12345);

    NoiseDesign long_unit;
    // A unit with five points is more than the editor holds, so TakeDesign refuses it with one
    // message.
    ASSERT_TRUE(NoiseDesign_Allocate(&long_unit, 1, 5));
    const NoiseDesign kept = editor.design();
    EXPECT_FALSE(editor.TakeDesign(long_unit));
    EXPECT_TRUE(NoiseDesign_Equal(&kept, &editor.design()));
    const std::vector<DesignEditorMessage> messages = editor.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "take design");
}

// ---- Locks --------------------------------------------------------------------------------

// Randomize and Mutate leave every locked part as it was, seed after seed, and change the
// rest; undo takes a lock back; the next opening finds the locks in the working copy.
TEST(DesignEditorLocks, RandomizeAndMutateLeaveLockedPartsAlone) {
    TempDir dir;
    const std::string work = dir.File(kDesignWorkCopyName);
    DesignEditor editor;
    ASSERT_TRUE(editor.Open(work, 11, false));
    // Randomized first, so that the locked values are not defaults that a draw could happen to
    // give again.
    editor.Randomize();
    // Unit 3 gets effects by hand, as a person types them, so that its locked effects have
    // something to keep.
    editor.TabChanged(2, editor.ShownFields());
    DesignUnitFields typed = editor.ShownFields();
    typed.effects.filter_mode = NOISE_FILTER_LOWPASS;
    typed.effects.cutoff = "800";
    typed.effects.drive = "40";
    typed.effects.crush_bits = "6";
    editor.ControlChanged();
    // The effects are committed on unit 2 the way typing reaches it, since Randomize alone may
    // give that unit none.
    editor.FieldCommitted(typed);
    ASSERT_EQ(editor.design().units[2].filter.mode, NOISE_FILTER_LOWPASS);
    ASSERT_EQ(editor.design().units[2].drive_pct, 40);
    const NoiseDesign start = editor.design();
    struct Lock {
        int32_t unit;
        int32_t part;
    };
    // One lock on each part kind, spread over the units. Units 0 and 2 get two locks each.
    const Lock locks[] = {{.unit = 0, .part = kLockEnvelope},  {.unit = 0, .part = kLockMainOsc},
                          {.unit = 1, .part = kLockPan},       {.unit = 2, .part = kLockFreqOsc},
                          {.unit = 3, .part = kLockVolumeOsc}, {.unit = 2, .part = kLockEffects}};
    for (const Lock& lock : locks)
        editor.SetLock(lock.unit, lock.part, true, editor.ShownFields());
    EXPECT_TRUE(editor.Locked(1, kLockPan));
    EXPECT_FALSE(editor.Locked(1, kLockEnvelope));
    // Compares a chosen member or two of each locked part with the start.
    const auto same_locked_parts = [&](const NoiseDesign& d) {
        bool points = d.units[0].points.size() == start.units[0].points.size();
        for (size_t p = 0; points && p < d.units[0].points.size(); ++p)
            points = d.units[0].points[p].time_ms == start.units[0].points[p].time_ms &&
                     d.units[0].points[p].volume_pct == start.units[0].points[p].volume_pct;
        return points && d.units[0].point_count == start.units[0].point_count &&
               d.units[0].main_osc.type == start.units[0].main_osc.type &&
               d.units[0].main_osc.frequency_hz == start.units[0].main_osc.frequency_hz &&
               d.units[1].pan == start.units[1].pan &&
               d.units[2].freq_osc.frequency_hz == start.units[2].freq_osc.frequency_hz &&
               d.units[3].volume_osc.volume_pct == start.units[3].volume_osc.volume_pct &&
               d.units[2].filter.mode == start.units[2].filter.mode &&
               d.units[2].filter.cutoff_hz == start.units[2].filter.cutoff_hz &&
               d.units[2].drive_pct == start.units[2].drive_pct &&
               d.units[2].crush.bits == start.units[2].crush.bits;
    };
    bool others_changed = false;
    // Twenty rounds alternating Randomize and Mutate, checking the locked parts after every one.
    for (int round = 0; round < 20; ++round) {
        if (round % 2 == 0)
            editor.Randomize();
        else
            editor.Mutate(editor.ShownFields());
        ASSERT_TRUE(same_locked_parts(editor.design())) << "round " << round;
        // Unit 1's main frequency and unit 0's pan are unlocked. One of them must change at some
        // point, or the locks would be holding everything.
        others_changed |= editor.design().units[1].main_osc.frequency_hz !=
                              start.units[1].main_osc.frequency_hz ||
                          editor.design().units[0].pan != start.units[0].pan;
    }
    EXPECT_TRUE(others_changed);

    // Randomize reaches an unlocked unit's effects now and then.
    bool effects_changed = false;
    // Up to sixty draws until unlocked unit 1 has effects. Draws add effects only some of the
    // time.
    for (int round = 0; round < 60 && !effects_changed; ++round) {
        editor.Randomize();
        ASSERT_TRUE(same_locked_parts(editor.design())) << "round " << round;
        effects_changed = NoiseUnit_HasEffects(editor.design().units[1]);
    }
    EXPECT_TRUE(effects_changed);

    // The locks go to the next opening; undo takes the last lock back.
    DesignEditor next;
    // The next opening reads the locks from the working copy and raises kEditorShowLocks to show
    // them.
    ASSERT_TRUE(next.Open(work, 12, false));
    EXPECT_EQ(next.locks(), editor.locks());
    EXPECT_TRUE(next.TakeUpdates() & kEditorShowLocks);
    // Unlocking is an undo step, so the undo below restores the lock.
    next.SetLock(1, kLockPan, false, next.ShownFields());
    EXPECT_FALSE(next.Locked(1, kLockPan));
    ASSERT_TRUE(next.Undo(next.ShownFields()));
    EXPECT_TRUE(next.Locked(1, kLockPan));
    // A lock is no change of the design: the title gets no mark from it.
    EXPECT_EQ(next.Modified(), editor.Modified());
}

// Working copies keep the locks as bits: the first five parts where they have always been
// (unit * 5 + part), the effects after all of them, so that a copy written before effects could
// be locked reads back with the same locks.
TEST(DesignEditorLocks, BitsKeepTheirPlacesInWorkingCopies) {
    struct BitCase {
        int32_t unit;
        int32_t part;
        uint32_t bit;
    };
    // A bit is unit * 5 + part for the first five parts, so unit 1's pan is 5 + 1 = bit 6 and unit
    // 3's volume oscillator is 15 + 4 = bit 19. Effects take bit 20 + unit. A unit or part out of
    // range gives no bit.
    const BitCase cases[] = {
        {.unit = 0, .part = kLockEnvelope, .bit = 1u << 0},
        {.unit = 1, .part = kLockPan, .bit = 1u << 6},
        {.unit = 3, .part = kLockVolumeOsc, .bit = 1u << 19},
        {.unit = 0, .part = kLockEffects, .bit = 1u << 20},
        {.unit = 3, .part = kLockEffects, .bit = 1u << 23},
        {.unit = 4, .part = kLockPan, .bit = 0},
        {.unit = 0, .part = kDesignLockParts, .bit = 0},
    };
    uint32_t all = 0;
    for (const BitCase& c : cases) {
        EXPECT_EQ(DesignLock_Bit(c.unit, c.part), c.bit) << c.unit << " " << c.part;
    }
    for (int32_t unit = 0; unit < kNoiseEditorUnitCount; ++unit)
        for (int32_t part = 0; part < kDesignLockParts; ++part) {
            // No two pairs of unit and part may share a bit.
            EXPECT_EQ(all & DesignLock_Bit(unit, part), 0u) << unit << " " << part;
            all |= DesignLock_Bit(unit, part);
        }
    // Together the pairs make up exactly kDesignLockAll, with no bit missing or extra.
    EXPECT_EQ(all, kDesignLockAll);
}

} // namespace
