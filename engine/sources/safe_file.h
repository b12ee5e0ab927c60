// Safe file replacement: a save writes a temporary file in the target's folder and puts it in
// place of the target only when every byte was written, so a failed save keeps the previous
// file intact and leaves no temporary file behind.
//
// The temporary file is nameless where the file system allows it (O_TMPFILE): it is given
// the target's name only when committed, so a process killed while writing leaves nothing.
// Elsewhere it is a hidden file ".<name>.XXXXXX" beside the target, which
// SafeFile_RemoveTemporaryOnSignal can remove when the process is interrupted.
//
// Targets of SafeFile_Open (files the user names): a symbolic link is followed to the file it
// names (also when that file does not exist yet); an existing regular file that the user may
// not write is refused (EACCES), as a shell redirection would refuse it; a device or pipe is
// written directly. Targets of SafeFile_OpenSettingsFile (the small files of the data folder):
// the name itself is replaced, so a symbolic link, pipe or device of that name is replaced by
// the new file and never written through. On every failure errno holds the cause.
//
// Reading: SafeFile_OpenForReading opens regular files only, and never in a way that blocks.
//
// Interface thread (any one thread per SafeFile); the reading functions on any thread.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

// One save in progress. Move-only: the object that holds the open temporary file is the one
// that commits it, and one that goes away uncommitted aborts the save (the temporary file is
// removed, the target untouched), so no way out of a writer can leave a temporary file behind.
struct SafeFile {
    std::FILE* file = nullptr; // the temporary file (or the device), open for binary writing
    std::string target_path;   // the file that is replaced, symbolic links followed
    std::string temp_path;     // the named temporary file; empty when nameless or direct
    bool nameless = false;     // an O_TMPFILE file, linked into place on commit
    bool replace_name = false; // a settings file: the name is replaced, links not followed

    SafeFile() = default;
    SafeFile(SafeFile&& other) noexcept;
    SafeFile& operator=(SafeFile&& other) noexcept; // aborts this object's own save first
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    ~SafeFile(); // SafeFile_Abort when uncommitted
};

// Creates the temporary file beside target_path.
bool SafeFile_Open(SafeFile* safe, const char* target_path);
// The same for a settings file: links are not followed; whatever is not a regular file under
// the name (a link, a dangling link, a pipe, a socket, a device) is replaced on commit. A
// folder of that name fails with EISDIR.
bool SafeFile_OpenSettingsFile(SafeFile* safe, const char* target_path);
// A whole settings file in one step: `size` bytes written beside target_path
// (SafeFile_OpenSettingsFile), synced and put in place. On failure the target is as it was and
// errno says why.
bool SafeFile_WriteSettingsFile(const char* target_path, const void* bytes, size_t size);
// When the folder entry of a committed file reaches the disk: at once, or when the caller
// syncs the folder itself (SafeFile_SyncFolderOf), as a batch of saves into one folder does
// once at its end. The file's bytes are synced before it takes the target's name either way.
enum class FolderSync { kNow, kLater };
// Flushes, syncs and closes the temporary file and puts it in place of the target. On any
// failure the temporary file is removed and the target is left as it was.
bool SafeFile_Commit(SafeFile* safe, FolderSync folder = FolderSync::kNow);
// Syncs the folder that holds target_path (best effort).
void SafeFile_SyncFolderOf(const std::string& target_path);
// Closes and removes the temporary file; the target is not touched. Safe to call twice.
void SafeFile_Abort(SafeFile* safe);

// Which files a reader accepts.
enum class ReadLinks {
    kFollow, // files the user chose: a link to a regular file is that file
    kRefuse, // settings files of the data folder: a symbolic link counts as no file
};

// errno after a refused open of something that is not a regular file (a pipe, a socket, a
// device, or a link where links are refused). No open returns it itself.
constexpr int kErrorNotRegularFile = EMEDIUMTYPE;

// Opens an existing regular file for reading; returns the descriptor (close-on-exec, blocking
// reads) or -1 with errno. A pipe, socket or device is refused before it is opened (so no
// open waits for a writer, and no device sees an open): a folder with EISDIR, the others with
// kErrorNotRegularFile.
int SafeFile_OpenForReading(const char* path, ReadLinks links);
// The same as a stream for binary reading ("rb"), or nullptr with errno.
std::FILE* SafeFile_OpenStreamForReading(const char* path, ReadLinks links);
// The cause of a failed open for a person: "not a regular file (a pipe, socket or device)"
// for kErrorNotRegularFile, the system's text otherwise.
const char* SafeFile_ErrorText(int error);
// Why `path` does not open for reading, as SafeFile_ErrorText gives it; empty when it opens.
std::string SafeFile_ReadFailureCause(const char* path, ReadLinks links);

// For command-line programs: SIGINT and SIGTERM remove the named temporary file of the
// SafeFile that is open (one at a time, on any thread) and end the process with 128 + the
// signal number. A signal that comes while a temporary file is being created, linked, renamed
// or removed, on any thread, takes effect once that step is done.
void SafeFile_RemoveTemporaryOnSignal();
// Tests: true makes SafeFile_Open use a named temporary file even where O_TMPFILE works.
void SafeFile_UseNamedTemporaryForTests(bool named);
