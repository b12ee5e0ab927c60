// Safe file replacement: a save writes a temporary file in the target's folder and puts it in
// place of the target only when every byte was written, so a failed save keeps the previous
// file intact and leaves no temporary file behind.
//
// The temporary file is nameless where the file system allows it (O_TMPFILE): it is given
// the target's name only when committed, so a process killed while writing leaves nothing.
// Elsewhere it is a hidden file ".<name>.XXXXXX" beside the target, which
// SafeFile_RemoveTemporaryOnSignal can remove when the process is interrupted.
//
// Targets: a symbolic link is followed to the file it names (also when that file does not
// exist yet); an existing regular file that the user may not write is refused (EACCES), as a
// shell redirection would refuse it; a device or pipe is written directly. On every failure
// errno holds the cause.
//
// Interface thread (any one thread per SafeFile).
#pragma once

#include <cstdio>
#include <string>

struct SafeFile {
    std::FILE* file = nullptr; // the temporary file (or the device), open for binary writing
    std::string target_path;   // the file that is replaced, symbolic links followed
    std::string temp_path;     // the named temporary file; empty when nameless or direct
    bool nameless = false;     // an O_TMPFILE file, linked into place on commit
};

// Creates the temporary file beside target_path.
bool SafeFile_Open(SafeFile* safe, const char* target_path);
// Flushes, syncs and closes the temporary file and puts it in place of the target. On any
// failure the temporary file is removed and the target is left as it was.
bool SafeFile_Commit(SafeFile* safe);
// Closes and removes the temporary file; the target is not touched. Safe to call twice.
void SafeFile_Abort(SafeFile* safe);

// For command-line programs: SIGINT and SIGTERM remove the named temporary file of the
// SafeFile that is open (one at a time, on any thread) and end the process with 128 + the
// signal number. A signal that comes while a temporary file is being created, linked, renamed
// or removed, on any thread, takes effect once that step is done.
void SafeFile_RemoveTemporaryOnSignal();
// Tests: true makes SafeFile_Open use a named temporary file even where O_TMPFILE works.
void SafeFile_UseNamedTemporaryForTests(bool named);
