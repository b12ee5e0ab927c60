// The Design Noise dialog's effect controls and spectrogram: the Effects group and the design's
// strip show and read back the editor's texts, are relabelled in Japanese with nothing cut
// off, reach the design through Build and Undo in the real dialog, and the spectrogram draws
// the built sound and is switched off and on by Setting > Spectrum, which is remembered.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <sys/stat.h>

#include "engine/shell/ui_text_table.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/view/current_sample.h"
#include "gui/design/dialogs/effects_panel.h"
#include "gui/design/dialogs/sonogram_view.h"
#include "tests/gui/test_design_dialog_fixture.h"

namespace designtest {
namespace {

// The values are unusual on purpose, such as a cutoff with three decimals. Show then Read must
// return the exact same strings.
DesignUnitEffectFields SomeUnitEffects() {
    DesignUnitEffectFields fields;
    fields.filter_mode = NOISE_FILTER_BANDPASS;
    fields.cutoff = "12345.678";
    fields.cutoff_end = "20000.0";
    fields.sweep = "10000";
    fields.resonance = "100";
    fields.drive = "55";
    fields.crush_bits = "15";
    fields.crush_rate = "44100";
    return fields;
}

// Jump slot 1 is left as empty strings, the off state, next to a filled slot 0.
DesignEffectFields SomeDesignEffects() {
    DesignEffectFields fields;
    fields.jump_time[0] = "10000";
    fields.jump_semitones[0] = "-48.0";
    fields.jump_time[1] = "";
    fields.jump_semitones[1] = "";
    fields.repeat = "10000";
    fields.flanger_delay = "0.1";
    fields.flanger_delay_end = "19.875";
    fields.flanger_feedback = "-95";
    fields.flanger_mix = "100";
    return fields;
}

// Compares every field the unit panel shows, including the filter mode index.
bool SameUnitEffects(const DesignUnitEffectFields& a, const DesignUnitEffectFields& b) {
    return a.filter_mode == b.filter_mode && a.cutoff == b.cutoff && a.cutoff_end == b.cutoff_end &&
           a.sweep == b.sweep && a.resonance == b.resonance && a.drive == b.drive &&
           a.crush_bits == b.crush_bits && a.crush_rate == b.crush_rate;
}

bool SameDesignEffects(const DesignEffectFields& a, const DesignEffectFields& b) {
    // Every pitch-jump slot up to kNoiseMaxPitchJumps is compared, the empty ones included.
    for (int j = 0; j < kNoiseMaxPitchJumps; ++j)
        if (a.jump_time[j] != b.jump_time[j] || a.jump_semitones[j] != b.jump_semitones[j])
            return false;
    return a.repeat == b.repeat && a.flanger_delay == b.flanger_delay &&
           a.flanger_delay_end == b.flanger_delay_end && a.flanger_feedback == b.flanger_feedback &&
           a.flanger_mix == b.flanger_mix;
}

// Every label shows its whole text and every field its longest usual value.
void ExpectNothingCutOff(QGroupBox* panel) {
    // Sizes are only meaningful once the window is shown and the layout has run. processEvents
    // lets pending layout requests settle.
    panel->window()->show();
    panel->adjustSize();
    panel->layout()->activate();
    QCoreApplication::processEvents();
    const QFontMetrics title(panel->font());
    EXPECT_GE(panel->width(), title.horizontalAdvance(panel->title()));
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString();
        EXPECT_GE(label->height(), label->fontMetrics().height()) << label->text().toStdString();
    }
    for (QLineEdit* edit : panel->findChildren<QLineEdit*>()) {
        // The text area inside the frame and margins.
        const int room = edit->width() - 8;
        EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(edit->text()))
            << edit->objectName().toStdString() << " " << edit->text().toStdString();
        if (!edit->placeholderText().isEmpty()) {
            // The placeholder ("off" or its Japanese text) must fit as well as the value does.
            EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(edit->placeholderText()))
                << edit->objectName().toStdString();
        }
    }
    for (QComboBox* combo : panel->findChildren<QComboBox*>()) {
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_GE(combo->width(), combo->fontMetrics().horizontalAdvance(combo->itemText(i)))
                << combo->itemText(i).toStdString();
    }
}

class EffectsPanelTest : public ::testing::Test {
  protected:
    // Japanese mode is reset after each test, even a failed one, so later tests start in English.
    void TearDown() override { UiText_SetJapaneseMode(false); }
};

