// The keys of a window's menu items, from the shortcut table (shell/shortcut_table.h): each
// item is bound to its keys and shows all of them, also those that work without being bound
// to it; and Help > Shortcuts, the whole table in a window.
//
// Interface thread.
#pragma once

#include <QString>

#include "engine/shell/shortcut_table.h"

class QWidget;

// Binds every menu item of `window` (the actions with a "commandId" property) that the table
// has keys for. The keys work in that window only, whether or not its menu is open, and a held
// key does not repeat the item. Run after the items got their texts.
void Shortcuts_Bind(QWidget* window, ShortcutWindow which);
// The keys of a row as the menu shows them beside the item ("Ctrl+B, F5, Enter").
QString Shortcuts_Text(const ShortcutRow& row);
// Help > Shortcuts: every row of the table, window by window, in a window of its own.
void Shortcuts_ShowList(QWidget* owner);
