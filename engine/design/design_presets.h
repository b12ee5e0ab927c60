// The factory preset designs: their names and file names, their bytes (the files of
// resources/presets, compiled in), their lookup by name for the command line, the library and
// the installed preset files, and the loading of a preset's bytes into the editor's design
// through the descriptor's block mode. No Qt.
// Interface thread; the lookups (DesignPreset_Key, _Find, _Bytes) on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/design/noise_design.h"
#include "engine/sources/file_error.h"

struct DesignPreset {
    const char* name;      // the English menu text ("Laser"); the text tables translate it
    const char* file_name; // "laser.qvnoise", under resources/presets/
};

constexpr int32_t kDesignPresetCount = 16;
extern const DesignPreset kDesignPresets[kDesignPresetCount];

// Reads a design file held in memory and places it into the editor's design (4 units of 3
// points) as loading a file does. When the bytes cannot be read the editor's design is not
// touched and `error` (may be null) says why (kNewerVersion for a newer layout).
bool DesignPreset_Load(const void* bytes, int32_t size, NoiseDesign* editor_design,
                       FileError* error);

// A preset file compiled in (generated from resources/presets at build time).
struct DesignPresetFile {
    const char* file_name; // "laser.qvnoise"
    const uint8_t* bytes;
    int32_t size;
};

// The preset's name for the command line, the library and the installed files: its file name
// without ".qvnoise" ("laser"). Empty for an index outside 0..kDesignPresetCount-1.
std::string DesignPreset_Key(int32_t index);
// The index of the preset whose key or menu name is `name`, in any case ("laser", "Laser");
// -1 when there is none.
int32_t DesignPreset_Find(const std::string& name);
// The bytes of the preset's .qvnoise file; false for an index out of range or a preset whose
// file was not compiled in.
bool DesignPreset_Bytes(int32_t index, const uint8_t** bytes, int32_t* size);
