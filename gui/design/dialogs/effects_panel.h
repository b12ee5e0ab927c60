// The effect controls of the Design Noise dialog, each from a Designer file of its own: the
// Effects group of a unit tab (PANEL_UNIT_EFFECTS: filter mode, cutoff, end cutoff, sweep,
// resonance, drive, crush bits and rate), the strip of the design's effects
// (PANEL_DESIGN_EFFECTS: two pitch jumps, repeat, flanger), and the spectrogram of the built
// sound with its Setting > Spectrum switch. They show and read the editor's texts
// (DesignUnitEffectFields, DesignEffectFields of design/design_editor.h); the dialog's own
// watching of its line edits, lists and check boxes covers them, since they are its children.
// Interface thread.
#pragma once

#include <QGroupBox>
#include <cstdint>
#include <memory>

#include "engine/design/design_editor.h"

namespace Ui {
class UnitEffectsPanel;
class DesignEffectsPanel;
} // namespace Ui
class QAction;
class QBoxLayout;
class QMenu;
class SpectrogramView;

// Setting > Spectrum is off while this marker file exists in the data folder.
constexpr const char* kSpectrumOffTrigger = "spectrum_off.trg";

class UnitEffectsPanel : public QGroupBox {
  public:
    explicit UnitEffectsPanel(QWidget* parent);
    ~UnitEffectsPanel() override;
    void Show(const DesignUnitEffectFields& fields);
    DesignUnitEffectFields Read() const;
    Ui::UnitEffectsPanel* ui() const { return ui_.get(); }

  private:
    std::unique_ptr<Ui::UnitEffectsPanel> ui_;
};

class DesignEffectsPanel : public QGroupBox {
  public:
    explicit DesignEffectsPanel(QWidget* parent);
    ~DesignEffectsPanel() override;
    void Show(const DesignEffectFields& fields);
    DesignEffectFields Read() const;
    Ui::DesignEffectsPanel* ui() const { return ui_.get(); }

  private:
    std::unique_ptr<Ui::DesignEffectsPanel> ui_;
};

// The three in place in the dialog.
class DesignEffectsArea {
  public:
    // The Effects group goes into `unit_column` at `unit_index` (under the unit's controls,
    // above the tabs); the strip and the spectrogram go into `dialog_column` at `index`; the
    // Spectrum item at the end of `setting_menu`, checked unless kSpectrumOffTrigger exists.
    DesignEffectsArea(QWidget* dialog, QBoxLayout* unit_column, int unit_index,
                      QBoxLayout* dialog_column, int index, QMenu* setting_menu);

    void Show(const DesignUnitFields& fields);
    void Read(DesignUnitFields* fields) const;
    // Draws the current sample's spectrogram again when the sound changed since it was last
    // drawn (CurrentSample_Generation) and the spectrogram is switched on. Build calls it, and
    // a timer of the area does for sounds that the main window loads.
    void Refresh();
    // On and off, as the Spectrum item does; remembered in the data folder.
    void SetSpectrumShown(bool shown);

    UnitEffectsPanel* unit_panel() const { return unit_panel_; }
    DesignEffectsPanel* design_panel() const { return design_panel_; }
    SpectrogramView* spectrum() const { return spectrum_; }
    QAction* spectrum_action() const { return spectrum_action_; }

  private:
    UnitEffectsPanel* unit_panel_;
    DesignEffectsPanel* design_panel_;
    SpectrogramView* spectrum_;
    QAction* spectrum_action_;
    bool drawn_ = false; // the spectrogram shows the sound of drawn_generation_
    uint32_t drawn_generation_ = 0;
};
