// The one road for design files: every front end reads and saves designs here, so that a file
// gives the same result and the same error everywhere (the editor, the chooser's preview, the
// command line, the library, Python and the plug-in).
//
// Reading:
//   - a file is opened only through SafeFile_OpenForReading: regular files only (a folder, pipe,
//     socket or device is refused before anything waits on it), never in a way that blocks;
//   - its size is checked before it is read: nothing over kDesignFileMaxBytes is read at all;
//   - the kind is told by content, never by the name: the magic "QVNOISE-" is the binary
//     .qvnoise format, a "{" after white space (and an optional UTF-8 byte-order mark) is JSON;
//   - the result is one FileError: ok, cannot open (errno), not a regular file, newer version,
//     malformed (with line and field for JSON), too large or out of memory.
// Saving: by the target's name, ".json" (any case) writes the JSON form, anything else the
// .qvnoise form, each through a temporary file that replaces the target only when complete.
//
// Any thread; no function keeps state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/design/noise_design.h"
#include "engine/sources/file_error.h"

// The largest design file read, of either kind: far above any design (a four-unit design with
// every field is about 3 KB as JSON and under 200 bytes as .qvnoise).
constexpr size_t kDesignFileMaxBytes = size_t{1} << 20;

enum class DesignFileFormat { kQvnoise, kJson };

// The format `bytes` hold, by their content; false when they hold neither.
bool DesignFile_FormatOfBytes(const void* bytes, size_t size, DesignFileFormat* format);
// The format a design saved under `path` gets: JSON for a name ending in ".json" (any case).
DesignFileFormat DesignFile_FormatOfName(const char* path);

// Reads the whole file into `bytes` (at most kDesignFileMaxBytes), as the readers below do.
// Used where the bytes themselves are kept (the plug-in stores the design's bytes in its state).
bool DesignFile_LoadBytes(const char* path, std::string* bytes, FileError* error);

// Reads a design from bytes of either kind into an empty design, as stored: a .qvnoise design
// has its enabled units only, a JSON design all its units, each with room for 3 points. On
// failure the design is left empty.
bool DesignFile_ReadBytes(const void* bytes, size_t size, NoiseDesign* design, FileError* error);
// The same from a file.
bool DesignFile_Read(const char* path, NoiseDesign* design, FileError* error);

// As the two above, placed into the editor's shape (4 units of 3 points; units after the
// stored ones are empty and off). On failure the editor's design is not touched.
bool DesignFile_ReadBytesIntoEditor(const void* bytes, size_t size, NoiseDesign* editor_design,
                                    FileError* error);
bool DesignFile_ReadIntoEditor(const char* path, NoiseDesign* editor_design, FileError* error);

// Saves the design in `format`. The .qvnoise form clamps the design first (the caller's design
// shows what was saved); the JSON form writes the design as it is. On failure the previous
// file is intact and no temporary file is left.
bool DesignFile_Save(const char* path, NoiseDesign* design, DesignFileFormat format,
                     FileError* error);
// Saves bytes that already are a design file (a preset's, as built in) the same way.
bool DesignFile_SaveBytes(const char* path, const void* bytes, size_t size, FileError* error);
