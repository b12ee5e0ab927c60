// Designs as the instrument takes them: the bytes of a .qvnoise or JSON design file (told apart
// by their content), read from a path or from the copy kept in a saved project, and the
// base64 form that copy is kept in. No Qt; any thread (not the audio thread: these allocate).
#pragma once

#include <cstddef>
#include <string>

#include "engine/design/noise_design.h"

#include "engine/design/design_file.h"

// Largest design file taken: a JSON design of four units is about 3 KB.
constexpr size_t kDesignSourceMaxBytes = kDesignFileMaxBytes;

// Parses design bytes of either kind, told apart by content (design_file.h).
// The design comes back clamped. On failure `error` (may be null) says why (its text: "written
// by a newer version", "not a design file, or damaged", "line 3: ...") and the design is empty.
bool DesignSource_Parse(const std::string& bytes, NoiseDesign* design, FileError* error);
// Reads a design file's bytes (at most kDesignSourceMaxBytes) without parsing them. Regular
// files only: a pipe, socket or device is refused at once, never waited on. On failure *error
// names the file and the cause ("/x/laser.qvnoise: No such file or directory").
bool DesignSource_ReadBytes(const std::string& path, std::string* bytes, std::string* error);
// Reads the file's bytes (DesignSource_ReadBytes) and parses them. On failure *error names the
// file and the cause.
bool DesignSource_ReadFile(const std::string& path, std::string* bytes, NoiseDesign* design,
                           std::string* error);
// The file name part of a path ("laser.qvnoise" of "/x/laser.qvnoise").
std::string DesignSource_FileName(const std::string& path);

std::string Base64_Encode(const std::string& bytes);
// False (and *bytes empty) for text that is not base64.
bool Base64_Decode(const std::string& text, std::string* bytes);
