// Texts of FileError (see file_error.h).
#include "engine/sources/file_error.h"

#include <cerrno>
#include <cstring>

#include "engine/sources/safe_file.h"

// Resetting every field first keeps a line, field or detail from an earlier error from leaking
// into the new one; each setter below starts here.
void FileError_Clear(FileError* error) {
    *error = FileError{};
}

void FileError_FromOpen(FileError* error, int error_number) {
    FileError_Clear(error);
    // An errno of 0 becomes EIO, so the text always names some system cause.
    if (error_number == 0) error_number = EIO;
    error->kind = error_number == EISDIR || error_number == kErrorNotRegularFile
                      ? FileErrorKind::kNotRegularFile
                      : FileErrorKind::kCannotOpen;
    // ENOMEM is checked after the choice above, so it replaces kCannotOpen with kOutOfMemory while
    // error_number still keeps ENOMEM.
    if (error_number == ENOMEM) error->kind = FileErrorKind::kOutOfMemory;
    error->error_number = error_number;
}

void FileError_FromWrite(FileError* error, int error_number) {
    FileError_Clear(error);
    error->kind = FileErrorKind::kCannotWrite;
    error->error_number = error_number != 0 ? error_number : EIO;
}

// Clearing drops any earlier error_number, so a detail-less kind set here falls back to its fixed
// text.
void FileError_Set(FileError* error, FileErrorKind kind, std::string detail) {
    FileError_Clear(error);
    error->kind = kind;
    error->detail = std::move(detail);
}

std::string FileError_EscapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    static const char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass through unchanged, so UTF-8 text stays readable; only
        // 0x00–0x1f and 0x7f are escaped.
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            // Example: ESC (0x1b) gives kHex[1] and kHex[11], written as "\x1b".
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string FileError_Text(const FileError& error) {
    // A detail wins over the kind's text and is escaped because it may quote bytes from the file.
    if (!error.detail.empty()) return FileError_EscapeControls(error.detail);
    switch (error.kind) {
    case FileErrorKind::kNone:
        return {};
    case FileErrorKind::kCannotOpen:
    case FileErrorKind::kNotRegularFile:
    case FileErrorKind::kCannotWrite:
        // A kind set through FileError_Set carries error_number 0, so EIO stands in here too.
        return SafeFile_ErrorText(error.error_number != 0 ? error.error_number : EIO);
    case FileErrorKind::kNewerVersion:
        return "written by a newer version";
    case FileErrorKind::kMalformed:
        return "damaged";
    case FileErrorKind::kTooLarge:
        return "too large";
    case FileErrorKind::kOutOfMemory:
        return "out of memory";
    }
    return {};
}
