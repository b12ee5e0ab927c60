// The files of resources/presets built into the plug-in (preset_files.cpp is written by
// plugin/CMakeLists.txt from them at configure time).
#pragma once

#include <cstddef>
#include <cstdint>

struct PresetFile {
    const char* file_name; // "laser.qvnoise"
    const unsigned char* bytes;
    size_t size;
};

extern const PresetFile kPresetFiles[];
extern const int32_t kPresetFileCount;
