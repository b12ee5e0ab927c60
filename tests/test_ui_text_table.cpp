// Text tables: Japanese mode and message translation. What the rows look like on screen is
// tested on relabelled dialogs and menus (tests/gui/test_ui_text.cpp and the dialogs' tests).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/shell/ui_text_table.h"

namespace {

// Restores English mode after each test, since the mode is process-wide.
class UiTextTable : public ::testing::Test {
  protected:
    void TearDown() override { UiText_SetJapaneseMode(false); }
};

TEST_F(UiTextTable, PickFollowsTheMode) {
    EXPECT_FALSE(UiText_JapaneseMode());
    EXPECT_STREQ(UiText_Pick("mono", "モノラル"), "mono");
    UiText_SetJapaneseMode(true);
    EXPECT_TRUE(UiText_JapaneseMode());
    EXPECT_STREQ(UiText_Pick("mono", "モノラル"), "モノラル");
}

struct TranslationCase {
    const char* text;
    const char* japanese_mode; // the translation in Japanese mode
};

TEST_F(UiTextTable, MessageTranslationIgnoresCaseOnlyInJapaneseMode) {
    const TranslationCase cases[] = {
        {.text = "error", .japanese_mode = "エラー"},
        {.text = "ERROR", .japanese_mode = "エラー"},
        {.text = "Error", .japanese_mode = "エラー"},
        {.text = "open file", .japanese_mode = "ファイルが開けませんでした"},
        {.text = "Read File", .japanese_mode = "ファイルが読めませんでした"},
        {.text = "unknown FORMAT", .japanese_mode = "無効なフォーマットです"},
        {.text = "initialize sound", .japanese_mode = "initialize sound"},
        {.text = "errors", .japanese_mode = "errors"},
        {.text = "erro", .japanese_mode = "erro"},
        {.text = "", .japanese_mode = ""},
        {.text = "エラー", .japanese_mode = "エラー"},
    };
    for (const TranslationCase& c : cases) {
        UiText_SetJapaneseMode(false);
        EXPECT_EQ(UiText_TranslateMessage(c.text), c.text) << c.text;
        UiText_SetJapaneseMode(true);
        EXPECT_STREQ(UiText_TranslateMessage(c.text), c.japanese_mode) << c.text;
    }
    // An untranslated text is handed back as the same pointer.
    const char* own = "initialize sound";
    EXPECT_EQ(UiText_TranslateMessage(own), own);
}

} // namespace
