// The Design Noise editor without its window: the edited design and its build quality, the
// unit tab shown, the design file of the title, undo and redo, Randomize and Mutate, Auto
// Build, the working copy, and the rules by which the controls' texts are shown and read back.
// No Qt; the dialog (design/dialogs/design_dialog.cpp) shows what this holds and hands it what
// the user did.
//
//   DesignUnitFields  the texts and choices of one unit's controls
//   DesignEditor      the editor's state and operations
//   DesignEditor_*    number formatting and parsing, the title and the quality line
//
// An operation that changes what the window shows records it in the updates (kEditorShow*),
// which the window takes with TakeUpdates and shows, always in the order of the bits: tab,
// title, tab icons, unit, then the build. Messages for the user are collected the same way
// (TakeMessages) and shown before the updates. Interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/design/design_history.h"
#include "engine/design/design_random.h"
#include "engine/design/noise_design.h"

// ---- Numbers shown and read -------------------------------------------------------------

// Text fields are read as a ten-character buffer takes them: the first nine characters.
constexpr int32_t kDesignFieldReadLimit = 9;
// Design file paths: as every path buffer of the program, below 260 characters.
constexpr size_t kDesignEditorPathMax = 260;

// `value` printed with a printf format of one double ("%0.3f"), "." as the decimal point
// whatever the locale.
std::string DesignEditor_Format(const char* format, double value);
// The first `limit` characters (UTF-8 code points) of the text; 0: all of it.
std::string DesignEditor_FieldText(const std::string& text, int32_t limit);
// A float at the start of the text (NumberText_ScanDecimal: decimal numbers only, "inf",
// "nan" and "0x10" read as no number or as the digits before the letters); false when there
// is none.
bool DesignEditor_ParseFloat(const std::string& text, float* value);
// A frequency, volume or offset: the number at the start of the text held as the design file
// holds it (to the nearest tenth, NoiseFile_Storable); false when there is none.
bool DesignEditor_ParseTenths(const std::string& text, float* value);
// A signed decimal integer at the start of the text; false when there is none or it does not
// fit 32 bits.
bool DesignEditor_ParseInt(const std::string& text, int32_t* value);
// Seconds to whole milliseconds, rounded half up and truncated toward zero; beyond the 32-bit
// range saturated, NaN 0.
int32_t DesignEditor_SecondsToMilliseconds(float seconds);
// The seconds display for the text of Sample Num: its whole text as a signed integer (0 when
// it is none) / 44100, "%0.2f".
std::string DesignEditor_SecondsText(const std::string& sample_num_text);
// "Design Noise [name]" with the file-name part of `path`, "-" for none or empty.
std::string DesignEditor_Title(const char* path);
// "channel[%d] / %dHz / %dbit".
std::string DesignEditor_QualityText(const BuildQuality& quality);

// ---- One unit's controls ----------------------------------------------------------------

struct DesignOscillatorFields {
    int32_t type = 0; // the list's selection; -1 for none
    bool reverse = false;
    std::string frequency;
    std::string volume;
    std::string offset;
};

// The Effects group of a unit: the filter, the drive and the crush.
struct DesignUnitEffectFields {
    int32_t filter_mode = 0; // the list's selection (NoiseFilterMode); -1 for none
    std::string cutoff;      // Hz
    std::string cutoff_end;  // Hz
    std::string sweep;       // ms
    std::string resonance;   // %
    std::string drive;       // %
    std::string crush_bits;
    std::string crush_rate; // Hz
};

// The design's effect strip: the pitch jumps (a jump whose semitones are blank is not used),
// the repeat and the flanger.
struct DesignEffectFields {
    std::string jump_time[kNoiseMaxPitchJumps];      // ms
    std::string jump_semitones[kNoiseMaxPitchJumps]; // semitones, in tenths
    std::string repeat;                              // ms
    std::string flanger_delay;                       // ms
    std::string flanger_delay_end;                   // ms
    std::string flanger_feedback;                    // %
    std::string flanger_mix;                         // %
};

