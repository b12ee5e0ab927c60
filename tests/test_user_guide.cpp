// The user guide (doc/user-guide.md) against the program: its shortcut table must list every
// row of the shortcut table the menus are bound from, with the same keys, and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/shell/shortcut_table.h"

namespace {

struct GuideRow {
    std::string window; // "Main" or "Design Noise"
    std::string command;
    std::string keys; // as the program lists them: bound keys, then the others, ", " between
};

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the Markdown table under the header "| Window | Command | Keys |"; stops at the
// first line that is no table row.
std::vector<GuideRow> ShortcutRows(const std::string& markdown) {
    std::vector<GuideRow> rows;
    std::istringstream lines(markdown);
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        if (!in_table) {
            in_table = Trim(line) == "| Window | Command | Keys |";
            continue;
        }
        if (line.rfind("|---", 0) == 0) continue;
        if (line.empty() || line[0] != '|') break;
        std::vector<std::string> cells;
        size_t start = 1;
        for (size_t bar = line.find('|', start); bar != std::string::npos;
             bar = line.find('|', start)) {
            cells.push_back(Trim(line.substr(start, bar - start)));
            start = bar + 1;
        }
        if (cells.size() == 3)
            rows.push_back({cells[0], cells[1], cells[2]});
        else
            rows.push_back({line, "", ""}); // a malformed row is reported as not in the program
    }
    return rows;
}

std::string WindowName(ShortcutWindow window) {
    return window == ShortcutWindow::kMain ? "Main" : "Design Noise";
}

std::string Keys(const ShortcutRow& row) {
    std::string keys;
    for (const std::string& key : Shortcut_AllKeys(row))
        keys += (keys.empty() ? "" : ", ") + key;
    return keys;
}

// What differs between the guide's rows and the program's table, one line each.
std::vector<std::string> Differences(const std::vector<GuideRow>& guide) {
    std::vector<std::string> differences;
    std::vector<bool> used(guide.size(), false);
    for (const ShortcutRow& row : kShortcuts) {
        const std::string window = WindowName(row.window);
        bool found = false;
        for (size_t i = 0; i < guide.size(); ++i) {
            if (used[i] || guide[i].window != window || guide[i].command != row.english) continue;
            used[i] = found = true;
            if (guide[i].keys != Keys(row))
                differences.push_back(window + " / " + row.english + ": the guide says \"" +
                                      guide[i].keys + "\", the program \"" + Keys(row) + "\"");
            break;
        }
        if (!found)
            differences.push_back(window + " / " + row.english + " (" + Keys(row) +
                                  ") is missing from the guide");
    }
    for (size_t i = 0; i < guide.size(); ++i) {
        if (!used[i])
            differences.push_back(guide[i].window + " / " + guide[i].command +
                                  " is in the guide but not in the program");
    }
    return differences;
}

// The guide's table as the program has it, for the cases below to spoil.
std::vector<GuideRow> ProgramRows() {
    std::vector<GuideRow> rows;
    for (const ShortcutRow& row : kShortcuts)
        rows.push_back({WindowName(row.window), row.english, Keys(row)});
    return rows;
}

TEST(UserGuide, ShortcutTableMatchesTheMenus) {
    const std::string path = MURMEL_TEST_DATA_DIR "/../../doc/user-guide.md";
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<GuideRow> rows = ShortcutRows(text.str());
    EXPECT_EQ(rows.size(), static_cast<size_t>(kShortcutRows));
    for (const std::string& difference : Differences(rows))
        ADD_FAILURE() << path << ": " << difference;
}

TEST(UserGuide, ParsesTheMarkdownTable) {
    const std::vector<GuideRow> rows = ShortcutRows(
        "## Shortcuts\n\n| Window | Command | Keys |\n|---|---|---|\n"
        "| Main | Play | Space, Ctrl+P |\n| Design Noise | Build | Ctrl+B, F5, Enter |\n"
        "\n| Main | After the table | X |\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].window, "Design Noise");
    EXPECT_EQ(rows[1].command, "Build");
    EXPECT_EQ(rows[1].keys, "Ctrl+B, F5, Enter");
}

TEST(UserGuide, EveryKindOfMismatchIsFound) {
    ASSERT_TRUE(Differences(ProgramRows()).empty());

    std::vector<GuideRow> wrong_keys = ProgramRows();
    wrong_keys[0].keys = "Ctrl+L";
    std::vector<GuideRow> missing = ProgramRows();
    missing.pop_back();
    std::vector<GuideRow> extra = ProgramRows();
    extra.push_back({"Main", "Print", "Ctrl+Shift+P"});
    std::vector<GuideRow> wrong_window = ProgramRows();
    wrong_window[0].window = "Design Noise";
    const std::vector<GuideRow>* cases[] = {&wrong_keys, &missing, &extra, &wrong_window};
    for (const std::vector<GuideRow>* rows : cases)
        EXPECT_FALSE(Differences(*rows).empty());
}

} // namespace
