// The Effects group, the design's effect strip and the spectrogram of the Design Noise dialog.
//
// Sections: helpers; the Effects group; the design's strip; the area in the dialog.
#include "gui/design/dialogs/effects_panel.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include "engine/shell/app_config.h"
#include "engine/shell/ui_text_table.h"
#include "engine/view/current_sample.h"
#include "gui/design/dialogs/sonogram_view.h"
#include "ui_PANEL_DESIGN_EFFECTS.h"
#include "ui_PANEL_UNIT_EFFECTS.h"

namespace {

// ---- Helpers ----------------------------------------------------------------------------

QString Text(const std::string& text) {
    // Converts an engine text to a QString, reading it as UTF-8 up to its first NUL byte.
    return QString::fromUtf8(text.c_str());
}

std::string FieldText(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// The text the widget currently holds, as the Designer file wrote it, is the key that
// UiText_Effect looks up for the current language.
QString Relabelled(const QString& english) {
    return QString::fromUtf8(UiText_Effect(english.toUtf8().constData()));
}

// Every text of the panel in the current language: the title, the labels, the list entries
// and the fields' placeholders and tips.
void Relabel(QGroupBox* panel) {
    // Each text is read back from the widget and used as its own key, so this runs once, right
    // after setupUi, while the widgets still hold the Designer file's texts.
    panel->setTitle(Relabelled(panel->title()));
    for (QLabel* label : panel->findChildren<QLabel*>())
        label->setText(Relabelled(label->text()));
    for (QComboBox* combo : panel->findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, Relabelled(combo->itemText(i)));
    for (QLineEdit* edit : panel->findChildren<QLineEdit*>()) {
        // Only fields that have a placeholder or a tip are looked up; empty ones are left as they
        // are.
        if (!edit->placeholderText().isEmpty())
            edit->setPlaceholderText(Relabelled(edit->placeholderText()));
        if (!edit->toolTip().isEmpty()) edit->setToolTip(Relabelled(edit->toolTip()));
    }
}

// Fields as wide as the longest text they normally hold (longer texts scroll).
void FixWidth(QLineEdit* edit, const char* longest) {
    const QFontMetrics metrics(edit->font());
    // The width is the pixel advance of the sample text in the field's own font plus 14 pixels; if
    // "00000" measures 35 pixels, the field is 49 pixels wide.
    edit->setFixedWidth(metrics.horizontalAdvance(QString::fromLatin1(longest)) + 14);
}

} // namespace

// ---- The Effects group --------------------------------------------------------------------

UnitEffectsPanel::UnitEffectsPanel(QWidget* parent)
    : QGroupBox(parent), ui_(std::make_unique<Ui::UnitEffectsPanel>()) {
    // setupUi creates the child widgets that Relabel and FixWidth then walk over, so it has to
    // come first.
    ui_->setupUi(this);
    Relabel(this);
    // Both cutoff fields are sized for a nine-character value with decimals; the other five are
    // sized for five digits.
    for (QLineEdit* edit : {ui_->editCutoff, ui_->editCutoffEnd})
        FixWidth(edit, "20000.000");
    for (QLineEdit* edit : {ui_->editSweep, ui_->editResonance, ui_->editDrive, ui_->editCrushBits,
                            ui_->editCrushRate})
        FixWidth(edit, "00000");
}

UnitEffectsPanel::~UnitEffectsPanel() = default;

void UnitEffectsPanel::Show(const DesignUnitEffectFields& fields) {
    // The stored mode is used directly as the list row, so the mode numbers of
    // DesignUnitEffectFields and the order of the list's entries in the Designer file must agree.
    ui_->comboFilterMode->setCurrentIndex(fields.filter_mode);
    ui_->editCutoff->setText(Text(fields.cutoff));
    ui_->editCutoffEnd->setText(Text(fields.cutoff_end));
    ui_->editSweep->setText(Text(fields.sweep));
    ui_->editResonance->setText(Text(fields.resonance));
    ui_->editDrive->setText(Text(fields.drive));
    ui_->editCrushBits->setText(Text(fields.crush_bits));
    ui_->editCrushRate->setText(Text(fields.crush_rate));
}

// The mirror of Show: it returns the texts unparsed, as typed, so Show(Read()) leaves every
// control unchanged.
DesignUnitEffectFields UnitEffectsPanel::Read() const {
    DesignUnitEffectFields fields;
    fields.filter_mode = ui_->comboFilterMode->currentIndex();
    fields.cutoff = FieldText(ui_->editCutoff);
    fields.cutoff_end = FieldText(ui_->editCutoffEnd);
    fields.sweep = FieldText(ui_->editSweep);
    fields.resonance = FieldText(ui_->editResonance);
    fields.drive = FieldText(ui_->editDrive);
    fields.crush_bits = FieldText(ui_->editCrushBits);
    fields.crush_rate = FieldText(ui_->editCrushRate);
    return fields;
}

// ---- The design's strip -------------------------------------------------------------------

DesignEffectsPanel::DesignEffectsPanel(QWidget* parent)
    : QGroupBox(parent), ui_(std::make_unique<Ui::DesignEffectsPanel>()) {
    // As with the Effects group, the controls must exist before Relabel and FixWidth can reach
    // them.
    ui_->setupUi(this);
    Relabel(this);
    for (QLineEdit* edit : {ui_->editJumpTime1, ui_->editJumpTime2, ui_->editRepeat})
        FixWidth(edit, "00000");
    for (QLineEdit* edit : {ui_->editJumpSemitones1, ui_->editJumpSemitones2})
        FixWidth(edit, "-00.0");
    for (QLineEdit* edit : {ui_->editFlangerDelay, ui_->editFlangerDelayEnd})
        FixWidth(edit, "00.000");
    for (QLineEdit* edit : {ui_->editFlangerFeedback, ui_->editFlangerMix})
        FixWidth(edit, "-000");
}

DesignEffectsPanel::~DesignEffectsPanel() = default;

void DesignEffectsPanel::Show(const DesignEffectFields& fields) {
    // The two edits of each kind are indexed by jump number, so the loop below relies on
    // kNoiseMaxPitchJumps not exceeding two.
    QLineEdit* times[] = {ui_->editJumpTime1, ui_->editJumpTime2};
    QLineEdit* semitones[] = {ui_->editJumpSemitones1, ui_->editJumpSemitones2};
    for (int j = 0; j < kNoiseMaxPitchJumps; ++j) {
        times[j]->setText(Text(fields.jump_time[j]));
        semitones[j]->setText(Text(fields.jump_semitones[j]));
    }
    ui_->editRepeat->setText(Text(fields.repeat));
    ui_->editFlangerDelay->setText(Text(fields.flanger_delay));
    ui_->editFlangerDelayEnd->setText(Text(fields.flanger_delay_end));
    ui_->editFlangerFeedback->setText(Text(fields.flanger_feedback));
    ui_->editFlangerMix->setText(Text(fields.flanger_mix));
}

DesignEffectFields DesignEffectsPanel::Read() const {
    DesignEffectFields fields;
    const QLineEdit* times[] = {ui_->editJumpTime1, ui_->editJumpTime2};
    const QLineEdit* semitones[] = {ui_->editJumpSemitones1, ui_->editJumpSemitones2};
    for (int j = 0; j < kNoiseMaxPitchJumps; ++j) {
        fields.jump_time[j] = FieldText(times[j]);
        fields.jump_semitones[j] = FieldText(semitones[j]);
    }
    fields.repeat = FieldText(ui_->editRepeat);
    fields.flanger_delay = FieldText(ui_->editFlangerDelay);
    fields.flanger_delay_end = FieldText(ui_->editFlangerDelayEnd);
    fields.flanger_feedback = FieldText(ui_->editFlangerFeedback);
    fields.flanger_mix = FieldText(ui_->editFlangerMix);
    return fields;
}

// ---- The area in the dialog ---------------------------------------------------------------

DesignEffectsArea::DesignEffectsArea(QWidget* dialog, QBoxLayout* unit_column, int unit_index,
                                     QBoxLayout* dialog_column, int index, QMenu* setting_menu)
    : unit_panel_(new UnitEffectsPanel(dialog)), design_panel_(new DesignEffectsPanel(dialog)),
      spectrum_(new SpectrogramView(dialog)),
      spectrum_action_(new QAction(QString::fromUtf8(UiText_Effect("Spectrum")), dialog)) {
    // The dialog's column layouts place the three widgets; putting the spectrogram at index + 1
    // keeps it directly under the strip.
    unit_column->insertWidget(unit_index, unit_panel_);
    dialog_column->insertWidget(index, design_panel_);
    dialog_column->insertWidget(index + 1, spectrum_);
    spectrum_action_->setObjectName(QStringLiteral("actionSpectrum"));
    spectrum_action_->setCheckable(true);
    setting_menu->addAction(spectrum_action_);
    // triggered is emitted only when the user chooses the item, not on setChecked, so the startup
    // setChecked below neither creates nor deletes the marker file.
    QObject::connect(spectrum_action_, &QAction::triggered, spectrum_,
                     [this](bool checked) { SetSpectrumShown(checked); });
    // The marker file's presence alone decides the state at startup: when it is absent the
    // spectrogram is shown.
    const bool shown = !TriggerExists(kSpectrumOffTrigger);
    spectrum_action_->setChecked(shown);
    spectrum_->setVisible(shown);
    // A sound that the main window loads or changes is drawn within a moment as well.
    auto* timer = new QTimer(spectrum_);
    // The timer is parented to the view, so it is deleted with the view. Refresh returns at once
    // when nothing has changed, so polling every 400 ms costs little.
    QObject::connect(timer, &QTimer::timeout, spectrum_, [this]() { Refresh(); });
    timer->start(400);
}

void DesignEffectsArea::Show(const DesignUnitFields& fields) {
    unit_panel_->Show(fields.effects);
    design_panel_->Show(fields.design_effects);
}

void DesignEffectsArea::Read(DesignUnitFields* fields) const {
    fields->effects = unit_panel_->Read();
    fields->design_effects = design_panel_->Read();
}

void DesignEffectsArea::Refresh() {
    // While switched off, the current sample is neither read nor analysed.
    if (!spectrum_action_->isChecked()) return;
    const uint32_t generation = CurrentSample_Generation();
    // drawn_ being false forces a draw even when the generation matches the stored one. The stored
    // generation starts at 0, so without this a sound of generation 0 would never be drawn.
    if (drawn_ && generation == drawn_generation_) return;
    // A missing or empty sample, or one that cannot be mixed to mono, gives the view an empty
    // grid, which paints as black.
    spectrum_->ShowSound(CurrentSample_Pcm());
    drawn_ = true;
    drawn_generation_ = generation;
}

void DesignEffectsArea::SetSpectrumShown(bool shown) {
    // The item is set checked as well, because calls from code do not pass through the action.
    spectrum_action_->setChecked(shown);
    spectrum_->setVisible(shown);
    if (shown)
        DeleteTrigger(kSpectrumOffTrigger);
    else
        CreateTrigger(kSpectrumOffTrigger);
    // Switched off, nothing is analysed; switched on again, the sound of now is drawn.
    drawn_ = false;
    // When switched off, Refresh returns straight away and drawn_ stays false, so the next time
    // the spectrogram is switched on the current sound is drawn even if its generation has not
    // changed.
    Refresh();
}