// What the controls of one unit show (UTF-8), with the design-wide Sample Num and effects.
struct DesignUnitFields {
    std::string point_seconds[kNoiseEditorPointCount];
    std::string point_volume[kNoiseEditorPointCount];
    DesignOscillatorFields oscillators[3]; // main, frequency, volume
    std::string sample_count;
    std::string pan;
    bool enabled = false;
    DesignUnitEffectFields effects;
    DesignEffectFields design_effects;
};

// The texts that show a unit: seconds "%0.3f", frequencies, volumes and offsets "%0.1f",
// the integers in decimal; always three point rows (missing points show 0); a type outside
// the wave list selects nothing. The effects: cutoffs and flanger delays in the fewest
// decimals (at most six) that read back to the same float, semitones "%0.1f", the rest in
// decimal; pitch jumps beyond pitch_jump_count blank; a filter mode outside the list selects
// nothing. False (fields untouched) for a unit the design lacks.
bool DesignEditor_UnitFields(const NoiseDesign& design, int32_t unit, DesignUnitFields* fields);
// Reads the fields back into the unit and the design's sample_count and effects, each text
// but the effects' limited to kDesignFieldReadLimit characters. A text that is not a number gives 0
// seconds, 0 %, 440.0 Hz, 100.0 % (volumes and offsets) and pan 0; sample_count 0; for the effects
// a fresh record's value (cutoffs 1000 Hz, all else 0). Pitch jumps count up to the last one whose
// semitones are a number; a blank one below it is {0 ms, 0}, those above it keep what they held.
// All three points are written that the unit has, whatever its point_count; nothing is clamped. A
// unit the design lacks: only sample_count and the design's effects are read.
void DesignEditor_ReadFields(const DesignUnitFields& fields, int32_t unit, NoiseDesign* design);
// The fewest decimals (one to six) that read back (DesignEditor_ParseFloat) to the same float.
std::string DesignEditor_FloatText(float value);
// Semitones to tenths, rounded half away from zero; beyond the 32-bit range saturated, NaN 0.
int32_t DesignEditor_SemitoneTenths(float semitones);

// ---- The editor ---------------------------------------------------------------------------

// What the window has to show after an operation (bits of TakeUpdates).
enum DesignEditorUpdate : uint32_t {
    kEditorSelectTab = 1u << 0, // select the tab of current_unit, without a tab change
    kEditorShowTitle = 1u << 1, // the title from current_path
    kEditorShowTabIcons = 1u << 2,
    kEditorShowUnit = 1u << 3,  // the controls from the current unit (ShownFields)
    kEditorBuild = 1u << 4,     // build the design into the current sample
    kEditorBuildPlay = 1u << 5, // build it and play the new sound once
    kEditorShowLocks = 1u << 6, // the locks of the current unit (locks())
};

// A message for the user: the plain error box with `text` (first line) and, when `path` is
// set, "path: cause" below it. The words are the editor's own (a FileError becomes its cause
// through FileError_Text); many messages come from no file at all ("allocate design").
struct DesignEditorMessage {
    std::string text;
    std::string path;
    std::string cause;
    bool has_path = false;
};

class DesignEditor {
  public:
    DesignEditor() = default;
    DesignEditor(const DesignEditor&) = delete;
    DesignEditor& operator=(const DesignEditor&) = delete;

    // The opening: default quality, the working copy at `work_copy_path` (empty: none is kept)
    // when it is whole, else the starting design on tab 1 with no file; a fresh history; the
    // generator seeded; Auto Build as given. False ("allocate design" among the messages) when
    // the design cannot be allocated; the window then closes.
    bool Open(const std::string& work_copy_path, uint64_t seed, bool auto_build);

