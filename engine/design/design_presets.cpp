// The preset table, its lookup by name and the loading of a preset's bytes into the editor's
// design.
#include "engine/design/design_presets.h"

#include <cstring>
#include <utility>

#include "engine/design/design_file.h"

// A preset's place in this table is the index that _Key, _Find and _Bytes use. Each file_name has
// to match a compiled-in file's name exactly, or _Bytes finds no bytes for that preset.
const DesignPreset kDesignPresets[kDesignPresetCount] = {
    {"Hit", "hit.qvnoise"},
    {"Laser", "laser.qvnoise"},
    {"Jump", "jump.qvnoise"},
    {"Explosion", "explosion.qvnoise"},
    {"Wind", "wind.qvnoise"},
    {"Engine", "engine.qvnoise"},
    {"Coin", "coin.qvnoise"},
    {"Click", "click.qvnoise"},
    {"Rain", "rain.qvnoise"},
    {"Alarm", "alarm.qvnoise"},
    // Made with the effect stages.
    {"Whoosh", "whoosh.qvnoise"},
    {"Power-up", "powerup.qvnoise"},
    {"Retro hit", "retrohit.qvnoise"},
    {"Thunder", "thunder.qvnoise"},
    {"Resonant zap", "zap.qvnoise"},
    {"Flanged jet", "jet.qvnoise"},
};

bool DesignPreset_Load(const void* bytes, int32_t size, NoiseDesign* editor_design,
                       FileError* error) {
    // The error is gathered here and handed on only on failure, so a caller's `error` is left as
    // it was when the load succeeds.
    FileError read_error;
    // A negative size never reaches the reader. It is reported as malformed.
    if (size < 0) FileError_Set(&read_error, FileErrorKind::kMalformed);
    if (size >= 0 && DesignFile_ReadBytesIntoEditor(bytes, static_cast<size_t>(size), editor_design,
                                                    &read_error))
        return true;
    if (error != nullptr) *error = std::move(read_error);
    return false;
}

// The files of resources/presets, in the generated source (cmake/embed_presets.cmake).
extern const DesignPresetFile kDesignPresetFiles[];
extern const int32_t kDesignPresetFileCount;

namespace {

// Only the ASCII letters A to Z are folded, so other bytes must match exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameInAnyCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

} // namespace

// The key ends at the last dot, so "laser.qvnoise" gives "laser". A file name without a dot would
// come back whole.
std::string DesignPreset_Key(int32_t index) {
    if (index < 0 || index >= kDesignPresetCount) return std::string();
    std::string key = kDesignPresets[index].file_name;
    const size_t dot = key.rfind('.');
    if (dot != std::string::npos) key.erase(dot);
    return key;
}

// Each preset's key is tried before its menu name, and the first match wins. "powerup" matches the
// key of "Power-up", and "power-up" matches its name.
int32_t DesignPreset_Find(const std::string& name) {
    for (int32_t i = 0; i < kDesignPresetCount; ++i) {
        if (SameInAnyCase(name, DesignPreset_Key(i)) || SameInAnyCase(name, kDesignPresets[i].name))
            return i;
    }
    return -1;
}

bool DesignPreset_Bytes(int32_t index, const uint8_t** bytes, int32_t* size) {
    if (index < 0 || index >= kDesignPresetCount) return false;
    // The file names are compared exactly, case included. On success the pointers refer to the
    // compiled-in table itself, and nothing is allocated.
    for (int32_t i = 0; i < kDesignPresetFileCount; ++i) {
        if (std::strcmp(kDesignPresetFiles[i].file_name, kDesignPresets[index].file_name) == 0) {
            *bytes = kDesignPresetFiles[i].bytes;
            *size = kDesignPresetFiles[i].size;
            return true;
        }
    }
    return false;
}
