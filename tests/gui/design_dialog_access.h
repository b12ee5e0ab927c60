// The Design Noise dialog that the main window owns, reached by the tests as a menu or a
// handed-over file reaches it: the functions run on the open dialog and do nothing (or give
// null, -1, "") while none is open.
#pragma once

#include <cstdint>

#include "gui/design/dialogs/design_dialog.h"
#include "gui/shell/main_window.h"

inline DesignDialog* OpenDesignDialog() {
    MainWindow* window = MainWindow_Instance();
    return window != nullptr ? window->DesignEditor() : nullptr;
}
inline QWidget* DesignDialog_Window() {
    return OpenDesignDialog();
}
inline void DesignDialog_RunCommand(int id) {
    if (DesignDialog* dialog = OpenDesignDialog()) dialog->RunCommand(id);
}
// Opens the dialog over the main window if needed and loads the file as Load does.
inline bool DesignDialog_LoadFile(const char* path) {
    MainWindow* window = MainWindow_Instance();
    DesignDialog* dialog = window != nullptr ? window->OpenDesignEditor() : nullptr;
    return dialog != nullptr && dialog->LoadFile(path);
}
inline NoiseDesign* DesignDialog_Design() {
    DesignDialog* dialog = OpenDesignDialog();
    return dialog != nullptr ? dialog->Design() : nullptr;
}
inline BuildQuality* DesignDialog_Quality() {
    DesignDialog* dialog = OpenDesignDialog();
    return dialog != nullptr ? dialog->Quality() : nullptr;
}
inline int32_t DesignDialog_CurrentUnit() {
    DesignDialog* dialog = OpenDesignDialog();
    return dialog != nullptr ? dialog->CurrentUnit() : -1;
}
inline const char* DesignDialog_CurrentPath() {
    DesignDialog* dialog = OpenDesignDialog();
    return dialog != nullptr ? dialog->CurrentPath().c_str() : "";
}
inline void DesignDialog_SelectTab(int32_t unit) {
    if (DesignDialog* dialog = OpenDesignDialog()) dialog->SelectTab(unit);
}
inline void DesignDialog_ShowUnit(int32_t unit) {
    if (DesignDialog* dialog = OpenDesignDialog()) dialog->ShowUnit(unit);
}
inline void DesignDialog_ReadUnit(int32_t unit) {
    if (DesignDialog* dialog = OpenDesignDialog()) dialog->ReadUnit(unit);
}
inline void DesignDialog_SetRandomSeed(uint64_t seed) {
    if (DesignDialog* dialog = OpenDesignDialog()) dialog->SetRandomSeed(seed);
}
