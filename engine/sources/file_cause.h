// Why a file could not be read or written, in words, for the error messages that name the
// file and the cause (the window's message boxes, the chooser's panel, the command line).
#pragma once

#include <string>

// What a file that opens but cannot be read as its kind is, for each kind.
constexpr const char* kFileCauseNotWav =
    "not a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more";
constexpr const char* kFileCauseNotVoice = "not a voice file, or damaged";
constexpr const char* kFileCauseNotDesign = "not a design file, or damaged";

// Why a file whose read failed could not be read: why it does not open for reading ("No such
// file or directory", "Permission denied", "Is a directory", not a regular file), or `content`
// when it opens (its content is then at fault).
std::string FileCause_Read(const char* path, const char* content);
// The text of an errno value from a failed write; `fallback` when it is 0.
std::string FileCause_Error(int error, const char* fallback);
