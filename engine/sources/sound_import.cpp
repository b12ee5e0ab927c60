// Sound files read into PCM (see sound_import.h).
//
//   ReadSource       libsndfile's I/O on a regular file opened for reading
//   ReadCompressed   FLAC and Ogg Vorbis decoding, bounded by what the file can hold
//   ReadAny          the type by content, then the WAV reader or the decoder
#include "engine/sources/sound_import.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "engine/sources/file_cause.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sndfile_library.h"
#include "engine/sources/sound_export.h"

namespace {

// libsndfile reads through these callbacks from a FILE* of a regular file.
struct ReadSource {
    std::FILE* file;
    int64_t size;
};

ReadSource* AsSource(void* user) {
    return static_cast<ReadSource*>(user);
}

sf_count_t SourceLength(void* user) {
    return static_cast<sf_count_t>(AsSource(user)->size);
}

sf_count_t SourceSeek(sf_count_t offset, int whence, void* user) {
    std::FILE* file = AsSource(user)->file;
    if (fseeko(file, static_cast<off_t>(offset), whence) != 0) return -1;
    return static_cast<sf_count_t>(ftello(file));
}

sf_count_t SourceRead(void* bytes, sf_count_t count, void* user) {
    if (count <= 0) return 0;
    return static_cast<sf_count_t>(
        std::fread(bytes, 1, static_cast<size_t>(count), AsSource(user)->file));
}

sf_count_t SourceWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t SourceTell(void* user) {
    return static_cast<sf_count_t>(ftello(AsSource(user)->file));
}

// Opens `path` for reading if it is a regular file; a FIFO or device is refused before it
// could block. Null with errno set otherwise.
std::FILE* OpenRegularFile(const char* path, int64_t* size) {
    // The readers' own open: regular files only, never waiting on a pipe.
    const int fd = SafeFile_OpenForReading(path, ReadLinks::kFollow);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    *size = static_cast<int64_t>(info.st_size);
    return file;
}

// A FLAC frame of at least 8 bytes holds at most 65535 samples per channel, an Ogg page of 28
// bytes at most 255 Vorbis packets of 4096; no file of either kind decodes to more frames per
// byte than this.
constexpr int64_t kMaxFramesPerFileByte = 8192;

// What the chooser, the window and the command line take from one file: the byte size the
// WAV reader accepts (frames * channels * bits within int32).
constexpr int64_t kMaxDecodedBytes = std::numeric_limits<int32_t>::max() / 8;

std::string NotOfType(SoundFileType type) {
    return type == SoundFileType::kFlac ? "not a FLAC file" : "not an Ogg Vorbis file";
}

bool ReadFail(FileErrorKind kind, const std::string& text, FileError* error, PcmBuffer* buffer) {
    PcmBuffer_Release(buffer);
    FileError_Set(error, kind, text);
    return false;
}

bool OpenFail(int cause, FileError* error, PcmBuffer* buffer) {
    PcmBuffer_Release(buffer);
    FileError_FromOpen(error, cause);
    return false;
}

// Decodes a FLAC or Ogg Vorbis file into `buffer` (format and body count; the data only with
// `with_data`).
bool ReadCompressed(const char* path, SoundFileType type, PcmBuffer* buffer, bool with_data,
                    FileError* cause) {
    *buffer = PcmBuffer{};
    int64_t file_size = 0;
    std::FILE* file = OpenRegularFile(path, &file_size);
    if (file == nullptr) return OpenFail(errno, cause, buffer);
    std::string load_cause;
    const SndfileApi* api = SndfileLibrary_Load(&load_cause);
    if (api == nullptr) {
        std::fclose(file);
        OpenFail(ELIBACC, cause, buffer);
        cause->detail =
            "FLAC and Ogg Vorbis files need libsndfile, which could not be loaded: " + load_cause;
        return false;
    }
    ReadSource source{file, file_size};
    SF_VIRTUAL_IO io{SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* sound = api->open_virtual(&io, SFM_READ, &info, &source);
    if (sound == nullptr) {
        const std::string text = NotOfType(type) + " (" + api->strerror(nullptr) + ")";
        std::fclose(file);
        return ReadFail(FileErrorKind::kMalformed, text, cause, buffer);
    }
    // Closes the decoder and the file on every way out.
    struct Closer {
        const SndfileApi* api;
        SNDFILE* sound;
        std::FILE* file;
        ~Closer() {
            api->close(sound);
            std::fclose(file);
        }
    } closer{api, sound, file};

    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    const bool is_type = type == SoundFileType::kFlac
                             ? container == SF_FORMAT_FLAC
                             : container == SF_FORMAT_OGG && encoding == SF_FORMAT_VORBIS;
    if (!is_type) return ReadFail(FileErrorKind::kMalformed, NotOfType(type), cause, buffer);
    if (info.channels != 1 && info.channels != 2)
        return ReadFail(FileErrorKind::kMalformed,
                        std::to_string(info.channels) +
                            " channels (only sounds of 1 or 2 channels are read)",
                        cause, buffer);
    if (info.samplerate <= 0)
        return ReadFail(FileErrorKind::kMalformed, "no sample rate", cause, buffer);
    // 8-bit FLAC stays 8-bit; everything else (16 or more bits, Vorbis) becomes 16-bit.
    const bool eight_bits = encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8;
    const int32_t bits = eight_bits ? 8 : 16;
    const int64_t frame_bytes = static_cast<int64_t>(info.channels) * bits / 8;
    const int64_t most_frames =
        std::min(std::min(file_size, kMaxDecodedBytes) * kMaxFramesPerFileByte,
                 kMaxDecodedBytes / frame_bytes);
    // The header's count decides nothing it could not hold: it is checked against the bound
    // before anything is allocated for it.
    if (info.frames < 0 || info.frames > most_frames)
        return ReadFail(FileErrorKind::kTooLarge,
                        info.frames > kMaxDecodedBytes / frame_bytes
                            ? "too long to load"
                            : "its length field says more than the file can hold",
                        cause, buffer);
    buffer->channels = info.channels;
    buffer->samples_per_second = info.samplerate;
    buffer->bits_per_sample = bits;
    if (!with_data) {
        buffer->body_count = static_cast<int32_t>(info.frames);
        return true;
    }

    constexpr int64_t kChunkFrames = 4096;
    short shorts[kChunkFrames * 2];
    float floats[kChunkFrames * 2];
    const bool lossy = container == SF_FORMAT_OGG;
    int64_t frames = 0;
    try {
        buffer->data.reserve(static_cast<size_t>(info.frames * frame_bytes));
        for (;;) {
            const sf_count_t got = lossy ? api->readf_float(sound, floats, kChunkFrames)
                                         : api->readf_short(sound, shorts, kChunkFrames);
            if (got <= 0) break;
            if (frames + got > most_frames)
                return ReadFail(FileErrorKind::kTooLarge, "decodes to more than can be loaded",
                                cause, buffer);
            const int64_t samples = got * info.channels;
            const size_t at = buffer->data.size();
            buffer->data.resize(at + static_cast<size_t>(got * frame_bytes));
            uint8_t* out = buffer->data.data() + at;
            for (int64_t i = 0; i < samples; ++i) {
                int32_t value;
                if (lossy) {
                    // The decoder may overshoot full scale a little: clipped, never wrapped.
                    const double scaled = std::nearbyint(static_cast<double>(floats[i]) * 32767.0);
                    value = static_cast<int32_t>(std::clamp(scaled, -32768.0, 32767.0));
                } else {
                    value = shorts[i];
                }
                if (eight_bits) {
                    // libsndfile hands 8-bit samples over as value * 256.
                    out[i] = static_cast<uint8_t>((value >> 8) + 128);
                } else {
                    out[2 * i] = static_cast<uint8_t>(value & 0xFF);
                    out[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
                }
            }
            frames += got;
        }
    } catch (const std::bad_alloc&) {
        return ReadFail(FileErrorKind::kOutOfMemory, std::strerror(ENOMEM), cause, buffer);
    }
    if (api->error(sound) != 0) {
        // libsndfile's decoder texts start with "Error : ".
        std::string why = api->strerror(sound);
        if (why.rfind("Error : ", 0) == 0) why.erase(0, 8);
        return ReadFail(FileErrorKind::kMalformed, "damaged (" + why + ")", cause, buffer);
    }
    if (frames < info.frames)
        return ReadFail(FileErrorKind::kMalformed,
                        "ends early (" + std::to_string(frames) + " of " +
                            std::to_string(info.frames) + " frames)",
                        cause, buffer);
    buffer->body_count = static_cast<int32_t>(frames);
    return true;
}

// The type the first bytes show: "RIFF" WAV, "fLaC" FLAC, "OggS" Ogg; false for none of them.
bool TypeOfContent(const char* path, SoundFileType* type, FileError* error) {
    int64_t size = 0;
    std::FILE* file = OpenRegularFile(path, &size);
    if (file == nullptr) {
        FileError_FromOpen(error, errno);
        return false;
    }
    char magic[4] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    FileError_Clear(error);
    if (got == 4 && std::memcmp(magic, "RIFF", 4) == 0) {
        *type = SoundFileType::kWav;
        return true;
    }
    if (got == 4 && std::memcmp(magic, "fLaC", 4) == 0) {
        *type = SoundFileType::kFlac;
        return true;
    }
    if (got == 4 && std::memcmp(magic, "OggS", 4) == 0) {
        *type = SoundFileType::kOggVorbis;
        return true;
    }
    return false;
}

bool ReadAny(const char* path, PcmBuffer* buffer, bool with_data, FileError* error) {
    *buffer = PcmBuffer{};
    if (path == nullptr) return ReadFail(FileErrorKind::kCannotOpen, "no file", error, buffer);
    // The content decides; a file that shows none of the three is read as its name says, so
    // that the refusal names the type the user expected.
    SoundFileType type;
    if (!TypeOfContent(path, &type, error)) {
        if (!FileError_Ok(*error)) return false;
        type = SoundExport_TypeOfName(path, SoundFileType::kWav);
    }
    if (type != SoundFileType::kWav) return ReadCompressed(path, type, buffer, with_data, error);
    errno = 0;
    const bool read =
        with_data ? PcmBuffer_ReadWav(path, buffer) : PcmBuffer_ReadWavHeader(path, buffer);
    if (read) return true;
    int64_t size = 0;
    std::FILE* file = OpenRegularFile(path, &size);
    if (file == nullptr) return OpenFail(errno, error, buffer);
    std::fclose(file);
    return ReadFail(FileErrorKind::kMalformed, kFileCauseNotWav, error, buffer);
}

} // namespace

bool SoundImport_Read(const char* path, PcmBuffer* buffer, FileError* error) {
    return ReadAny(path, buffer, true, error);
}

bool SoundImport_ReadHeader(const char* path, PcmBuffer* buffer, FileError* error) {
    return ReadAny(path, buffer, false, error);
}