TEST_F(EffectsPanelTest, PanelsShowAndReadBackTheirFieldsInBothLanguages) {
    // Each language gets a fresh host and fresh panels, so labels are built in that language from
    // the start.
    for (const bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        UiText_SetJapaneseMode(japanese);
        QWidget host;
        UnitEffectsPanel unit(&host);
        DesignEffectsPanel strip(&host);
        unit.Show(SomeUnitEffects());
        strip.Show(SomeDesignEffects());
        EXPECT_TRUE(SameUnitEffects(unit.Read(), SomeUnitEffects()));
        EXPECT_TRUE(SameDesignEffects(strip.Read(), SomeDesignEffects()));
        // A mode outside the list selects nothing and reads back as none.
        DesignUnitEffectFields none = SomeUnitEffects();
        // Mode -1 lies outside the combo's items. Read must report it as -1 rather than falling
        // back to the first item.
        none.filter_mode = -1;
        unit.Show(none);
        EXPECT_EQ(unit.Read().filter_mode, -1);
        unit.Show(SomeUnitEffects());

        auto* combo = unit.findChild<QComboBox*>("comboFilterMode");
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(combo->count(), kNoiseFilterModeCount);
        EXPECT_EQ(unit.title().toStdString(), japanese ? "エフェクト" : "Effects");
        EXPECT_EQ(combo->itemText(NOISE_FILTER_LOWPASS).toStdString(),
                  japanese ? "ローパス" : "Lowpass");
        EXPECT_EQ(strip.title().toStdString(), japanese ? "全体のエフェクト" : "Design Effects");
        EXPECT_EQ(
            strip.findChild<QLineEdit*>("editJumpSemitones2")->placeholderText().toStdString(),
            japanese ? "なし" : "off");
        // Every English text of the panels has its Japanese row.
        if (japanese) {
            for (QLabel* label : host.findChildren<QLabel*>()) {
                const std::string text = label->text().toStdString();
                // The unit signs Hz, ms and % stay Latin. Any other label with lowercase ASCII
                // letters counts as English left untranslated.
                const bool unit_sign = text == "Hz" || text == "ms" || text == "%";
                EXPECT_TRUE(unit_sign ||
                            text.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
                    << text;
            }
        }
        ExpectNothingCutOff(&unit);
        ExpectNothingCutOff(&strip);
    }
}

TEST_F(DesignDialogTest, EffectsReachTheDesignThroughBuildAndUndoBringsThemBack) {
    Start();
    QWidget* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    auto edit = [dialog](const char* name) { return dialog->findChild<QLineEdit*>(name); };
    ASSERT_NE(edit("editCutoff"), nullptr);
    dialog->findChild<QComboBox*>("comboFilterMode")->setCurrentIndex(NOISE_FILTER_LOWPASS);
    // 50000 is above the allowed range. Build clamps it to 20000, and the field then shows
    // "20000.0".
    edit("editCutoff")->setText("50000");
    edit("editCrushBits")->setText("3");
    // "12" semitones is stored in tenths as 120. Only the first jump slot is filled, so
    // pitch_jump_count is 1.
    edit("editJumpSemitones1")->setText("12");
    edit("editJumpTime1")->setText("250");
    edit("editFlangerDelay")->setText("2.5");
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    const NoiseDesign& design = *DesignDialog_Design();
    EXPECT_EQ(design.units[0].filter.mode, NOISE_FILTER_LOWPASS);
    EXPECT_EQ(design.units[0].filter.cutoff_hz, 20000.0f);
    EXPECT_EQ(design.units[0].crush.bits, 3);
    EXPECT_EQ(design.pitch_jump_count, 1);
    EXPECT_EQ(design.pitch_jumps[0].semitones_tenths, 120);
    EXPECT_EQ(design.pitch_jumps[0].time_ms, 250);
    EXPECT_EQ(design.flanger.delay_ms, 2.5f);
    // Build shows the clamped cutoff.
    EXPECT_EQ(edit("editCutoff")->text().toStdString(), "20000.0");

    // Unit 2's group shows unit 2; the design's strip stays.
    DesignDialog_SelectTab(1);
    // Tab 1 shows unit 2, which still has default effects: filter off, crush 0. The design-wide
    // strip keeps the jump, now formatted as "12.0".
    EXPECT_EQ(dialog->findChild<QComboBox*>("comboFilterMode")->currentIndex(), NOISE_FILTER_OFF);
    EXPECT_EQ(edit("editCrushBits")->text().toStdString(), "0");
    EXPECT_EQ(edit("editJumpSemitones1")->text().toStdString(), "12.0");

    // Undo goes back to the design before Build, with no effects, and returns to unit 0. The
    // fields show the defaults again.
    DesignDialog_RunCommand(DESIGN_CMD_UNDO);
    EXPECT_FALSE(NoiseDesign_UsesEffects(*DesignDialog_Design()));
    EXPECT_EQ(DesignDialog_CurrentUnit(), 0);
    EXPECT_EQ(edit("editCutoff")->text().toStdString(), "1000.0");
    EXPECT_EQ(edit("editJumpSemitones1")->text().toStdString(), "");
    DesignDialog_RunCommand(DESIGN_CMD_REDO);
    EXPECT_EQ(DesignDialog_Design()->units[0].crush.bits, 3);
    DesignDialog_SelectTab(0);
    // After Redo, returning to unit 0's tab shows the crush bits restored to 3.
    EXPECT_EQ(edit("editCrushBits")->text().toStdString(), "3");
}

TEST_F(DesignDialogTest, SpectrogramDrawsTheBuiltSoundAndIsSwitchedByTheSettingMenu) {
    Start();
    QWidget* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // The view is looked up as a plain QWidget by object name and then cast to its view class.
    auto* view = static_cast<SpectrogramView*>(dialog->findChild<QWidget*>("spectrogramView"));
    auto* action = dialog->findChild<QAction*>("actionSpectrum");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isChecked());
    EXPECT_FALSE(view->isHidden());

    // A 1 kHz sine: its row is the loudest of the grid's middle column.
    Combo(1013)->setCurrentIndex(NOISE_WAVE_SINE);
    Type(1005, "1000");
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    const SpectrogramGrid& grid = view->grid();
    ASSERT_GT(grid.columns, 0);
    EXPECT_FALSE(view->image().isNull());
    // The checked column lies a quarter of the way through the sound.
    const int32_t middle = grid.columns / 4;
    int32_t loudest = 0;
    // The rows are searched for the loudest one, with row 0 as the starting candidate.
    for (int32_t row = 1; row < grid.rows; ++row)
        if (grid.Level(middle, row) > grid.Level(middle, loudest)) loudest = row;
    // A 1000 Hz sine must peak within one row of the row Spectrogram_RowOfHz gives for 1000 Hz.
    EXPECT_NEAR(loudest, Spectrogram_RowOfHz(1000.0, grid.rows, grid.low_hz, grid.high_hz), 1);

    // Off: hidden, remembered, and a build analyses nothing.
    action->trigger();
    EXPECT_FALSE(action->isChecked());
    EXPECT_TRUE(view->isHidden());
    struct stat info;
    // Switching the spectrum off creates the marker file in the data folder. stat returning 0
    // means it exists.
    EXPECT_EQ(stat(DataFile(kSpectrumOffTrigger).c_str(), &info), 0);
    Type(1005, "4000");
    DesignDialog_RunCommand(DESIGN_CMD_BUILD);
    // `grid` is a reference to the view's grid. A peak still on the 1000 Hz row shows that the
    // 4000 Hz build was not analysed.
    int32_t still = 0;
    for (int32_t row = 1; row < grid.rows; ++row)
        if (grid.Level(middle, row) > grid.Level(middle, still)) still = row;
    EXPECT_EQ(still, loudest);

    // The next opening keeps it off.
    DesignDialog_RunCommand(DESIGN_CMD_CLOSE);
    // Closing only queues deletion. Flushing DeferredDelete lets the next Edit Noise build a fresh
    // dialog, which reads the marker again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_->RunCommand(CMD_EDIT_NOISE);
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    view = static_cast<SpectrogramView*>(dialog->findChild<QWidget*>("spectrogramView"));
    action = dialog->findChild<QAction*>("actionSpectrum");
    EXPECT_FALSE(action->isChecked());
    EXPECT_TRUE(view->isHidden());

    // On again: the sound of now is drawn at once, and the marker is gone.
    action->trigger();
    EXPECT_FALSE(view->isHidden());
    EXPECT_NE(stat(DataFile(kSpectrumOffTrigger).c_str(), &info), 0);
    const SpectrogramGrid& drawn = view->grid();
    ASSERT_GT(drawn.columns, 0);
    loudest = 0;
    for (int32_t row = 1; row < drawn.rows; ++row)
        if (drawn.Level(drawn.columns / 4, row) > drawn.Level(drawn.columns / 4, loudest))
            loudest = row;
    EXPECT_NEAR(loudest, Spectrogram_RowOfHz(4000.0, drawn.rows, drawn.low_hz, drawn.high_hz), 1);
}

