// The program's keyboard shortcuts in one table: the keys each menu item is bound to, the keys
// that work without being bound to the item (Enter for Build, Escape for Close, Space outside
// a text field), and the keys of the view that belong to no menu item. The windows bind their
// menu items from it and show every key beside the item; Help > Shortcuts lists it. No Qt.
//
// Keys are written as Qt's portable key texts ("Ctrl+Shift+S", "F5", "Space"), several of
// them separated by ", ".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ShortcutWindow : int32_t {
    kMain = 0,   // the main window
    kEditor = 1, // the Design Noise dialog
};

struct ShortcutRow {
    ShortcutWindow window;
    int32_t command;     // the menu item's command id; 0 for a key of no menu item
    const char* english; // the item's text, or what the key does
    const char* japanese;
    const char* bound; // the keys bound to the item ("" for none)
    const char* also;  // keys that run it without being bound to it ("" for none)
};

constexpr int32_t kShortcutRows = 24;
extern const ShortcutRow kShortcuts[kShortcutRows];

// The row of a window's menu item; null when it has no keys.
const ShortcutRow* Shortcut_Find(ShortcutWindow window, int32_t command);
// The key texts of a ", "-separated list.
std::vector<std::string> Shortcut_Split(const char* keys);
// Every key of a row: the bound ones, then the others.
std::vector<std::string> Shortcut_AllKeys(const ShortcutRow& row);
