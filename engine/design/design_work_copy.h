// The Design Noise editor's working copy: the edited design with its file name and shown tab,
// kept in the data folder so that the editor's work survives Close, Quit and a crash. No Qt.
//
// File layout (little-endian): "QVNWORK-", version (uint32, 1 or 2), shown unit (int32, 0..3),
// path length (uint32, below 260) and the path's bytes, sample_count (int32), then the four
// units of the editor's design, each as 24 int32: enabled, point_count (0..3), the three
// points (time_ms, volume_pct), pan, and the main, frequency and volume oscillators (type,
// the bits of frequency_hz, volume_pct and offset_pct, reverse). Every value is kept exactly,
// also those that a .qvnoise file leaves out (disabled units, "none" oscillators).
// A design that uses an effect (NoiseDesign_UsesEffects) is written as version 2: after the
// units, each unit's filter mode, the bits of cutoff_hz and cutoff_end_hz, sweep_ms,
// resonance_pct, drive_pct, crush bits and rate_hz (8 int32 each), then pitch_jump_count
// (0..2), both pitch jumps (time_ms, semitones_tenths), repeat_ms, the bits of the flanger's
// delay_ms and delay_end_ms, feedback_pct and mix_pct (10 int32). Both versions are read.
//
// Interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/design/design_history.h"

constexpr const char* kDesignWorkCopyName = "noise_design.work";

// The bytes of a state whose design is the editor's (4 units of 3 points); false otherwise.
bool DesignWorkCopy_Encode(const DesignState& state, std::vector<uint8_t>* bytes);
// A state from the bytes; false (state untouched) for anything but a whole, valid copy.
bool DesignWorkCopy_Decode(const uint8_t* bytes, size_t size, DesignState* state);

// Writes the bytes to a temporary file beside `path`, syncs it and renames it over `path`:
// the old copy stays whole until the new one is complete, and a symbolic link at `path` is
// replaced, never written through. False (errno set) on failure, the old copy kept.
bool DesignWorkCopy_WriteFile(const char* path, const std::vector<uint8_t>& bytes);
// Reads a working copy: only a regular file (not a link, pipe or device) of a working copy's
// size is read, and opening never waits. False when there is none or it is damaged.
bool DesignWorkCopy_ReadFile(const char* path, DesignState* state);
