// The factory presets as the instrument offers them (LV2 presets, VST3 and CLAP programs): the
// editor's preset designs (engine/design/design_presets.h), in its order, with the bytes of
// their files from resources/presets built into the plug-in, so they play without any file
// installed. No Qt; any thread.
#pragma once

#include <cstdint>
#include <string>

// Presets whose bytes are built in (every one of kDesignPresets when the build found their files).
int32_t InstrumentPreset_Count();
// The preset's menu name ("Laser") and file name ("laser.qvnoise"); index 0..Count-1.
const char* InstrumentPreset_Name(int32_t index);
const char* InstrumentPreset_FileName(int32_t index);
// The bytes of the preset's file; empty for an index out of range.
std::string InstrumentPreset_Bytes(int32_t index);
