// The bilingual text tables and the message translation. The Japanese texts are UTF-8.
//
// Sections: the tables (dialog, menu, message and export rows); Japanese mode; message translation.
#include "engine/shell/ui_text_table.h"

#include <cstring>

// Dialog rows are applied in order, so a later row for the same control id (1102) wins; menu
// and message rows are searched from the top and the first match wins.
const UiText kDialogTexts[kDialogTextRows] = {
    {1001, "== About ==", "≪このソフトウェアについて≫"},
    {1102, "== Config ==", "≪環境設定≫"},
    {1122, "Default", "初期値"},
    {1061, "Are you sure?", "いいですか？"},
    {1121, "Device", "デバイス"},
    {1110, "Operation Sound", "編集音質"},
    {1111, "Channel", "チャンネル"},
    {1112, "Bit/Sample", "サンプルビット"},
    {1113, "Sample/Second", "秒間サンプル"},
    {1117, "Buffer", "バッファ"},
    {1103, "Build Quality", "ビルド音質"},
    {1104, "Channel", "チャンネル"},
    {1105, "Bit/Sample", "サンプルビット"},
    {1106, "Sample/Second", "秒間サンプル"},
    {1119, "sec", "秒"},
    {1102, "== Unit Config ==", "≪波形の設定≫"},
    {1081, "basic key", "基本キー"},
    {1083, "== Select File ==", "≪音源の選択≫"},
};

const UiText kMenuTexts[kMenuTextRows] = {
    {0, "About", "情報"},
    {0, "Quit", "終了"},
    {0, "Volume", "音量"},
    {0, "etc", "その他"},
    {0, "Config", "環境設定"},
    {0, "Unit", "音源設定"},
    {0, "Setting", "設定"},
    {0, "File", "ファイル"},
    {0, "Save As *.qvvoice", "別名で保存"},
    {0, "Save", "保存"},
    {0, "Load *.qvvoice", "読み込み(*.qvvoice)"},
    {0, "Initialize", "初期化"},
    // The main window's Play, the Design Noise dialog's items beside its original menu, and
    // the preset names.
    {0, "Play", "再生"},
    {0, "Build", "ビルド"},
    {0, "Undo", "元に戻す"},
    {0, "Redo", "やり直し"},
    {0, "Randomize", "ランダム生成"},
    {0, "Mutate", "少し変化"},
    {0, "Auto Build", "自動ビルド"},
    {0, "Presets", "プリセット"},
    {0, "Hit", "打撃"},
    {0, "Laser", "レーザー"},
    {0, "Jump", "ジャンプ"},
    {0, "Explosion", "爆発"},
    {0, "Wind", "風"},
    {0, "Engine", "エンジン"},
    {0, "Coin", "コイン"},
    {0, "Click", "クリック"},
    {0, "Rain", "雨"},
    {0, "Alarm", "アラーム"},
    // Items added later to both windows.
    {0, "Play after Build", "ビルド後に再生"},
    {0, "Save Sound As", "音を別名で保存"},
    {0, "Copy Design", "デザインをコピー"},
    {0, "Paste Design", "デザインを貼り付け"},
    {0, "Help", "ヘルプ"},
    {0, "User Guide", "ユーザーガイド"},
    {0, "Shortcuts", "ショートカット一覧"},
    {0, "Recent", "最近使ったファイル"},
    {0, "Lock", "ロック"},
    {0, "Whoosh", "ヒューッ"},
    {0, "Power-up", "パワーアップ"},
    {0, "Retro hit", "レトロな打撃"},
    {0, "Thunder", "雷鳴"},
    {0, "Resonant zap", "共鳴ザップ"},
    {0, "Flanged jet", "フランジャーのジェット"},
    {0, "Match Sound...", "音に合わせる..."},
};

const UiText kMessageTexts[kMessageTextRows] = {
    {0, "open file", "ファイルが開けませんでした"},
    {0, "read file", "ファイルが読めませんでした"},
    {0, "unknown format", "無効なフォーマットです"},
    {0, "error", "エラー"},
};

