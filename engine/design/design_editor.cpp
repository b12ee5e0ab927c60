// The Design Noise editor's state and rules.
//
// Sections: numbers shown and read; one unit's controls; the opening; what the user did;
// undo and redo; the working copy.
#include "engine/design/design_editor.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>

#include "engine/design/design_file.h"
#include "engine/design/design_json.h"
#include "engine/design/design_locks.h"
#include "engine/design/design_presets.h"
#include "engine/design/design_work_copy.h"
#include "engine/design/noise_file.h"
#include "engine/shell/number_text.h"
#include "engine/sources/safe_file.h"

namespace {

// The first line of the box after a design that did not load: the editor's words for its
// error.
const char* LoadFailedText(const FileError& error) {
    return error.kind == FileErrorKind::kNewerVersion ? "new format is.." : "load qvnoise error";
}

// The text after the last separator.
const char* FilePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

// ---- Numbers shown and read -------------------------------------------------------------

std::string DesignEditor_Format(const char* format, double value) {
    return NumberText_Format(format, value);
}

std::string DesignEditor_FieldText(const std::string& text, int32_t limit) {
    if (limit <= 0) return text;
    size_t end = 0;
    for (int32_t taken = 0; end < text.size() && taken < limit; ++taken) {
        // One character: a lead byte and its continuation bytes.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

bool DesignEditor_ParseFloat(const std::string& text, float* value) {
    std::string number;
    if (!NumberText_ScanDecimal(text.c_str(), &number)) return false;
    *value = NumberText_ToFloat(number);
    return true;
}

bool DesignEditor_ParseTenths(const std::string& text, float* value) {
    std::string number;
    if (!NumberText_ScanDecimal(text.c_str(), &number)) return false;
    // Held as the design file holds it, so that a saved and reloaded design builds the same.
    *value = NoiseFile_Storable(NumberText_ToDouble(number));
    return true;
}

bool DesignEditor_ParseInt(const std::string& text, int32_t* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

int32_t DesignEditor_SecondsToMilliseconds(float seconds) {
    // Values beyond the 32-bit range (a typed "1e30") saturate and "nan" gives 0, instead of
    // an undefined conversion; the clamp brings them into range.
    const double ms = static_cast<double>(seconds) * 1000.0 + 0.5;
    if (std::isnan(ms)) return 0;
    if (ms >= 2147483648.0) return INT32_MAX;
    if (ms <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(ms);
}

std::string DesignEditor_SecondsText(const std::string& sample_num_text) {
    int32_t sample_count = 0;
    if (!DesignEditor_ParseInt(sample_num_text, &sample_count)) sample_count = 0;
    return DesignEditor_Format("%0.2f", sample_count / 44100.0);
}

std::string DesignEditor_Title(const char* path) {
    const std::string name = path != nullptr && path[0] != '\0' ? FilePart(path) : "-";
    return "Design Noise [" + name + "]";
}

std::string DesignEditor_QualityText(const BuildQuality& quality) {
    return "channel[" + std::to_string(quality.channels) + "] / " +
           std::to_string(quality.samples_per_second) + "Hz / " +
           std::to_string(quality.bits_per_sample) + "bit";
}

std::string DesignEditor_FloatText(float value) {
    std::string text;
    for (int decimals = 1; decimals <= 6; ++decimals) {
        const char* formats[] = {"%0.1f", "%0.2f", "%0.3f", "%0.4f", "%0.5f", "%0.6f"};
        text = DesignEditor_Format(formats[decimals - 1], value);
        float read = 0.0f;
        if (DesignEditor_ParseFloat(text, &read) && read == value) break;
    }
    return text;
}

int32_t DesignEditor_SemitoneTenths(float semitones) {
    const double tenths = static_cast<double>(semitones) * 10.0;
    if (std::isnan(tenths)) return 0;
    if (tenths >= 2147483647.0) return INT32_MAX;
    if (tenths <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::lround(tenths));
}

// ---- One unit's controls ----------------------------------------------------------------

namespace {

// The effect fields are read whole: they have no old ten-character buffer to mimic, and a
// cutoff such as 12345.6777 needs all its digits to read back to the float it shows.
const std::string& ReadText(const std::string& field) {
    return field;
}

// An integer field; `otherwise` when it holds no number.
int32_t ReadInt(const std::string& field, int32_t otherwise) {
    int32_t value = 0;
    return DesignEditor_ParseInt(ReadText(field), &value) ? value : otherwise;
}

float ReadFloat(const std::string& field, float otherwise) {
    float value = 0.0f;
    return DesignEditor_ParseFloat(ReadText(field), &value) ? value : otherwise;
}

void ShowUnitEffects(const NoiseUnit& unit, DesignUnitEffectFields* fields) {
    const NoiseFilter& filter = unit.filter;
    const bool listed = filter.mode >= 0 && filter.mode < kNoiseFilterModeCount;
    fields->filter_mode = listed ? filter.mode : -1;
    fields->cutoff = DesignEditor_FloatText(filter.cutoff_hz);
    fields->cutoff_end = DesignEditor_FloatText(filter.cutoff_end_hz);
    fields->sweep = std::to_string(filter.sweep_ms);
    fields->resonance = std::to_string(filter.resonance_pct);
    fields->drive = std::to_string(unit.drive_pct);
    fields->crush_bits = std::to_string(unit.crush.bits);
    fields->crush_rate = std::to_string(unit.crush.rate_hz);
}

void ReadUnitEffects(const DesignUnitEffectFields& fields, NoiseUnit* unit) {
    const NoiseUnit fresh;
    NoiseFilter& filter = unit->filter;
    filter.mode = fields.filter_mode;
    filter.cutoff_hz = ReadFloat(fields.cutoff, fresh.filter.cutoff_hz);
    filter.cutoff_end_hz = ReadFloat(fields.cutoff_end, fresh.filter.cutoff_end_hz);
    filter.sweep_ms = ReadInt(fields.sweep, fresh.filter.sweep_ms);
    filter.resonance_pct = ReadInt(fields.resonance, fresh.filter.resonance_pct);
    unit->drive_pct = ReadInt(fields.drive, fresh.drive_pct);
    unit->crush.bits = ReadInt(fields.crush_bits, fresh.crush.bits);
    unit->crush.rate_hz = ReadInt(fields.crush_rate, fresh.crush.rate_hz);
}

void ShowDesignEffects(const NoiseDesign& design, DesignEffectFields* fields) {
    for (int32_t j = 0; j < kNoiseMaxPitchJumps; ++j) {
        const bool used = j < design.pitch_jump_count;
        const NoisePitchJump& jump = design.pitch_jumps[j];
        fields->jump_time[j] = used ? std::to_string(jump.time_ms) : "";
        fields->jump_semitones[j] =
            used ? DesignEditor_Format("%0.1f", jump.semitones_tenths / 10.0) : "";
    }
    fields->repeat = std::to_string(design.repeat_ms);
    const NoiseFlanger& flanger = design.flanger;
    fields->flanger_delay = DesignEditor_FloatText(flanger.delay_ms);
    fields->flanger_delay_end = DesignEditor_FloatText(flanger.delay_end_ms);
    fields->flanger_feedback = std::to_string(flanger.feedback_pct);
    fields->flanger_mix = std::to_string(flanger.mix_pct);
}

void ReadDesignEffects(const DesignEffectFields& fields, NoiseDesign* design) {
    const NoiseDesign fresh;
    // The jumps in use reach up to the last whose semitones are a number.
    float semitones[kNoiseMaxPitchJumps] = {};
    bool given[kNoiseMaxPitchJumps] = {};
    int32_t count = 0;
    for (int32_t j = 0; j < kNoiseMaxPitchJumps; ++j) {
        given[j] = DesignEditor_ParseFloat(ReadText(fields.jump_semitones[j]), &semitones[j]);
        if (given[j]) count = j + 1;
    }
    design->pitch_jump_count = count;
    for (int32_t j = 0; j < count; ++j) {
        NoisePitchJump& jump = design->pitch_jumps[j];
        jump.time_ms = ReadInt(fields.jump_time[j], 0);
        jump.semitones_tenths = given[j] ? DesignEditor_SemitoneTenths(semitones[j]) : 0;
    }
    design->repeat_ms = ReadInt(fields.repeat, fresh.repeat_ms);
    NoiseFlanger& flanger = design->flanger;
    flanger.delay_ms = ReadFloat(fields.flanger_delay, fresh.flanger.delay_ms);
    flanger.delay_end_ms = ReadFloat(fields.flanger_delay_end, fresh.flanger.delay_end_ms);
    flanger.feedback_pct = ReadInt(fields.flanger_feedback, fresh.flanger.feedback_pct);
    flanger.mix_pct = ReadInt(fields.flanger_mix, fresh.flanger.mix_pct);
}

} // namespace

bool DesignEditor_UnitFields(const NoiseDesign& design, int32_t unit, DesignUnitFields* fields) {
    if (unit < 0 || unit >= static_cast<int32_t>(design.units.size())) return false;
    const NoiseUnit& shown = design.units[unit];
    // Always three rows, whatever the unit's point_count.
    for (int32_t p = 0; p < kNoiseEditorPointCount; ++p) {
        const EnvelopePoint point =
            p < static_cast<int32_t>(shown.points.size()) ? shown.points[p] : EnvelopePoint{0, 0};
        fields->point_seconds[p] = DesignEditor_Format("%0.3f", point.time_ms / 1000.0);
        fields->point_volume[p] = std::to_string(point.volume_pct);
    }
    const NoiseOscillator* oscillators[3] = {&shown.main_osc, &shown.freq_osc, &shown.volume_osc};
    for (int o = 0; o < 3; ++o) {
        const NoiseOscillator& oscillator = *oscillators[o];
        DesignOscillatorFields& field = fields->oscillators[o];
        // A type outside the list (from a file, not yet clamped) selects nothing.
        const bool listed = oscillator.type >= 0 && oscillator.type < kNoiseWaveTypeCount;
        field.type = listed ? oscillator.type : -1;
        field.reverse = oscillator.reverse != 0;
        field.frequency = DesignEditor_Format("%0.1f", oscillator.frequency_hz);
        field.volume = DesignEditor_Format("%0.1f", oscillator.volume_pct);
        field.offset = DesignEditor_Format("%0.1f", oscillator.offset_pct);
    }
    fields->sample_count = std::to_string(design.sample_count);
    fields->pan = std::to_string(shown.pan);
    fields->enabled = shown.enabled != 0;
    ShowUnitEffects(shown, &fields->effects);
    ShowDesignEffects(design, &fields->design_effects);
    return true;
}

void DesignEditor_ReadFields(const DesignUnitFields& fields, int32_t unit, NoiseDesign* design) {
    const auto text = [](const std::string& field) {
        return DesignEditor_FieldText(field, kDesignFieldReadLimit);
    };
    int32_t sample_count = 0;
    if (!DesignEditor_ParseInt(text(fields.sample_count), &sample_count)) sample_count = 0;
    design->sample_count = sample_count;
    ReadDesignEffects(fields.design_effects, design);
    if (unit < 0 || unit >= static_cast<int32_t>(design->units.size())) return;
    NoiseUnit& read = design->units[unit];
    // All three rows are written, whatever the unit's point_count.
    for (int32_t p = 0; p < kNoiseEditorPointCount && p < static_cast<int32_t>(read.points.size());
         ++p) {
        float seconds = 0.0f;
        if (!DesignEditor_ParseFloat(text(fields.point_seconds[p]), &seconds)) seconds = 0.0f;
        read.points[p].time_ms = DesignEditor_SecondsToMilliseconds(seconds);
        int32_t volume = 0;
        if (!DesignEditor_ParseInt(text(fields.point_volume[p]), &volume)) volume = 0;
        read.points[p].volume_pct = volume;
    }
    NoiseOscillator* oscillators[3] = {&read.main_osc, &read.freq_osc, &read.volume_osc};
    for (int o = 0; o < 3; ++o) {
        NoiseOscillator& oscillator = *oscillators[o];
        const DesignOscillatorFields& field = fields.oscillators[o];
        oscillator.type = field.type;
        oscillator.reverse = field.reverse ? 1 : 0;
        float value = 0.0f;
        oscillator.frequency_hz =
            DesignEditor_ParseTenths(text(field.frequency), &value) ? value : 440.0f;
        oscillator.volume_pct =
            DesignEditor_ParseTenths(text(field.volume), &value) ? value : 100.0f;
        oscillator.offset_pct =
            DesignEditor_ParseTenths(text(field.offset), &value) ? value : 100.0f;
    }
    read.enabled = fields.enabled ? 1 : 0;
    int32_t pan = 0;
    if (!DesignEditor_ParseInt(text(fields.pan), &pan)) pan = 0;
    read.pan = pan;
    ReadUnitEffects(fields.effects, &read);
}

// ---- The opening --------------------------------------------------------------------------

bool DesignEditor::Open(const std::string& work_copy_path, uint64_t seed, bool auto_build) {
    BuildQuality_SetDefaults(&quality_);
    work_copy_path_ = work_copy_path;
    if (!NoiseDesign_Allocate(&design_, kNoiseEditorUnitCount, kNoiseEditorPointCount)) {
        Message("allocate design");
        return false;
    }
    NoiseDesign_SetDefaults(&design_);
    current_unit_ = 0;
    // The work of the last opening, when its working copy is whole; else the starting design.
    restored_work_copy_ = LoadWorkingCopy();
    if (!restored_work_copy_) current_path_.clear();
    SetBaseline();
    // The last opening's changes that no file holds stay marked until a Save or Load.
    unsaved_written_ = !work_copy_path_.empty() &&
                       access((work_copy_path_ + kDesignUnsavedSuffix).c_str(), F_OK) == 0;
    unsaved_kept_ = restored_work_copy_ && unsaved_written_;
    updates_ |= kEditorSelectTab | kEditorShowTitle | kEditorShowTabIcons | kEditorShowLocks;
    ShowUnit();
    DesignHistory_Reset(&history_, CurrentState(), kDesignHistoryDefaultLimit);
    DesignRandom_Seed(&random_, seed);
    auto_build_ = auto_build;
    return true;
}

std::string DesignEditor::Title() const {
    return DesignEditor_Title(current_path_.c_str()) + (Modified() ? "*" : "");
}

bool DesignEditor::Modified() const {
    if (unsaved_kept_) return true;
    return current_path_ != baseline_.path || !NoiseDesign_Equal(&design_, &baseline_.design);
}

void DesignEditor::SetBaseline() {
    baseline_ = CurrentState();
    unsaved_kept_ = false;
}

bool DesignEditor::CanUndo() const {
    return DesignHistory_CanUndo(&history_) || controls_dirty_;
}

bool DesignEditor::CanRedo() const {
    return DesignHistory_CanRedo(&history_) && !controls_dirty_;
}

DesignUnitFields DesignEditor::ShownFields() const {
    DesignUnitFields fields;
    DesignEditor_UnitFields(design_, current_unit_, &fields);
    return fields;
}

uint32_t DesignEditor::TakeUpdates() {
    return std::exchange(updates_, 0u);
}

std::vector<DesignEditorMessage> DesignEditor::TakeMessages() {
    return std::exchange(messages_, {});
}

void DesignEditor::Message(const char* text) {
    messages_.push_back({text, "", "", false});
}

void DesignEditor::FileMessage(const char* text, const char* path, const std::string& cause) {
    messages_.push_back({text, path, cause, true});
}

// The controls are rewritten from the current unit: what they show is the unit again.
void DesignEditor::ShowUnit() {
    updates_ |= kEditorShowUnit;
    ShownUnit(current_unit_);
}

void DesignEditor::ShownUnit(int32_t unit) {
    if (unit >= 0 && unit < static_cast<int32_t>(design_.units.size())) controls_dirty_ = false;
}

void DesignEditor::ReadUnitFields(int32_t unit, const DesignUnitFields& shown) {
    DesignEditor_ReadFields(shown, unit, &design_);
    if (unit >= 0 && unit < static_cast<int32_t>(design_.units.size())) controls_dirty_ = false;
}

// ---- What the user did ------------------------------------------------------------------

void DesignEditor::ControlChanged() {
    controls_dirty_ = true;
}

void DesignEditor::FieldCommitted(const DesignUnitFields& shown) {
    // Only typing reaches the design here: a field left unchanged changes nothing. What was
    // typed reaches the design and the working copy whether or not Auto Build is on, so that
    // a committed value survives a crash.
    if (closed_ || !controls_dirty_) return;
    ReadUnit(shown);
    CommitHistory();
    ChangeReachedDesign();
}

void DesignEditor::ChoiceChanged(const DesignUnitFields& shown) {
    ControlChanged();
    if (closed_) return;
    ReadUnit(shown);
    CommitHistory();
    ChangeReachedDesign();
}

void DesignEditor::TabChanged(int32_t unit, const DesignUnitFields& shown) {
    if (unit < 0) return;
    ReadUnit(shown);
    current_unit_ = unit;
    ShowUnit();
    if (CommitHistory()) ChangeReachedDesign();
}

void DesignEditor::BuildCommand(const DesignUnitFields& shown) {
    ReadUnit(shown);
    NoiseDesign_Clamp(&design_);
    ShowUnit();
    CommitHistory();
    // With Auto Build or Play after Build on, the new sound is played as well.
    updates_ |= auto_build_ || play_after_build_ ? kEditorBuildPlay : kEditorBuild;
}

bool DesignEditor::LoadFile(const char* path) {
    FileError error;
    const bool fits = path != nullptr && std::strlen(path) < kDesignEditorPathMax;
    if (!fits) FileError_FromOpen(&error, ENAMETOOLONG);
    // Either kind of design file, told by its content; a pipe or device is refused at once.
    if (fits && DesignFile_ReadIntoEditor(path, &design_, &error)) {
        ShowReplacedDesign(path);
        SetBaseline();
        ChangeReachedDesign();
        SaveWorkingCopy();
        return true;
    }
    const char* shown_path = path != nullptr ? path : "";
    FileMessage(LoadFailedText(error), shown_path, FileError_Text(error));
    // The design, its shown unit and the title stay as they were: nothing is lost.
    return false;
}

void DesignEditor::LoadPreset(const char* name, const void* bytes, int32_t size) {
    updates_ |= kEditorSelectTab;
    current_unit_ = 0;
    FileError error;
    if (!DesignPreset_Load(bytes, size, &design_, &error)) {
        FileMessage(LoadFailedText(error), name, "the preset is missing or damaged");
        if (!ResetDesign()) return;
    }
    // The title shows "-": there is no file to save back to.
    ShowReplacedDesign(nullptr);
    SetBaseline();
    ChangeReachedDesign();
    SaveWorkingCopy();
}

bool DesignEditor::SaveFile(const char* path) {
    NoiseDesign_Clamp(&design_);
    // A value the clamp changed is a change of the design; the file name alone is not.
    CommitHistory();
    FileError error;
    if (!DesignFile_Save(path, &design_, DesignFile_FormatOfName(path), &error)) {
        FileMessage("save qvnoise error", path, FileError_Text(error));
        return false;
    }
    updates_ |= kEditorShowTitle;
    current_path_ = path;
    DesignHistory_Replace(&history_, CurrentState());
    SetBaseline();
    SaveWorkingCopy();
    return true;
}

void DesignEditor::Initialize() {
    // The controls are not read back: the new design replaces whatever they show.
    if (!ResetDesign()) return;
    ShowReplacedDesign(nullptr);
    SetBaseline();
    ChangeReachedDesign();
    SaveWorkingCopy();
}

// The starting design again after a failed preset or at Initialize; false (with the message)
// when it cannot be allocated.
bool DesignEditor::ResetDesign() {
    if (!NoiseDesign_Allocate(&design_, kNoiseEditorUnitCount, kNoiseEditorPointCount)) {
        Message("allocate design");
        return false;
    }
    NoiseDesign_SetDefaults(&design_);
    return true;
}

// A design that replaced the whole design, shown from its first unit; the title names `path`
// (nullptr: "-", no file to save back to); the change is one undo step.
void DesignEditor::ShowReplacedDesign(const char* path) {
    updates_ |= kEditorSelectTab | kEditorShowTitle | kEditorShowTabIcons;
    current_unit_ = 0;
    if (path != nullptr)
        current_path_ = path;
    else
        current_path_.clear();
    ShowUnit();
    CommitHistory();
}

// A new design, shown from unit 1; like Initialize it belongs to no file.
void DesignEditor::Randomize() {
    NoiseDesign drawn;
    if (!DesignRandom_Randomize(&random_, &drawn)) {
        Message("allocate design");
        return;
    }
    DesignLocks_Keep(design_, locks_, &drawn);
    design_ = std::move(drawn);
    ShowReplacedDesign(nullptr);
    BuildAndPlay();
}

// Small changes to the design as the controls show it (typed values are taken over first).
void DesignEditor::Mutate(const DesignUnitFields& shown) {
    ReadUnit(shown);
    const NoiseDesign before = design_;
    DesignRandom_Mutate(&random_, &design_);
    DesignLocks_Keep(before, locks_, &design_);
    ShowUnit();
    updates_ |= kEditorShowTabIcons;
    CommitHistory();
    BuildAndPlay();
}

void DesignEditor::BeginCopy() {
    hold_auto_build_ = true;
}

bool DesignEditor::CopyUnit(int32_t from, int32_t to) {
    const int32_t count = static_cast<int32_t>(design_.units.size());
    if (from < 0 || from >= count || to < 0 || to >= count) return false;
    // The From unit held in memory: edits of the shown unit not yet taken over are not in it.
    NoiseUnit_CopyInto(&design_.units[to], &design_.units[from]);
    ShowUnit();
    updates_ |= kEditorShowTabIcons;
    return true;
}

void DesignEditor::EndCopy(bool copied) {
    // The copy may have selected a tab, which read the old one back: one build at the end.
    hold_auto_build_ = false;
    if (CommitHistory() || copied) ChangeReachedDesign();
}

void DesignEditor::SetAutoBuild(bool on) {
    auto_build_ = on;
}

bool DesignEditor::Locked(int32_t unit, int32_t part) const {
    return (locks_ & DesignLock_Bit(unit, part)) != 0;
}

void DesignEditor::SetLock(int32_t unit, int32_t part, bool locked, const DesignUnitFields& shown) {
    const uint32_t bit = DesignLock_Bit(unit, part);
    if (bit == 0 || closed_) return;
    CommitPendingTyping(shown);
    locks_ = locked ? (locks_ | bit) : (locks_ & ~bit);
    updates_ |= kEditorShowLocks;
    CommitHistory();
}

void DesignEditor::SetPlayAfterBuild(bool on) {
    play_after_build_ = on;
}

bool DesignEditor::CopyDesignText(const DesignUnitFields& shown, std::string* text) {
    if (!closed_) CommitPendingTyping(shown);
    updates_ |= kEditorShowTitle;
    return DesignJson_Write(design_, text);
}

bool DesignEditor::PasteDesignText(const std::string& text) {
    // The JSON form, read as a design file's bytes and put into the editor's shape: units the
    // text lacks stay disabled with every number 0, as after loading a file with fewer units.
    NoiseDesign shaped;
    FileError error;
    if (!DesignFile_ReadBytesIntoEditor(text.data(), text.size(), &shaped, &error)) {
        FileMessage("paste design", "clipboard", FileError_Text(error));
        return false;
    }
    design_ = std::move(shaped);
    ShowReplacedDesign(nullptr);
    ChangeReachedDesign();
    return true;
}

bool DesignEditor::TakeDesign(const NoiseDesign& design) {
    NoiseDesign shaped;
    bool ok = NoiseDesign_Allocate(&shaped, kNoiseEditorUnitCount, kNoiseEditorPointCount);
    for (int32_t u = 0; ok && u < kNoiseEditorUnitCount && u < design.unit_count; ++u)
        ok = NoiseUnit_CopyInto(&shaped.units[u], &design.units[u]);
    if (!ok) {
        Message("take design");
        return false;
    }
    shaped.sample_count = design.sample_count;
    shaped.pitch_jump_count = design.pitch_jump_count;
    for (int32_t i = 0; i < kNoiseMaxPitchJumps; ++i)
        shaped.pitch_jumps[i] = design.pitch_jumps[i];
    shaped.repeat_ms = design.repeat_ms;
    shaped.flanger = design.flanger;
    NoiseDesign_Clamp(&shaped);
    design_ = std::move(shaped);
    ShowReplacedDesign(nullptr);
    BuildAndPlay();
    return true;
}

void DesignEditor::SetRandomSeed(uint64_t seed) {
    DesignRandom_Seed(&random_, seed);
}

void DesignEditor::Close(bool fields_ready, const DesignUnitFields& shown) {
    // Typed values are not lost: they reach the design and the working copy, from which the
    // next opening starts.
    if (fields_ready) {
        ReadUnit(shown);
        CommitHistory();
    }
    closed_ = true;
}

void DesignEditor::KeepOnExit(bool fields_ready, const DesignUnitFields& shown) {
    if (closed_ || !fields_ready) return;
    ReadUnit(shown);
    SaveWorkingCopy();
}

// The Build command's clamp, then a build that plays once. The controls are rewritten only
// when the clamp changed a value, so typing goes on undisturbed; the clamped values replace
// the present state without a step of their own, so that redo stays as it was.
void DesignEditor::ChangeReachedDesign() {
    if (!auto_build_ || closed_ || hold_auto_build_) return;
    const NoiseDesign read = design_;
    NoiseDesign_Clamp(&design_);
    if (!NoiseDesign_Equal(&read, &design_)) {
        ShowUnit();
        DesignHistory_Replace(&history_, CurrentState());
        SaveWorkingCopy();
    }
    BuildAndPlay();
}

// ---- Undo and redo ----------------------------------------------------------------------

DesignState DesignEditor::CurrentState() const {
    DesignState state;
    state.design = design_;
    state.shown_unit = current_unit_;
    state.path = current_path_;
    state.locks = locks_;
    return state;
}

// Records the present state (a step when the design or file changed) and writes the working
// copy; true when it was a step.
bool DesignEditor::CommitHistory() {
    const bool step = DesignHistory_Commit(&history_, CurrentState());
    SaveWorkingCopy();
    return step;
}

// The whole design, the shown tab and the title's file name as they were; no design file is
// written (the working copy follows), and Undo and Redo build only with Auto Build on.
void DesignEditor::RestoreState(const DesignState& state) {
    design_ = state.design;
    current_unit_ =
        state.shown_unit >= 0 && state.shown_unit < kNoiseEditorUnitCount ? state.shown_unit : 0;
    current_path_ = state.path;
    locks_ = state.locks;
    updates_ |= kEditorSelectTab | kEditorShowTitle | kEditorShowTabIcons | kEditorShowLocks;
    ShowUnit();
    SaveWorkingCopy();
}

// Typing that was not read back yet becomes a step of its own first, so that undo takes it
// back before anything older.
void DesignEditor::CommitPendingTyping(const DesignUnitFields& shown) {
    if (!controls_dirty_) return;
    ReadUnit(shown);
    CommitHistory();
}

bool DesignEditor::Undo(const DesignUnitFields& shown) {
    CommitPendingTyping(shown);
    DesignState state;
    const bool stepped = DesignHistory_Undo(&history_, &state);
    if (stepped) {
        RestoreState(state);
        ChangeReachedDesign();
    }
    return stepped;
}

bool DesignEditor::Redo(const DesignUnitFields& shown) {
    CommitPendingTyping(shown);
    DesignState state;
    const bool stepped = DesignHistory_Redo(&history_, &state);
    if (stepped) {
        RestoreState(state);
        ChangeReachedDesign();
    }
    return stepped;
}

// ---- The working copy -------------------------------------------------------------------

void DesignEditor::SaveWorkingCopy() {
    std::vector<uint8_t> bytes;
    if (work_copy_path_.empty() || !DesignWorkCopy_Encode(CurrentState(), &bytes)) return;
    // The title's "*" for the next opening: written before the copy, so that a crash between
    // the two leaves the work marked rather than unmarked.
    const std::string unsaved = work_copy_path_ + kDesignUnsavedSuffix;
    const bool modified = Modified();
    if (modified && !unsaved_written_) {
        unsaved_written_ = DesignWorkCopy_WriteFile(unsaved.c_str(), {});
    } else if (!modified && unsaved_written_) {
        unsaved_written_ = unlink(unsaved.c_str()) != 0 && errno != ENOENT;
    }
    if (bytes == work_copy_written_) return;
    // A failed write is not reported (as for the other small files); the next change tries
    // again.
    if (DesignWorkCopy_WriteFile(work_copy_path_.c_str(), bytes))
        work_copy_written_ = std::move(bytes);
}

bool DesignEditor::LoadWorkingCopy() {
    DesignState state;
    if (work_copy_path_.empty() || !DesignWorkCopy_ReadFile(work_copy_path_.c_str(), &state))
        return false;
    design_ = std::move(state.design);
    current_unit_ = state.shown_unit;
    current_path_ = std::move(state.path);
    locks_ = state.locks;
    DesignWorkCopy_Encode(CurrentState(), &work_copy_written_);
    return true;
}
