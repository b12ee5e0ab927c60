// One error type for every reader and writer of files: what went wrong (the kind), the
// system's error number where the system said it, and for content faults the line and field.
// Front ends turn it into their own texts: FileError_Text gives the cause a person reads after
// the file's name ("No such file or directory", "line 3: units[0].pan: must be a number").
//
// Any thread.
#pragma once

#include <cstdint>
#include <string>

enum class FileErrorKind {
    kNone,           // no error
    kCannotOpen,     // the system refused the open or the read (error_number says why)
    kNotRegularFile, // a folder, pipe, socket or device: never opened for reading
    kNewerVersion,   // a file of a later version of the format
    kMalformed,      // not of the kind, damaged or cut short (line and field where known)
    kTooLarge,       // larger than any file of the kind can be; nothing of it was read
    kOutOfMemory,    // the content did not fit in memory
    kCannotWrite,    // the system refused to write the file (error_number says why)
};

struct FileError {
    FileErrorKind kind = FileErrorKind::kNone;
    int error_number = 0; // errno for kCannotOpen, kNotRegularFile and kCannotWrite, else 0
    int32_t line = 0;     // 1-based line of a content fault in a text file; 0 when none
    std::string field;    // the field at fault ("units[0].pan"); empty when none
    std::string detail;   // the cause in words; empty gives the kind's own text
};

inline bool FileError_Ok(const FileError& error) {
    return error.kind == FileErrorKind::kNone;
}
// Clears the error.
void FileError_Clear(FileError* error);
// Fills `error` from an errno value of a failed open or read (EISDIR and the not-a-regular-file
// value of SafeFile give kNotRegularFile) or of a failed write (kCannotWrite).
void FileError_FromOpen(FileError* error, int error_number);
void FileError_FromWrite(FileError* error, int error_number);
// Sets a kind with an optional detail.
void FileError_Set(FileError* error, FileErrorKind kind, std::string detail = {});

// The cause in words, on one line: control characters from the file appear escaped ("\n",
// "\x1b"), so that nothing a file holds can break a line or drive a terminal.
std::string FileError_Text(const FileError& error);
// `text` with every control character (below 0x20, and 0x7f) written as an escape: "\n", "\r",
// "\t" and "\xNN".
std::string FileError_EscapeControls(const std::string& text);