TEST(SpectrogramImage, LevelsRunFromBlackAtTheFloorToWhiteAtFullScaleWithLowRowsAtTheBottom) {
    SpectrogramGrid grid;
    grid.columns = 2;
    grid.rows = 3;
    grid.floor_db = -90.0f;
    // Levels are stored column by column. Column 0 holds rows 0..2 = {-90, -45, 0} and column 1
    // holds {0, -90, -200}. Image y is rows - 1 - row, so row 0 is drawn at y 2.
    grid.level_db = {-90.0f, -45.0f, 0.0f, 0.0f, -90.0f, -200.0f};
    const QImage image = SpectrogramView_Image(grid);
    ASSERT_EQ(image.size(), QSize(2, 3));
    EXPECT_EQ(image.pixel(0, 2), qRgb(0, 0, 0));       // column 0, row 0 at the bottom
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)); // column 0, row 2 at the top
    EXPECT_EQ(image.pixel(1, 2), qRgb(255, 255, 255));
    // Column 1, row 2 is -200 dB, below the -90 floor, and is clamped to black.
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0)); // below the floor is black as well
    // The middle level is neither, and brighter levels are brighter.
    EXPECT_NE(image.pixel(0, 1), qRgb(0, 0, 0));
    float last = -1.0f;
    // Lightness must never fall as the level rises from 0 to 1 in steps of 0.1.
    for (int i = 0; i <= 10; ++i) {
        const QColor colour(SpectrogramView_Colour(i / 10.0f));
        const float light = colour.lightnessF();
        EXPECT_GE(light, last) << i;
        last = light;
    }
    // A default grid with no columns or rows yields a null image.
    EXPECT_TRUE(SpectrogramView_Image(SpectrogramGrid{}).isNull());
}

} // namespace
} // namespace designtest
