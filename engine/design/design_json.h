// The JSON text form of a noise design, for version control and diffs. Schema (every field
// required, no others allowed; see README.md "Use it as a library"):
//
//   { "format": "murmelnoise-design", "version": 1, "sample_count": 44100,
//     "units": [ { "enabled": true, "pan": 0,
//                  "envelope": [ { "time_ms": 0, "volume_pct": 100 }, ... ],   (0 to 3)
//                  "main_osc": OSC, "freq_osc": OSC, "volume_osc": OSC }, ... ] } (0 to 4)
//   OSC = { "type": "sine", "frequency_hz": 440.0, "volume_pct": 50.0, "offset_pct": 0.0,
//           "reverse": false }
//
// A design that uses an effect stage (NoiseDesign_UsesEffects) is written as "version": 2 and
// then carries every effect field: per unit
//   "filter": { "mode": "off"|"lowpass"|"highpass"|"bandpass", "cutoff_hz": 1000.0,
//               "cutoff_end_hz": 1000.0, "sweep_ms": 0, "resonance_pct": 0 },
//   "drive_pct": 0, "crush": { "bits": 0, "rate_hz": 0 }
// and at the top
//   "pitch_jumps": [ { "time_ms": 0, "semitones": 7.0 }, ... ] (0 to 2), "repeat_ms": 0,
//   "flanger": { "delay_ms": 0.0, "delay_end_ms": 0.0, "feedback_pct": 0, "mix_pct": 0 }
// ("semitones" in semitones, kept to tenths). A design without effects is written as version 1,
// exactly as before; both versions are read.
//
// "type" is one of the wave names ("none", "sine", "saw", "rect", "random", "saw2", "rect2")
// or, for a value outside them that a file can hold, its number. Numbers are kept as the
// design holds them (not clamped); the oscillator's numbers are single-precision floats
// written with the fewest digits that read back to the same float.
// No exceptions leave these functions; any thread.
#pragma once

#include <cstddef>
#include <string>

#include "engine/design/noise_design.h"

constexpr int kDesignJsonVersion = 2;      // the newest version this program reads
constexpr int kDesignJsonPlainVersion = 1; // a design without effects

// The design as indented JSON text with a final newline. False only when out of memory.
bool DesignJson_Write(const NoiseDesign& design, std::string* text);
// Reads JSON text into an empty design: every unit gets room for 3 points (the editor's
// shape), of which the envelope's are in use. On failure the design is left empty and *error
// holds one line: "line N: units[0].main_osc.type: unknown wave type 'sin'".
bool DesignJson_Read(const char* text, size_t size, NoiseDesign* design, std::string* error);
// Whether a path names a JSON design (ends in ".json", in any case).
bool DesignJson_IsJsonPath(const std::string& path);
// Reads a design file of either kind by its extension: JSON for ".json", the .qvnoise format
// otherwise (as stored: the enabled units only). On failure the design is empty and
// *error holds the cause without the path ("written by a newer version", "line 3: ...").
bool DesignJson_ReadFile(const std::string& path, NoiseDesign* design, std::string* error);