    // The state.
    const NoiseDesign& design() const { return design_; }
    const BuildQuality& quality() const { return quality_; }
    // For Build (which clamps the design in place), the quality dialog, the copy dialog and
    // tests.
    NoiseDesign* mutable_design() { return &design_; }
    BuildQuality* mutable_quality() { return &quality_; }
    int32_t current_unit() const { return current_unit_; }
    const std::string& current_path() const { return current_path_; }
    // The title; "*" after it while the design has changes that no design file holds.
    std::string Title() const;
    // The design differs from the one last loaded, saved, reset or taken from a preset (undo
    // back to it counts as unchanged). Kept from one opening to the next beside the working
    // copy.
    bool Modified() const;
    bool auto_build() const { return auto_build_; }
    bool play_after_build() const { return play_after_build_; }
    // The units' locked parts (bits of design/design_locks.h).
    uint32_t locks() const { return locks_; }
    bool Locked(int32_t unit, int32_t part) const;
    // The opening restored the working copy (the work of the last opening).
    bool restored_work_copy() const { return restored_work_copy_; }
    bool closed() const { return closed_; }
    const DesignHistory& history() const { return history_; }
    // Undo is offered for a step or for typing not yet taken over; redo for a step while
    // nothing was typed (a change in the controls is a new edit).
    bool CanUndo() const;
    bool CanRedo() const;
    // The fields that show the current unit.
    DesignUnitFields ShownFields() const;

    uint32_t TakeUpdates();
    std::vector<DesignEditorMessage> TakeMessages();

    // ---- What the user did. `shown` is what the controls show now. ----
    // A control was changed by the user (typed, chosen, clicked).
    void ControlChanged();
    // A text field was committed (Enter, Tab, focus change): with typing since the last
    // read-back, the fields are read back, the change reaches the design (one undo step) and
    // the working copy; with Auto Build on it is built and played.
    void FieldCommitted(const DesignUnitFields& shown);
    // A choice changed (list, check box, Enable): it reaches the design and the working copy
    // as a committed field does.
    void ChoiceChanged(const DesignUnitFields& shown);
    // The tab control selected `unit`: the fields go back into the old unit first.
    void TabChanged(int32_t unit, const DesignUnitFields& shown);
    // Build: read back, clamp, show; then build (and play with Auto Build on).
    void BuildCommand(const DesignUnitFields& shown);
    // A design file was chosen for Load; true when loaded. On failure the design, the tab
    // and the title stay and the message names the file and the cause.
    bool LoadFile(const char* path);
    // A preset's bytes (`name` names it in a message); a damaged one gives the starting design.
    void LoadPreset(const char* name, const void* bytes, int32_t size);
    // Save to `path`: the design held (not what the controls show) is clamped and written.
    // True when saved; the title and current path then name the file.
    bool SaveFile(const char* path);
    // The starting design on tab 1 with no file (the question was answered with OK).
    void Initialize();
    bool Undo(const DesignUnitFields& shown);
    bool Redo(const DesignUnitFields& shown);
    void Randomize();
    void Mutate(const DesignUnitFields& shown);
    // Copy: Begin before the copy dialog runs (a tab change on its way builds nothing); Unit
    // when it copies, true when it did (indexes outside the design copy nothing): the window
    // then selects tab `to` as a click does (the tab change reads the old unit back), and the
    // To unit is shown (onto itself only the display follows); End when the dialog has ended,
    // `copied` when it ended with OK.
    void BeginCopy();
    bool CopyUnit(int32_t from, int32_t to);
    void EndCopy(bool copied);
    // Auto Build on or off (the window keeps the setting).
    void SetAutoBuild(bool on);
    // Locks or unlocks a part of a unit (one undo step, kept in the working copy): Randomize
    // and Mutate leave locked parts as they are. Typed values are taken over first.
    void SetLock(int32_t unit, int32_t part, bool locked, const DesignUnitFields& shown);
    // Setting > Play after Build: the Build command plays the new sound once.
    void SetPlayAfterBuild(bool on);
    // Copy Design: the design as the controls show it (typed values are taken over first) as
    // its JSON text (design/design_json.h). False only when out of memory.
    bool CopyDesignText(const DesignUnitFields& shown, std::string* text);
    // Paste Design: a design from JSON text replaces the design, shown from tab 1 with no
    // file, as one undo step. Text that is no design changes nothing; the message says why
    // ("paste design", "clipboard: line 1: ..."). True when pasted.
    bool PasteDesignText(const std::string& text);
    // A design made elsewhere (a sound match) replaces the design, clamped and shown from tab
    // 1 with no file, as one undo step, and is built and played. Units beyond the editor's
    // four are left out; a unit of more than three points, or memory that cannot be had,
    // changes nothing and gives a message ("take design"). True when taken.
    bool TakeDesign(const NoiseDesign& design);
    void SetRandomSeed(uint64_t seed);
    // Close: with `fields_ready`, typed values reach the design and the working copy.
    void Close(bool fields_ready, const DesignUnitFields& shown);
    // Reads the fields back into `unit` (nothing clamped), as a tab change or Build does
    // first; ShownUnit says that the controls were rewritten from `unit`. Either takes what
    // was typed as handled.
    void ReadUnitFields(int32_t unit, const DesignUnitFields& shown);
    void ShownUnit(int32_t unit);
    // The window goes away without Close (the program quits): typed values are kept in the
    // working copy when the fields were ready.
    void KeepOnExit(bool fields_ready, const DesignUnitFields& shown);

