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

// An open decoder over an open file; closes both when it goes away.
struct Decoder {
    const SndfileApi* api = nullptr;
    SNDFILE* sound = nullptr;
    std::FILE* file = nullptr;
    ReadSource source{nullptr, 0};
    SF_VIRTUAL_IO io{SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};
    SF_INFO info{};

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        if (sound != nullptr) api->close(sound);
        if (file != nullptr) std::fclose(file);
    }
};

// What the check of a stream's format found: its frame size, the bound on its frames and
// whether its samples stay 8-bit.
struct StreamShape {
    bool eight_bits = false;
    bool lossy = false;
    int64_t frame_bytes = 0;
    int64_t most_frames = 0;
};

// Opens the file, the library and the decoder.
bool OpenDecoder(const char* path, SoundFileType type, Decoder* decoder, FileError* error) {
    decoder->file = OpenRegularFile(path, &decoder->source.size);
    if (decoder->file == nullptr) {
        FileError_FromOpen(error, errno);
        return false;
    }
    decoder->source.file = decoder->file;
    std::string load_cause;
    decoder->api = SndfileLibrary_Load(&load_cause);
    if (decoder->api == nullptr) {
        FileError_FromOpen(error, ELIBACC);
        error->detail =
            "FLAC and Ogg Vorbis files need libsndfile, which could not be loaded: " + load_cause;
        return false;
    }
    decoder->sound =
        decoder->api->open_virtual(&decoder->io, SFM_READ, &decoder->info, &decoder->source);
    if (decoder->sound == nullptr) {
        FileError_Set(error, FileErrorKind::kMalformed,
                      NotOfType(type) + " (" + decoder->api->strerror(nullptr) + ")");
        return false;
    }
    return true;
}

// Checks that the stream is of the type, of 1 or 2 channels and of a length that the file can
// hold, before anything is allocated for it.
bool CheckStream(const Decoder& decoder, SoundFileType type, StreamShape* shape, FileError* error) {
    const SF_INFO& info = decoder.info;
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    const bool is_type = type == SoundFileType::kFlac
                             ? container == SF_FORMAT_FLAC
                             : container == SF_FORMAT_OGG && encoding == SF_FORMAT_VORBIS;
    if (!is_type) {
        FileError_Set(error, FileErrorKind::kMalformed, NotOfType(type));
        return false;
    }
    if (info.channels != 1 && info.channels != 2) {
        FileError_Set(error, FileErrorKind::kMalformed,
                      std::to_string(info.channels) +
                          " channels (only sounds of 1 or 2 channels are read)");
        return false;
    }
    if (info.samplerate <= 0) {
        FileError_Set(error, FileErrorKind::kMalformed, "no sample rate");
        return false;
    }
    // 8-bit FLAC stays 8-bit; everything else (16 or more bits, Vorbis) becomes 16-bit.
    shape->eight_bits = encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8;
    shape->lossy = container == SF_FORMAT_OGG;
    shape->frame_bytes = static_cast<int64_t>(info.channels) * (shape->eight_bits ? 1 : 2);
    shape->most_frames =
        std::min(std::min(decoder.source.size, kMaxDecodedBytes) * kMaxFramesPerFileByte,
                 kMaxDecodedBytes / shape->frame_bytes);
    // The header's count decides nothing it could not hold.
    if (info.frames < 0 || info.frames > shape->most_frames) {
        FileError_Set(error, FileErrorKind::kTooLarge,
                      info.frames > kMaxDecodedBytes / shape->frame_bytes
                          ? "too long to load"
                          : "its length field says more than the file can hold");
        return false;
    }
    return true;
}

// Decodes the whole stream into the buffer's data (the format is already set).
bool DecodeStream(const Decoder& decoder, const StreamShape& shape, PcmBuffer* buffer,
                  FileError* error) {
    const SndfileApi* api = decoder.api;
    const int32_t channels = decoder.info.channels;
    constexpr int64_t kChunkFrames = 4096;
    short shorts[kChunkFrames * 2];
    float floats[kChunkFrames * 2];
    int64_t frames = 0;
    try {
        buffer->data.reserve(static_cast<size_t>(decoder.info.frames * shape.frame_bytes));
        for (;;) {
            const sf_count_t got = shape.lossy
                                       ? api->readf_float(decoder.sound, floats, kChunkFrames)
                                       : api->readf_short(decoder.sound, shorts, kChunkFrames);
            if (got <= 0) break;
            if (frames + got > shape.most_frames) {
                FileError_Set(error, FileErrorKind::kTooLarge,
                              "decodes to more than can be loaded");
                return false;
            }
            const int64_t samples = got * channels;
            const size_t at = buffer->data.size();
            buffer->data.resize(at + static_cast<size_t>(got * shape.frame_bytes));
            uint8_t* out = buffer->data.data() + at;
            for (int64_t i = 0; i < samples; ++i) {
                int32_t value;
                if (shape.lossy) {
                    // The decoder may overshoot full scale a little: clipped, never wrapped.
                    const double scaled = std::nearbyint(static_cast<double>(floats[i]) * 32767.0);
                    value = static_cast<int32_t>(std::clamp(scaled, -32768.0, 32767.0));
                } else {
                    value = shorts[i];
                }
                if (shape.eight_bits) {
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
        FileError_Set(error, FileErrorKind::kOutOfMemory, std::strerror(ENOMEM));
        return false;
    }
    if (api->error(decoder.sound) != 0) {
        // libsndfile's decoder texts start with "Error : ".
        std::string why = api->strerror(decoder.sound);
        if (why.rfind("Error : ", 0) == 0) why.erase(0, 8);
        FileError_Set(error, FileErrorKind::kMalformed, "damaged (" + why + ")");
        return false;
    }
    if (frames < decoder.info.frames) {
        FileError_Set(error, FileErrorKind::kMalformed,
                      "ends early (" + std::to_string(frames) + " of " +
                          std::to_string(decoder.info.frames) + " frames)");
        return false;
    }
    buffer->body_count = static_cast<int32_t>(frames);
    return true;
}

// Reads a FLAC or Ogg Vorbis file into `buffer` (format and body count; the data only with
// `with_data`): open, check, decode.
bool ReadCompressed(const char* path, SoundFileType type, PcmBuffer* buffer, bool with_data,
                    FileError* error) {
    *buffer = PcmBuffer{};
    Decoder decoder;
    StreamShape shape;
    if (!OpenDecoder(path, type, &decoder, error) || !CheckStream(decoder, type, &shape, error)) {
        PcmBuffer_Release(buffer);
        return false;
    }
    buffer->channels = decoder.info.channels;
    buffer->samples_per_second = decoder.info.samplerate;
    buffer->bits_per_sample = shape.eight_bits ? 8 : 16;
    if (!with_data) {
        buffer->body_count = static_cast<int32_t>(decoder.info.frames);
        return true;
    }
    if (!DecodeStream(decoder, shape, buffer, error)) {
        PcmBuffer_Release(buffer);
        return false;
    }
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
