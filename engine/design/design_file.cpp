// Design files of both kinds (see design_file.h).
#include "engine/design/design_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "engine/design/design_json.h"
#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/file_cause.h"
#include "engine/sources/safe_file.h"

namespace {

constexpr char kQvnoiseMagic[] = "QVNOISE-";
// The size leaves out the terminating NUL, so exactly the eight characters of the prefix are
// compared.
constexpr size_t kQvnoiseMagicSize = sizeof kQvnoiseMagic - 1;

// Closes a descriptor on every way out.
class Fd {
  public:
    // Owns the descriptor; a negative value (a failed open) is never closed.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The bound is shown in whole megabytes by shifting right 20 bits, rounding down; returns false so
// callers can return its result directly.
bool TooLarge(FileError* error) {
    FileError_Set(error, FileErrorKind::kTooLarge,
                  "too large for a design (more than " + std::to_string(kDesignFileMaxBytes >> 20) +
                      " MB)");
    return false;
}

bool NotADesign(FileError* error) {
    FileError_Set(error, FileErrorKind::kMalformed, kFileCauseNotDesign);
    return false;
}

// The descriptor is closed whether or not the read worked; on failure the partial design is
// released, and the error is kNewerVersion when the reader flagged a newer format, else "not a
// design". DesignFile_ReadBytes bounds the size by kDesignFileMaxBytes before it gets here.
bool ReadQvnoise(const void* bytes, size_t size, NoiseDesign* design, FileError* error) {
    DataDescriptor descriptor;
    bool newer_format = false;
    bool loaded = DataDescriptor_OpenBlock(&descriptor, bytes, static_cast<int32_t>(size));
    if (loaded) loaded = NoiseFile_Read(&descriptor, design, &newer_format);
    DataDescriptor_Close(&descriptor);
    if (loaded) return true;
    NoiseDesign_Release(design);
    if (newer_format)
        FileError_Set(error, FileErrorKind::kNewerVersion);
    else
        NotADesign(error);
    return false;
}

// Places a design as stored into the editor's shape.
bool IntoEditor(const NoiseDesign& loaded, NoiseDesign* editor_design, FileError* error) {
    // Built in a separate design so that editor_design is left as it was when allocation fails.
    NoiseDesign shaped;
    if (!NoiseDesign_Allocate(&shaped, kNoiseEditorUnitCount, kNoiseEditorPointCount)) {
        FileError_Set(error, FileErrorKind::kOutOfMemory);
        return false;
    }
    shaped.sample_count = loaded.sample_count;
    NoiseDesign_CopyDesignEffects(&shaped, &loaded);
    // A unit of more points than the editor holds keeps its place, empty, as it always has.
    for (int32_t i = 0; i < loaded.unit_count && i < kNoiseEditorUnitCount; ++i)
        NoiseUnit_CopyInto(&shaped.units[i], &loaded.units[i]);
    // The old editor design is released only once the new one is complete.
    NoiseDesign_Release(editor_design);
    *editor_design = std::move(shaped);
    return true;
}

} // namespace

// The magic prefix marks the stored format; otherwise the bytes are JSON when, after an optional
// UTF-8 byte order mark and any spaces, tabs, CR or LF, the first character is '{'. False leaves
// `format` unset.
bool DesignFile_FormatOfBytes(const void* bytes, size_t size, DesignFileFormat* format) {
    const char* text = static_cast<const char*>(bytes);
    if (size >= kQvnoiseMagicSize && std::memcmp(text, kQvnoiseMagic, kQvnoiseMagicSize) == 0) {
        *format = DesignFileFormat::kQvnoise;
        return true;
    }
    size_t at = 0;
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) at = 3;
    while (at < size &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    if (at < size && text[at] == '{') {
        *format = DesignFileFormat::kJson;
        return true;
    }
    return false;
}

// Decided by the name alone: a null path or any name DesignJson_IsJsonPath rejects is taken as the
// stored format.
DesignFileFormat DesignFile_FormatOfName(const char* path) {
    return path != nullptr && DesignJson_IsJsonPath(path) ? DesignFileFormat::kJson
                                                          : DesignFileFormat::kQvnoise;
}

bool DesignFile_LoadBytes(const char* path, std::string* bytes, FileError* error) {
    FileError_Clear(error);
    bytes->clear();
    const Fd fd(SafeFile_OpenForReading(path, ReadLinks::kFollow));
    if (fd.get() < 0) {
        FileError_FromOpen(error, errno);
        return false;
    }
    struct stat info;
    if (fstat(fd.get(), &info) != 0) {
        FileError_FromOpen(error, errno);
        return false;
    }
    // A negative or oversized reported size is refused before any memory is taken.
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > kDesignFileMaxBytes)
        return TooLarge(error);
    try {
        // One byte over the bound shows a file that grew since it was looked at.
        bytes->resize(static_cast<size_t>(info.st_size) + 1);
    } catch (const std::bad_alloc&) {
        FileError_Set(error, FileErrorKind::kOutOfMemory);
        return false;
    }
    size_t used = 0;
    for (;;) {
        if (used == bytes->size()) {
            if (used > kDesignFileMaxBytes) {
                bytes->clear();
                return TooLarge(error);
            }
            // When the buffer is full it doubles, but never past the bound plus one; filling that
            // last size means the file holds more than the bound. For example, st_size 100 gives a
            // 101-byte buffer, so reads of 100 then 0 end with used 100.
            bytes->resize(std::min(bytes->size() * 2, kDesignFileMaxBytes + 1));
        }
        const ssize_t got = read(fd.get(), bytes->data() + used, bytes->size() - used);
        if (got < 0) {
            // An interrupted read is simply retried.
            if (errno == EINTR) continue;
            // errno is saved before clear() so the cause reported is the read's own.
            const int cause = errno;
            bytes->clear();
            FileError_FromOpen(error, cause);
            return false;
        }
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    // Shrinks to what was actually read, which may be less than st_size.
    bytes->resize(used);
    return true;
}

bool DesignFile_ReadBytes(const void* bytes, size_t size, NoiseDesign* design, FileError* error) {
    FileError_Clear(error);
    // Released up front, so on every failure the design holds nothing.
    NoiseDesign_Release(design);
    if (size > kDesignFileMaxBytes) return TooLarge(error);
    static const char kEmpty = 0;
    // A null pointer with size 0 is treated as empty input, which then fails format detection;
    // null with a positive size is not a design.
    if (bytes == nullptr) {
        if (size > 0) return NotADesign(error);
        bytes = &kEmpty;
    }
    DesignFileFormat format;
    if (!DesignFile_FormatOfBytes(bytes, size, &format)) return NotADesign(error);
    // Memory running out in either reader releases the design and is reported as out of memory.
    try {
        if (format == DesignFileFormat::kQvnoise) return ReadQvnoise(bytes, size, design, error);
        return DesignJson_Read(static_cast<const char*>(bytes), size, design, error);
    } catch (const std::bad_alloc&) {
        NoiseDesign_Release(design);
        FileError_Set(error, FileErrorKind::kOutOfMemory);
        return false;
    }
}

bool DesignFile_Read(const char* path, NoiseDesign* design, FileError* error) {
    NoiseDesign_Release(design);
    std::string bytes;
    if (!DesignFile_LoadBytes(path, &bytes, error)) return false;
    return DesignFile_ReadBytes(bytes.data(), bytes.size(), design, error);
}

bool DesignFile_ReadBytesIntoEditor(const void* bytes, size_t size, NoiseDesign* editor_design,
                                    FileError* error) {
    // `loaded` is released on every path; editor_design changes only when both the read and the
    // shaping succeed.
    NoiseDesign loaded;
    const bool ok = DesignFile_ReadBytes(bytes, size, &loaded, error) &&
                    IntoEditor(loaded, editor_design, error);
    NoiseDesign_Release(&loaded);
    return ok;
}

bool DesignFile_ReadIntoEditor(const char* path, NoiseDesign* editor_design, FileError* error) {
    std::string bytes;
    if (!DesignFile_LoadBytes(path, &bytes, error)) return false;
    return DesignFile_ReadBytesIntoEditor(bytes.data(), bytes.size(), editor_design, error);
}

namespace {

// Puts the written file in place; the system's errno says why it could not be.
bool CommitSave(SafeFile* safe, FileError* error) {
    // errno is cleared so a commit that fails without setting it is not reported with a stale
    // cause.
    errno = 0;
    if (SafeFile_Commit(safe)) return true;
    FileError_FromWrite(error, errno);
    return false;
}

} // namespace

bool DesignFile_SaveBytes(const char* path, const void* bytes, size_t size, FileError* error) {
    FileError_Clear(error);
    SafeFile safe;
    if (!SafeFile_Open(&safe, path)) {
        FileError_FromWrite(error, errno);
        return false;
    }
    errno = 0;
    // A short write aborts the safe file instead of committing it, keeping the errno of the write
    // as the cause.
    if (std::fwrite(bytes, 1, size, safe.file) != size) {
        const int cause = errno;
        SafeFile_Abort(&safe);
        FileError_FromWrite(error, cause);
        return false;
    }
    return CommitSave(&safe, error);
}

bool DesignFile_Save(const char* path, NoiseDesign* design, DesignFileFormat format,
                     FileError* error) {
    FileError_Clear(error);
    // The JSON path writes the design as given; only the stored format clamps it.
    if (format == DesignFileFormat::kJson) {
        std::string text;
        if (!DesignJson_Write(*design, &text)) {
            FileError_Set(error, FileErrorKind::kOutOfMemory);
            return false;
        }
        return DesignFile_SaveBytes(path, text.data(), text.size(), error);
    }
    SafeFile safe;
    if (!SafeFile_Open(&safe, path)) {
        FileError_FromWrite(error, errno);
        return false;
    }
    // Clamping happens only after the file opened, and it changes the caller's design in place
    // even when the write then fails.
    NoiseDesign_Clamp(design);
    errno = 0;
    if (!NoiseFile_Write(safe.file, design)) {
        const int cause = errno;
        SafeFile_Abort(&safe);
        FileError_FromWrite(error, cause);
        return false;
    }
    return CommitSave(&safe, error);
}
