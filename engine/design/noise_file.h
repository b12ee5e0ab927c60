// Noise design file format (.qvnoise): "QVNOISE-", version 20051028, then the enabled units
// in a compact var-int form that leaves out default parts. A design that uses an effect stage
// is written as version 20261217: a unit with effects carries flag 0x80 and an effect record
// after its oscillators, and a design record (pitch jumps, repeat, flanger) follows the last
// unit. A design without effects is written exactly as before.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/design/noise_design.h"
#include "engine/sources/data_descriptor.h"

constexpr uint32_t kNoiseFileVersion = 20051028;
constexpr uint32_t kNoiseFileEffectsVersion = 20261217;

// Whether the design is written as kNoiseFileEffectsVersion: it has design-level effects or an
// enabled unit with effects.
bool NoiseFile_NeedsEffectsVersion(const NoiseDesign& design);

// Frequencies, volumes and offsets are kept in tenths. The tenths of a value: rounded to the
// nearest, halves away from zero; beyond the int32 range they saturate, and NaN gives 0.
int32_t NoiseFile_Tenths(double value);
// The value the reader makes of stored tenths.
float NoiseFile_TenthsValue(int32_t tenths);
// A value exactly as a design file can hold it: its tenths, read back. The editor keeps what
// the user types in this form, so that a saved and reloaded design builds the same sound.
float NoiseFile_Storable(double value);

// Writes the design as it is (the caller clamps it first).
bool NoiseFile_Write(std::FILE* file, const NoiseDesign* design);
// Reads a design into an empty design. *newer_format (initialised false by the caller) is
// set when the data is refused as a newer layout. On failure the design is left empty.
bool NoiseFile_Read(DataDescriptor* descriptor, NoiseDesign* design, bool* newer_format);
// Clamps and saves the design; the previous file survives a failed save.
bool NoiseFile_Save(const char* path, NoiseDesign* design);
// Reads the file and places it into the editor's design (4 units of 3 points). On a failed
// read the editor's design is not touched.
bool NoiseFile_Load(const char* path, NoiseDesign* editor_design, bool* newer_format);
// As NoiseFile_Load, from an open descriptor (a file, or a block such as a preset's bytes).
bool NoiseFile_ReadIntoEditor(DataDescriptor* descriptor, NoiseDesign* editor_design,
                              bool* newer_format);