    // The working copy as it was last written (for tests).
    const std::vector<uint8_t>& work_copy_written() const { return work_copy_written_; }

  private:
    DesignState CurrentState() const;
    void ReadUnit(const DesignUnitFields& shown) { ReadUnitFields(current_unit_, shown); }
    void ShowUnit();
    bool CommitHistory();
    void RestoreState(const DesignState& state);
    void CommitPendingTyping(const DesignUnitFields& shown);
    bool ResetDesign();
    void ShowReplacedDesign(const char* path);
    void ChangeReachedDesign();
    void BuildAndPlay() { updates_ |= kEditorBuildPlay; }
    void SaveWorkingCopy();
    void SetBaseline();
    bool LoadWorkingCopy();
    void Message(const char* text);
    void FileMessage(const char* text, const char* path, const std::string& cause);

    NoiseDesign design_;       // 4 units of 3 points while the editor is open
    BuildQuality quality_;     // the format Build writes; defaults at every opening
    int32_t current_unit_ = 0; // the unit shown, equal to the selected tab
    std::string current_path_; // the design file last loaded or saved; empty for none
    bool closed_ = false;      // Close ran
    DesignHistory history_;
    DesignRandom random_;           // Randomize and Mutate
    bool auto_build_ = false;       // Setting > Auto Build
    bool play_after_build_ = false; // Setting > Play after Build
    uint32_t locks_ = 0;            // locked parts, by unit
    // The design and file last loaded, saved, reset or taken from a preset; Modified compares
    // with it. `unsaved_kept_`: an earlier opening left changes that no file holds.
    DesignState baseline_;
    bool unsaved_kept_ = false;
    bool unsaved_written_ = false; // the marker beside the working copy exists
    // Set while a command runs that builds once at its end (Copy selects a tab on its way).
    bool hold_auto_build_ = false;
    // The user changed a control since the unit was last shown or read back: undo first takes
    // that change over as a step of its own, so that it is what undo takes back.
    bool controls_dirty_ = false;
    bool restored_work_copy_ = false;
    std::string work_copy_path_;             // empty: no working copy is kept
    std::vector<uint8_t> work_copy_written_; // the working copy's bytes as last written
    uint32_t updates_ = 0;
    std::vector<DesignEditorMessage> messages_;
};
