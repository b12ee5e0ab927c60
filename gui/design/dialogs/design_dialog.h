// The Design Noise dialog (DLG_NOISE_DESIGN): the modeless editor of the program's one noise
// design, with its menu MENU_DESIGN (load, presets, save, initialize, undo and redo, copy unit,
// randomize and mutate, build quality, auto build) and the Build that synthesises the design
// into the main window's current sample.
//
// Every function runs on the interface thread.
#pragma once

#include <cstdint>

class QWidget;
struct NoiseDesign;
struct BuildQuality;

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
    DESIGN_CMD_AUTO_BUILD = 40036, // toggles the Auto Build setting
    // File > Presets: one id per preset, in the order of kDesignPresets.
    DESIGN_CMD_PRESET_FIRST = 40014,
};

// Auto Build is on while this marker file exists in the data folder. It builds and plays the
// design after every change that reaches it: a committed text field (Enter, Tab, focus
// change), a changed choice, Load, a preset, Initialize, Copy, Undo and Redo.
constexpr const char* kDesignAutoBuildTrigger = "auto_build.trg";

// Creates the dialog (modeless, owned by `owner`, normally the main window) when it is not
// open; does nothing when it is. It opens on the working copy ("noise_design.work" in the
// data folder: the design, its file name and the shown tab, written whenever a change reaches
// the design and when the dialog closes), or on the starting design when there is none.
void DesignDialog_Open(QWidget* owner);
// The dialog window, or null when it is not open.
QWidget* DesignDialog_Window();
// Opens the dialog (over the main window) if needed and loads the design file as the dialog's
// Load does once a file is chosen: title, current path and "qvnoise.lastpath" on success; on
// failure the error box, and the design, its shown unit and the title stay. True when loaded.
bool DesignDialog_LoadFile(const char* path);

// Runs a command of the dialog by id (the menu items, Build and Close); ids without a
// command, or no open dialog, do nothing.
void DesignDialog_RunCommand(int id);

// Writes the unit and the design-wide values into the controls.
void DesignDialog_ShowUnit(int32_t unit);
// Reads the controls back into the unit and into the design's sample_count (nothing clamped).
void DesignDialog_ReadUnit(int32_t unit);
// Shows Sample Num / 44100 as seconds.
void DesignDialog_ShowSeconds();
// "Design Noise [name]" with the file-name part of `path`, "-" for none.
void DesignDialog_SetTitle(const char* path);
// Each tab's icon from its unit's enabled flag.
void DesignDialog_RefreshTabIcons();
// Synthesises the design into the current sample with the build quality, rebuilds its tone
// and posts a repaint of the main view. False (current sample left without data) on failure.
bool DesignDialog_Build();

// The state of the open dialog (null / -1 / "" when it is not open). For the copy and quality
// dialogs and for tests.
NoiseDesign* DesignDialog_Design();
BuildQuality* DesignDialog_Quality();
int32_t DesignDialog_CurrentUnit();
const char* DesignDialog_CurrentPath();
// Selects a tab as a click on it does (the tab change reads the old unit back).
void DesignDialog_SelectTab(int32_t unit);
// Seeds the generator of Randomize and Mutate (each opening seeds it from the clock), so that
// tests can pin their results.
void DesignDialog_SetRandomSeed(uint64_t seed);
