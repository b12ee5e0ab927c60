// The shortcut table.
#include "engine/shell/shortcut_table.h"

#include <utility>

// Command ids as the windows number their menu items (gui/shell/main_window.h,
// gui/design/dialogs/design_dialog.h).
const ShortcutRow kShortcuts[kShortcutRows] = {
    // The main window.
    {ShortcutWindow::kMain, 40030, "Load *.wav", "音源の読み込み", "Ctrl+O", ""},
    {ShortcutWindow::kMain, 40028, "Save *.wav", "音源の保存", "Ctrl+S", ""},
    {ShortcutWindow::kMain, 40031, "Save As *.wav", "音源を別名で保存", "Ctrl+Shift+S", ""},
    {ShortcutWindow::kMain, 40002, "Quit", "終了", "Ctrl+Q", ""},
    {ShortcutWindow::kMain, 40040, "Edit Noise", "ノイズの編集", "Ctrl+E", ""},
    {ShortcutWindow::kMain, 40041, "Play", "再生", "Space, Ctrl+P", ""},
    {ShortcutWindow::kMain, 40047, "User Guide", "ユーザーガイド", "F1", ""},
    {ShortcutWindow::kMain, 0, "View to the start of the sound", "波形の先頭へ", "", "Home"},
    {ShortcutWindow::kMain, 0, "View to the end of the sound", "波形の末尾へ", "", "End"},
    {ShortcutWindow::kMain, 0, "Zoom the view (wheel)", "波形の拡大縮小（ホイール）", "",
     "Ctrl+Wheel"},
    // The Design Noise dialog.
    {ShortcutWindow::kEditor, 40043, "Load *.qvnoise", "読み込み", "Ctrl+O", ""},
    {ShortcutWindow::kEditor, 40028, "Save *.qvnoise", "保存", "Ctrl+S", ""},
    {ShortcutWindow::kEditor, 40038, "Save Sound As", "音を別名で保存", "Ctrl+Shift+S", ""},
    {ShortcutWindow::kEditor, 2, "Close", "閉じる", "", "Esc"},
    {ShortcutWindow::kEditor, 40032, "Undo", "元に戻す", "Ctrl+Z", ""},
    {ShortcutWindow::kEditor, 40033, "Redo", "やり直し", "Ctrl+Shift+Z, Ctrl+Y", ""},
    {ShortcutWindow::kEditor, 40044, "Copy Design", "デザインをコピー", "Ctrl+Shift+C", ""},
    {ShortcutWindow::kEditor, 40045, "Paste Design", "デザインを貼り付け", "Ctrl+Shift+V", ""},
    {ShortcutWindow::kEditor, 40034, "Randomize", "ランダム生成", "Ctrl+R", ""},
    {ShortcutWindow::kEditor, 40035, "Mutate", "少し変化", "Ctrl+M", ""},
    {ShortcutWindow::kEditor, 1, "Build", "ビルド", "Ctrl+B, F5", "Enter"},
    {ShortcutWindow::kEditor, 40037, "Play", "再生", "Ctrl+P", "Space"},
    {ShortcutWindow::kEditor, 40047, "User Guide", "ユーザーガイド", "F1", ""},
    {ShortcutWindow::kEditor, 0, "Take the field over, go to the next", "入力を確定して次の欄へ",
     "", "Tab"},
};

// Command 0 marks rows of view keys with no menu item, so it finds nothing. Both the window and
// the id must match, since the same ids (40028, 40047) appear in both windows; otherwise a linear
// search of the table, null when no row matches.
const ShortcutRow* Shortcut_Find(ShortcutWindow window, int32_t command) {
    if (command == 0) return nullptr;
    for (const ShortcutRow& row : kShortcuts) {
        if (row.window == window && row.command == command) return &row;
    }
    return nullptr;
}

// Splits on comma plus space only: "Ctrl+B, F5" gives {"Ctrl+B", "F5"}. Null or "" gives an empty
// list.
std::vector<std::string> Shortcut_Split(const char* keys) {
    std::vector<std::string> split;
    const std::string text = keys != nullptr ? keys : "";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(", ", start);
        if (end == std::string::npos) end = text.size();
        // Empty pieces, as between two separators, are not kept.
        if (end > start) split.push_back(text.substr(start, end - start));
        // Skips the two bytes of ", "; after the last piece start passes the end and the loop
        // stops.
        start = end + 2;
    }
    return split;
}

// The Build row gives {"Ctrl+B", "F5", "Enter"}: its bound keys first, then those in `also`.
std::vector<std::string> Shortcut_AllKeys(const ShortcutRow& row) {
    std::vector<std::string> keys = Shortcut_Split(row.bound);
    for (std::string& key : Shortcut_Split(row.also))
        keys.push_back(std::move(key));
    return keys;
}
