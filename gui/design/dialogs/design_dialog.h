// The Design Noise dialog (DLG_NOISE_DESIGN): the modeless editor of the program's one noise
// design, with its menu MENU_DESIGN (load, presets, save, initialize, undo and redo, copy unit,
// randomize and mutate, build quality, auto build) and the Build that synthesises the design
// into the current sample. The window is a view over the editor's state and rules
// (design/design_editor.h); its owner (the main window) keeps it and learns of every Build
// through a callback.
//
// Every function runs on the interface thread.
#pragma once

#include <QDialog>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/design/design_editor.h"
#include "engine/design/design_locks.h"

namespace Ui {
class DlgNoiseDesign;
}
class QAction;
class QCheckBox;
class QMenu;
class QComboBox;
class QLineEdit;
class DesignEffectsArea;

// Menu command ids of MENU_DESIGN (and the Build and Close commands of the dialog).
enum DesignCommand : int {
    DESIGN_CMD_BUILD = 1,
    DESIGN_CMD_CLOSE = 2,
    DESIGN_CMD_INITIALIZE = 40026,
    DESIGN_CMD_SAVE = 40028,
    DESIGN_CMD_SAVE_AS = 40042,
    DESIGN_CMD_LOAD = 40043,
    DESIGN_CMD_COPY = 40046,
    DESIGN_CMD_BUILD_QUALITY = 40049,
    DESIGN_CMD_UNDO = 40032,
    DESIGN_CMD_REDO = 40033,
    DESIGN_CMD_RANDOMIZE = 40034,
    DESIGN_CMD_MUTATE = 40035,
    DESIGN_CMD_AUTO_BUILD = 40036,       // toggles the Auto Build setting
    DESIGN_CMD_PLAY = 40037,             // plays the current sound once (Ctrl+P, Space)
    DESIGN_CMD_SAVE_SOUND = 40038,       // the main window's Save As *.wav
    DESIGN_CMD_PLAY_AFTER_BUILD = 40039, // toggles the Play after Build setting
    DESIGN_CMD_COPY_DESIGN = 40044,      // the design's JSON text to the clipboard
    DESIGN_CMD_PASTE_DESIGN = 40045,     // a design from the clipboard's text
    DESIGN_CMD_USER_GUIDE = 40047,
    DESIGN_CMD_SHORTCUTS = 40048,
    DESIGN_CMD_MATCH_SOUND = 40050, // File > Match Sound...: a sound file's nearest design
    // File > Presets: one id per preset, in the order of kDesignPresets (a range of its own,
    // clear of the ids above for every preset there is).
    DESIGN_CMD_PRESET_FIRST = 40100,
};

// Auto Build is on while this marker file exists in the data folder. It builds and plays the
// design after every change that reaches it: a committed text field (Enter, Tab, focus
// change), a changed choice, Load, a preset, Initialize, Copy, Undo and Redo.
constexpr const char* kDesignAutoBuildTrigger = "auto_build.trg";
// Play after Build is on while this marker file exists (off by default).
constexpr const char* kDesignPlayAfterBuildTrigger = "play_after_build.trg";

class DesignDialog : public QDialog {
  public:
    // `sound_built` runs after every Build (also a failed one), once the current sample holds
    // the new sound; the owner shows it.
    DesignDialog(QWidget* owner, std::function<void()> sound_built);
    ~DesignDialog() override;

    // The creation steps: it opens on the working copy ("noise_design.work" in the data
    // folder: the design, its file name and the shown tab, written whenever a change reaches
    // the design and when the dialog closes), or on the starting design when there is none.
    // False when the design could not be allocated (the caller runs Close).
    bool Create();
    // Runs a command of the dialog by id (the menu items, Build and Close); ids without a
    // command do nothing, and nothing runs once it was closed.
    void RunCommand(int id);
    // The Close command ran: the window is going away.
    bool IsClosed() const { return editor_.closed(); }
    // Loads the design file as Load does once a file is chosen (the current sample is stopped
    // first): title, current path and "qvnoise.lastpath" on success; on failure the error
    // box, and the design, its shown unit and the title stay. True when loaded.
    bool LoadFile(const char* path);

