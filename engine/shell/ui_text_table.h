// The bilingual text tables (dialog, menu and message rows), Japanese mode and message
// translation, with no Qt. Texts are UTF-8. Interface thread.
#pragma once

#include <cstdint>

struct UiText {
    int32_t control_id; // 0 in the menu and message tables
    const char* english;
    const char* japanese;
};

constexpr int32_t kDialogTextRows = 18;
constexpr int32_t kMenuTextRows = 46;
constexpr int32_t kMessageTextRows = 4;
extern const UiText kDialogTexts[kDialogTextRows];
extern const UiText kMenuTexts[kMenuTextRows];
extern const UiText kMessageTexts[kMessageTextRows];

// Decided once at start-up ("japanese.ico" in the data folder).
void UiText_SetJapaneseMode(bool japanese);
bool UiText_JapaneseMode();
// In Japanese mode the first message row whose English text equals `text` ignoring case
// gives its Japanese text; otherwise `text` itself.
const char* UiText_TranslateMessage(const char* text);
// English or Japanese by mode.
inline const char* UiText_Pick(const char* english, const char* japanese) {
    return UiText_JapaneseMode() ? japanese : english;
}

// Messages of the FLAC and Ogg Vorbis export (the main window's Save As): printf formats whose
// %s arguments come in the same order in both languages.
constexpr int32_t kExportTextNeedsLibrary = 0; // %s the file, %s why libsndfile did not load
constexpr int32_t kExportTextSaveFailed = 1;   // %s the file, %s the cause
constexpr int32_t kExportTextRows = 2;
extern const UiText kExportTexts[kExportTextRows];

// The Design Noise dialog's effect controls (its Effects group, the design's effect strip and
// the spectrogram's menu item), matched by their English text; these are relabelled in
// Japanese mode, unlike the dialog's original controls.
constexpr int32_t kEffectTextRows = 28;
extern const UiText kEffectTexts[kEffectTextRows];
// The row's text in the current language for an English text of kEffectTexts; the English
// text itself when there is no row.
const char* UiText_Effect(const char* english);
// Texts of the Match Sound dialog (the Design Noise window's File > Match Sound...); the
// progress rows are printf formats whose arguments come in the same order in both languages.
constexpr int32_t kMatchTextTitle = 0;
constexpr int32_t kMatchTextPlayTarget = 1;
constexpr int32_t kMatchTextCancel = 2;    // stops the search; the best design so far stays
constexpr int32_t kMatchTextUse = 3;       // takes the best design into the editor
constexpr int32_t kMatchTextClose = 4;     // leaves the design as it was
constexpr int32_t kMatchTextProgress = 5;  // %lld evaluations, %.2f distance, %.0f seconds left
constexpr int32_t kMatchTextDone = 6;      // %.2f distance, %lld evaluations
constexpr int32_t kMatchTextCancelled = 7; // %.2f distance, %lld evaluations
constexpr int32_t kMatchTextFailed = 8;    // the error box's first line; the file and cause follow
constexpr int32_t kMatchTextTarget = 9;    // %s the target file's name
constexpr int32_t kMatchTextTargetSpectrum = 10; // the caption over the target's spectrogram
constexpr int32_t kMatchTextBestSpectrum = 11;   // the caption over the best design's
constexpr int32_t kMatchTextRows = 12;
extern const UiText kMatchTexts[kMatchTextRows];
