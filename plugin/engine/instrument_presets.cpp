/*
 * Lists as plug-in presets only those design presets whose file the build embedded, in the
 * designs' own order. FileOf finds a design's embedded file by comparing file names with
 * kPresetFiles. DesignIndex turns a plug-in index into a design index by counting only the designs
 * that have a file. Count, Name, FileName and Bytes all go through that walk, so they agree on
 * which presets exist and in what order.
 */
#include "plugin/engine/instrument_presets.h"

#include <cstring>

#include "engine/design/design_presets.h"
#include "plugin/engine/preset_files.h"

namespace {

// The built-in file of kDesignPresets[index], or nullptr.
const PresetFile* FileOf(int32_t index) {
    // Any out-of-range index, including the -1 that DesignIndex returns, gives nullptr here, so
    // Bytes returns an empty string for it.
    if (index < 0 || index >= kDesignPresetCount) return nullptr;
    for (int32_t i = 0; i < kPresetFileCount; ++i)
        if (std::strcmp(kPresetFiles[i].file_name, kDesignPresets[index].file_name) == 0)
            return &kPresetFiles[i];
    return nullptr;
}

// The presets that have a built-in file, in the editor's order.
int32_t DesignIndex(int32_t index) {
    for (int32_t d = 0; d < kDesignPresetCount; ++d) {
        if (FileOf(d) == nullptr) continue;
        // The comparison uses the value before the decrement. With files for designs 0 and 2 and
        // index 1: at d=0, 1 is not 0 and index becomes 0; d=1 is skipped; at d=2 it matches and
        // returns 2. A negative index only grows more negative, so it ends at -1.
        if (index-- == 0) return d;
    }
    return -1;
}

} // namespace

int32_t InstrumentPreset_Count() {
    int32_t n = 0;
    for (int32_t d = 0; d < kDesignPresetCount; ++d)
        n += FileOf(d) != nullptr ? 1 : 0;
    return n;
}

const char* InstrumentPreset_Name(int32_t index) {
    const int32_t d = DesignIndex(index);
    return d < 0 ? "" : kDesignPresets[d].name;
}

const char* InstrumentPreset_FileName(int32_t index) {
    const int32_t d = DesignIndex(index);
    return d < 0 ? "" : kDesignPresets[d].file_name;
}

std::string InstrumentPreset_Bytes(int32_t index) {
    const PresetFile* file = FileOf(DesignIndex(index));
    if (file == nullptr) return std::string();
    // The length comes from size, not from a terminator, so the file's bytes are copied whole even
    // if they contain NULs.
    return std::string(reinterpret_cast<const char*>(file->bytes), file->size);
}