    // Writes the unit and the design-wide values into the controls.
    void ShowUnit(int32_t unit);
    // Reads the controls back into the unit and into the design's sample_count (nothing
    // clamped).
    void ReadUnit(int32_t unit);
    // Shows Sample Num / 44100 as seconds.
    void ShowSeconds();
    // Each tab's icon from its unit's enabled flag.
    void RefreshTabIcons();
    // Selects a tab as a click on it does (the tab change reads the old unit back).
    void SelectTab(int32_t unit);
    // Seeds the generator of Randomize and Mutate (each opening seeds it from the clock), so
    // that tests can pin their results.
    void SetRandomSeed(uint64_t seed) { editor_.SetRandomSeed(seed); }
    // What Save Sound As runs (the owner's Save As of the current sound).
    void SetSoundSaver(std::function<void()> save_sound) { save_sound_ = std::move(save_sound); }

    // The state, for the quality and copy dialogs and for tests.
    NoiseDesign* Design() { return editor_.mutable_design(); }
    BuildQuality* Quality() { return editor_.mutable_quality(); }
    int32_t CurrentUnit() const { return editor_.current_unit(); }
    const std::string& CurrentPath() const { return editor_.current_path(); }

  protected:
    // Escape ends a dialog through reject(): here it is the Close command, which keeps the
    // typed values in the working copy.
    void reject() override { RunCommand(DESIGN_CMD_CLOSE); }
    // The window system's close request (there is no close box, but a window manager may
    // still ask) is the Close command as well.
    void closeEvent(QCloseEvent* event) override;
    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y in a text field are the dialog's undo and redo, not the
    // field's own; Enter in a text field is Build.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Space that no control took (outside text fields, lists, check boxes and buttons) plays
    // the current sound, as in the main window.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct PointControls {
        QLineEdit* seconds;
        QLineEdit* volume;
    };
    struct OscillatorControls {
        QComboBox* type;
        QCheckBox* reverse;
        QLineEdit* frequency;
        QLineEdit* volume;
        QLineEdit* offset;
    };

    void SetUpEditorMenus();
    void MatchSound();
    void WatchControlChanges();
    void SetFieldWidths();
    void ShowQuality();
    void ShowRestoredNotice();
    void ShowLocks();
    void SetTitle(const std::string& title);
    // What the controls show now.
    DesignUnitFields Fields() const;
    // Shows the editor's messages, then what its last operation changed, and builds when it
    // asks for it.
    void ShowChanges();
    // Selects a tab without the tab change (no read-back), as Load and Initialize do.
    void SelectTabQuietly(int32_t unit);
    void OnTabChanged(int index);
    void OnEnableClicked(bool checked);
    // Synthesises the design into the current sample with the build quality, rebuilds its
    // tone and tells the owner. False (current sample left without data) on failure.
    bool Build();
    // Build, then play the new sound once.
    void BuildAndPlay();
    void Load();
    void Save(bool choose_name);
    void Initialize();
    void Copy();
    void LoadPreset(int32_t index);
    void SetAutoBuild(bool on);
    void SetPlayAfterBuild(bool on);
    void CopyDesign();
    void PasteDesign();
    void OnControlChanged();
    // A text field was committed (Enter, Tab, focus change) or a choice changed: with Auto
    // Build on, the typed values reach the design, which is built and played.
    void OnFieldCommitted();
    void OnChoiceChanged();
    void Close();
    void StartFolder(char* folder) const;
    void UpdateHistoryActions();

    std::unique_ptr<Ui::DlgNoiseDesign> ui_;
    PointControls points_[kNoiseEditorPointCount];
    OscillatorControls oscillators_[3];
    std::unique_ptr<DesignEffectsArea> effects_; // the effect controls and the spectrogram
    QIcon enable_icon_;
    QIcon disable_icon_;
    std::function<void()> sound_built_;
    std::function<void()> save_sound_;
    QMenu* lock_menu_ = nullptr;
    QAction* lock_items_[kDesignLockParts] = {};

    DesignEditor editor_;
    bool fields_ready_ = false;
    bool placed_ = false; // shown and placed once: its rectangle is worth saving
};
