// What the file chooser does with a selected file, with no Qt: the file's kind by extension,
// the preview voice made from a WAV (or FLAC, Ogg Vorbis), .qvvoice or .qvnoise file, its
// panel text, its tones built for the stream, and how its play is started and released (the
// Fold rule). The command line's `play` uses the same code.
//
// Every function runs on the interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sources/file_error.h"
#include "engine/sources/voice.h"

// Entry kinds of the chooser's list; the icon index is the kind.
enum ChooserKind : int32_t {
    CHOOSER_DRIVE = 0,
    CHOOSER_UP = 1,
    CHOOSER_FOLDER = 2,
    CHOOSER_WAV = 3,
    CHOOSER_VOICE = 4,
    CHOOSER_DESIGN = 5,
    CHOOSER_NONE = -1,
};

// The kinds of files a chooser request lists, a bit set: sound files (.wav, .flac, .ogg, .oga:
// CHOOSER_WAV), voices (.qvvoice) and designs (.qvnoise).
enum class ChooserKinds : int32_t { kNone = 0, kWav = 1, kVoice = 2, kDesign = 4 };
constexpr ChooserKinds operator|(ChooserKinds a, ChooserKinds b) {
    return static_cast<ChooserKinds>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
// Whether the set lists the kind.
constexpr bool ChooserKinds_Has(ChooserKinds set, ChooserKinds kind) {
    return (static_cast<int32_t>(set) & static_cast<int32_t>(kind)) != 0;
}
constexpr ChooserKinds kChooserKindsAll =
    ChooserKinds::kWav | ChooserKinds::kVoice | ChooserKinds::kDesign;

// The file's kind by its extension (case-insensitive) when `kinds` lists it, else CHOOSER_NONE.
ChooserKind Preview_KindOfFile(const char* name, ChooserKinds kinds);

// What the information panel shows about a selected file. Each front end gives the words of
// kError and kNewFormat in one place (the chooser's panel, the command line's messages).
enum class PreviewPanel : int32_t {
    kEmpty,       // nothing is previewed (a drive or a folder)
    kDescription, // the file's description, in `description`
    kError,       // the file or the sound output failed; `cause` says why
    kNewFormat,   // the file was written by a newer version
};
// The panel for a file that was not read: kNewFormat for a newer version, otherwise kError.
PreviewPanel PreviewPanel_OfError(const FileError& error);

// More than a file error: the play that started, and a failure of the sound output after the
// file was read.
struct PreviewResult {
    bool loaded = false;                       // the file was read: Ok may be enabled
    PreviewPanel panel = PreviewPanel::kError; // what the information panel shows
    std::string description;                   // with kDescription ("\r\n" line breaks)
    std::string cause;                         // with kError: why, in words
    bool playing = false;                      // a play was started
    int32_t play_id = -1;                      // the mixer's id when playing
    bool looping = false;                      // the play repeats until it is released
    bool start_release_timer = false;          // release after 500 ms (no Fold, or looping)
};

// Reads the file into `voice` (emptied first), builds its tones for the open stream and starts
// its play, with the chooser's rules. `fold` is the "Fold" tick. The caller has stopped the
// previous preview at once.
PreviewResult Preview_Load(Voice* voice, const char* path, ChooserKind kind, bool fold);
// Stops the play at once and frees the voice's units and tones.
void Preview_Clear(Voice* voice, int32_t* play_id);
