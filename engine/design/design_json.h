// The JSON text form of a noise design, for version control and diffs. Schema (every field
// required, no others allowed; see doc/library.md "JSON designs"):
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
#include "engine/sources/file_error.h"

constexpr int kDesignJsonVersion = 2;      // the newest version this program reads
constexpr int kDesignJsonPlainVersion = 1; // a design without effects

// The design as indented JSON text with a final newline. False only when out of memory.
bool DesignJson_Write(const NoiseDesign& design, std::string* text);
// Reads JSON text into an empty design: every unit gets room for 3 points (the editor's
// shape), of which the envelope's are in use. On failure the design is left empty and *error
// says why: kMalformed with the line and field and a detail of one line ("line N:
// units[0].main_osc.type: unknown wave type 'sin'"), kNewerVersion for a later version,
// kTooLarge over 1 MB, kOutOfMemory. Nesting deeper than a design's, more values than a
// design's, a field that appears twice and a NUL character are refused, each while parsing,
// so that the work stays linear in the text's size. Design files are read through
// design_file.h, which tells this form from the .qvnoise form.
bool DesignJson_Read(const char* text, size_t size, NoiseDesign* design, FileError* error);
// Whether a path names a JSON design (ends in ".json", in any case): the form a design saved
// under that name takes.
bool DesignJson_IsJsonPath(const std::string& path);
