// The preset designs of the Design Noise editor: their names and file names, and the loading
// of a preset's bytes (a .qvnoise file among the program's resources) into the editor's
// design through the descriptor's block mode. No Qt: the caller finds the bytes.
// Interface thread.
#pragma once

#include <cstdint>

#include "engine/design/noise_design.h"

struct DesignPreset {
    const char* name;      // the English menu text ("Laser"); the text tables translate it
    const char* file_name; // "laser.qvnoise", under resources/presets/
};

constexpr int32_t kDesignPresetCount = 16;
extern const DesignPreset kDesignPresets[kDesignPresetCount];

// Reads a design file held in memory and places it into the editor's design (4 units of 3
// points) as loading a file does. *newer_format (initialised false by the caller) is set when
// the bytes are refused as a newer layout. When the bytes cannot be read the editor's design
// is not touched.
bool DesignPreset_Load(const void* bytes, int32_t size, NoiseDesign* editor_design,
                       bool* newer_format);
