// Relabelling of dialogs and menus from the text tables (shell/ui_text_table.h).
// Interface thread.
#pragma once

class QWidget;

// For each dialog row in order, the control whose id property ("controlId") equals the row's
// id gets the row's text in the current language.
void ApplyDialogText(QWidget* dialog);
// `menu` is a QMenuBar or a QMenu: items matched by their text in the other language get the
// current language's text; matching popups are relabelled recursively.
void ApplyMenuText(QWidget* menu);
// The control of a dialog with the given id, or null.
QWidget* FindControl(QWidget* dialog, int id);
