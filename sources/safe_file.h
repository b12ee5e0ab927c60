// Safe file replacement: a save writes a temporary file in the target's folder and renames
// it over the target only when every byte was written, so a failed save keeps the previous
// file intact and leaves no temporary file behind.
#pragma once

#include <cstdio>
#include <string>

struct SafeFile {
    std::FILE* file = nullptr; // the temporary file, open for binary writing
    std::string target_path;
    std::string temp_path;
};

// Creates the temporary file beside target_path.
bool SafeFile_Open(SafeFile* safe, const char* target_path);
// Flushes, syncs and closes the temporary file and renames it over the target. On any
// failure the temporary file is removed and the target is left as it was.
bool SafeFile_Commit(SafeFile* safe);
// Closes and removes the temporary file; the target is not touched. Safe to call twice.
void SafeFile_Abort(SafeFile* safe);