const UiText kMatchTexts[kMatchTextRows] = {
    {0, "Match Sound", "音に合わせる"},
    {0, "Play Target", "元の音を再生"},
    {0, "Cancel", "中止"},
    {0, "Use Design", "このデザインを使う"},
    {0, "Close", "閉じる"},
    {0, "%lld evaluations, best distance %.2f dB, %.0f s left",
     "評価 %lld 回、最良の距離 %.2f dB、残り %.0f 秒"},
    {0, "Done: distance %.2f dB after %lld evaluations", "完了: 距離 %.2f dB（評価 %lld 回）"},
    {0, "Cancelled: distance %.2f dB after %lld evaluations", "中止: 距離 %.2f dB（評価 %lld 回）"},
    {0, "match sound", "音に合わせられませんでした"},
    {0, "Target: %s", "元の音: %s"},
    {0, "Target's spectrum", "元の音のスペクトル"},
    {0, "Best design's spectrum", "最良のデザインのスペクトル"},
};

const UiText kExportTexts[kExportTextRows] = {
    {0,
     "could not save %s:\r\nFLAC and Ogg Vorbis files need libsndfile, which could not be "
     "loaded:\r\n%s",
     "%s を保存できませんでした:\r\nFLAC と Ogg Vorbis の保存には libsndfile が必要ですが、"
     "読み込めませんでした:\r\n%s"},
    {0, "could not save %s:\r\n%s", "%s を保存できませんでした:\r\n%s"},
};

namespace {

// Decided once at start-up from the "japanese.ico" trigger; read by every relabelling.
bool g_japanese_mode = false;

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte-wise comparison that ignores the case of ASCII letters (the English column is ASCII);
// every other byte must be equal.
bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    }
    return *a == *b;
}

} // namespace

void UiText_SetJapaneseMode(bool japanese) {
    g_japanese_mode = japanese;
}

bool UiText_JapaneseMode() {
    return g_japanese_mode;
}

const char* UiText_TranslateMessage(const char* text) {
    if (!g_japanese_mode || text == nullptr) return text;
    for (const UiText& row : kMessageTexts) {
        if (EqualIgnoringCase(text, row.english)) return row.japanese;
    }
    return text;
}

// ---- The effect controls of the Design Noise dialog ---------------------------------------

const UiText kEffectTexts[kEffectTextRows] = {
    {0, "Effects", "エフェクト"},
    {0, "Filter", "フィルター"},
    {0, "Off", "オフ"},
    {0, "Lowpass", "ローパス"},
    {0, "Highpass", "ハイパス"},
    {0, "Bandpass", "バンドパス"},
    {0, "Cutoff", "カットオフ"},
    {0, "End cutoff", "終了カットオフ"},
    {0, "Sweep", "スイープ"},
    {0, "Resonance", "レゾナンス"},
    {0, "Drive", "ドライブ"},
    {0, "Crush bits", "ビット数"},
    {0, "Crush rate", "サンプル間引き"},
    {0, "Design Effects", "全体のエフェクト"},
    {0, "Pitch jump 1", "ピッチ変化 1"},
    {0, "Pitch jump 2", "ピッチ変化 2"},
    {0, "Time of the jump from the start (and from each repeat)",
     "開始 (リピートごとの開始) からピッチが変わるまでの時間"},
    {0, "Semitones up (or down, below 0); blank: no jump",
     "上げる半音 (負で下げる)。空欄: 変化なし"},
    {0, "st", "半音"},
    {0, "Repeat", "リピート"},
    {0, "Flanger", "フランジャー"},
    {0, "Delay", "ディレイ"},
    {0, "End", "終了"},
    {0, "Feedback", "フィードバック"},
    {0, "Mix", "ミックス"},
    {0, "off", "なし"},
    {0, "Spectrum", "スペクトル表示"},
    {0, "Spectrum (log frequency, time left to right)", "スペクトル (対数周波数、左から右へ時間)"},
};

const char* UiText_Effect(const char* english) {
    for (const UiText& row : kEffectTexts) {
        if (std::strcmp(row.english, english) == 0) return UiText_Pick(row.english, row.japanese);
    }
    return english;
}
