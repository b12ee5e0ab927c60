// Text tables: the rows as the program shows them, Japanese mode and message translation.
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

TEST_F(UiTextTable, DialogRowsInOrderWithTheirIds) {
    const int32_t ids[kDialogTextRows] = {1001, 1102, 1122, 1061, 1121, 1110, 1111, 1112, 1113,
                                          1117, 1103, 1104, 1105, 1106, 1119, 1102, 1081, 1083};
    for (int i = 0; i < kDialogTextRows; ++i)
        EXPECT_EQ(kDialogTexts[i].control_id, ids[i]) << i;
    // Row 15 follows row 1 for the same heading control, so it wins when applied in order.
    EXPECT_STREQ(kDialogTexts[1].english, "== Config ==");
    EXPECT_STREQ(kDialogTexts[15].english, "== Unit Config ==");
    EXPECT_STREQ(kDialogTexts[15].japanese, "≪波形の設定≫");
    EXPECT_STREQ(kDialogTexts[0].japanese, "≪このソフトウェアについて≫");
    EXPECT_STREQ(kDialogTexts[3].japanese, "いいですか？");
    EXPECT_STREQ(kDialogTexts[17].english, "== Select File ==");
}

TEST_F(UiTextTable, JapaneseTextsAreTheUtf8Characters) {
    // "≪" is U+226A, "？" the full-width question mark U+FF1F, "設定" two CJK ideographs.
    EXPECT_EQ(std::string(kDialogTexts[1].japanese), "\xE2\x89\xAA\xE7\x92\xB0\xE5\xA2\x83"
                                                     "\xE8\xA8\xAD\xE5\xAE\x9A\xE2\x89\xAB");
    EXPECT_EQ(std::string(kDialogTexts[3].japanese).substr(15), "\xEF\xBC\x9F");
    EXPECT_EQ(std::string(kMenuTexts[6].japanese), "\xE8\xA8\xAD\xE5\xAE\x9A");
}

TEST_F(UiTextTable, MenuAndMessageRows) {
    // The main window's rows come first; the Design Noise editor's rows follow them.
    constexpr int kMainRows = 12;
    ASSERT_GE(kMenuTextRows, kMainRows);
    const char* const english[kMainRows] = {"About",   "Quit",           "Volume",
                                            "etc",     "Config",         "Unit",
                                            "Setting", "File",           "Save As *.qvvoice",
                                            "Save",    "Load *.qvvoice", "Initialize"};
    const char* const japanese[kMainRows] = {"情報",
                                             "終了",
                                             "音量",
                                             "その他",
                                             "環境設定",
                                             "音源設定",
                                             "設定",
                                             "ファイル",
                                             "別名で保存",
                                             "保存",
                                             "読み込み(*.qvvoice)",
                                             "初期化"};
    for (int i = 0; i < kMainRows; ++i) {
        EXPECT_EQ(kMenuTexts[i].control_id, 0);
        EXPECT_STREQ(kMenuTexts[i].english, english[i]);
        EXPECT_STREQ(kMenuTexts[i].japanese, japanese[i]);
    }
    EXPECT_STREQ(kMessageTexts[0].english, "open file");
    EXPECT_STREQ(kMessageTexts[2].japanese, "無効なフォーマットです");
    EXPECT_STREQ(kMessageTexts[3].japanese, "エラー");
}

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
        {"error", "エラー"},
        {"ERROR", "エラー"},
        {"Error", "エラー"},
        {"open file", "ファイルが開けませんでした"},
        {"Read File", "ファイルが読めませんでした"},
        {"unknown FORMAT", "無効なフォーマットです"},
        {"initialize sound", "initialize sound"},
        {"errors", "errors"},
        {"erro", "erro"},
        {"", ""},
        {"エラー", "エラー"},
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
