// FLAC and Ogg Vorbis export and import through libsndfile, loaded at run time.
//
//   LoadApi          dlopen of libsndfile and the few functions export and import use
//   VirtualFile      libsndfile's I/O on the safe file's temporary FILE*
//   SoundExport_Save samples to 16-bit frames, encoder, safe replacement
//   ReadSource       libsndfile's I/O on a regular file opened for reading
//   SoundExport_Read decoder to 8-bit or 16-bit PCM, bounded by what the file can hold
#include "engine/sources/sound_export.h"

#include <dlfcn.h>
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
#include <mutex>
#include <new>
#include <string>

#include "engine/sources/file_cause.h"
#include "engine/sources/safe_file.h"

namespace {

// The functions of libsndfile the export calls, resolved by name.
struct SndfileApi {
    SNDFILE* (*open_virtual)(SF_VIRTUAL_IO*, int, SF_INFO*, void*) = nullptr;
    sf_count_t (*writef_short)(SNDFILE*, const short*, sf_count_t) = nullptr;
    sf_count_t (*readf_short)(SNDFILE*, short*, sf_count_t) = nullptr;
    sf_count_t (*readf_float)(SNDFILE*, float*, sf_count_t) = nullptr;
    int (*error)(SNDFILE*) = nullptr;
    int (*command)(SNDFILE*, int, void*, int) = nullptr;
    int (*set_string)(SNDFILE*, int, const char*) = nullptr;
    const char* (*strerror)(SNDFILE*) = nullptr;
    const char* (*error_number)(int) = nullptr;
    int (*close)(SNDFILE*) = nullptr;
};

std::mutex g_library_mutex;
SndfileApi g_api;                // valid while g_loaded_name is not empty
std::string g_loaded_name;       // the library g_api came from
std::string g_library_for_tests; // empty: kSoundExportLibrary

template <typename Function>
bool Resolve(void* handle, const char* symbol, Function* function, std::string* missing) {
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        if (missing->empty()) *missing = symbol;
        return false;
    }
    *function = reinterpret_cast<Function>(address);
    return true;
}

// The library's functions, loaded on the first call (and again when tests name another
// library); null with `cause` when the library cannot be loaded. The library stays loaded for
// the life of the process.
const SndfileApi* LoadApi(std::string* cause) {
    std::lock_guard<std::mutex> lock(g_library_mutex);
    const std::string name =
        g_library_for_tests.empty() ? kSoundExportLibrary : g_library_for_tests;
    if (g_loaded_name == name) return &g_api;
    g_loaded_name.clear();
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        // The loader's text starts with the name it tried; it is added when it does not.
        std::string reason = text != nullptr ? text : "cannot be loaded";
        if (reason.compare(0, name.size(), name) != 0) reason = name + ": " + reason;
        if (cause != nullptr) *cause = reason;
        return nullptr;
    }
    SndfileApi api;
    std::string missing;
    Resolve(handle, "sf_open_virtual", &api.open_virtual, &missing);
    Resolve(handle, "sf_writef_short", &api.writef_short, &missing);
    Resolve(handle, "sf_readf_short", &api.readf_short, &missing);
    Resolve(handle, "sf_readf_float", &api.readf_float, &missing);
    Resolve(handle, "sf_error", &api.error, &missing);
    Resolve(handle, "sf_command", &api.command, &missing);
    Resolve(handle, "sf_set_string", &api.set_string, &missing);
    Resolve(handle, "sf_strerror", &api.strerror, &missing);
    Resolve(handle, "sf_error_number", &api.error_number, &missing);
    Resolve(handle, "sf_close", &api.close, &missing);
    if (!missing.empty()) {
        dlclose(handle);
        if (cause != nullptr) *cause = name + ": has no function " + missing;
        return nullptr;
    }
    g_api = api;
    g_loaded_name = name;
    return &g_api;
}

// libsndfile writes through these callbacks into the temporary file of a SafeFile, so the
// encoder's output takes the same road as a WAV file's. The file is open for writing only:
// the encoders write, seek back to finish their headers and never read.
struct VirtualFile {
    std::FILE* file;
    int error = 0; // the first failed write or seek
};

VirtualFile* AsFile(void* user) {
    return static_cast<VirtualFile*>(user);
}

sf_count_t VirtualLength(void* user) {
    VirtualFile* file = AsFile(user);
    struct stat info;
    if (std::fflush(file->file) != 0 || fstat(fileno(file->file), &info) != 0) {
        if (file->error == 0) file->error = errno;
        return -1;
    }
    return static_cast<sf_count_t>(info.st_size);
}

sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user) {
    VirtualFile* file = AsFile(user);
    if (fseeko(file->file, static_cast<off_t>(offset), whence) != 0) {
        if (file->error == 0) file->error = errno;
        return -1;
    }
    return static_cast<sf_count_t>(ftello(file->file));
}

sf_count_t VirtualRead(void*, sf_count_t, void*) {
    return 0;
}

sf_count_t VirtualWrite(const void* bytes, sf_count_t count, void* user) {
    VirtualFile* file = AsFile(user);
    if (count <= 0) return 0;
    const size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), file->file);
    if (written < static_cast<size_t>(count) && file->error == 0)
        file->error = errno != 0 ? errno : EIO;
    return static_cast<sf_count_t>(written);
}

sf_count_t VirtualTell(void* user) {
    return static_cast<sf_count_t>(ftello(AsFile(user)->file));
}

// Frames [first, first + count) of the buffer as signed 16-bit samples: 8-bit samples b become
// (b - 128) * 256, which the FLAC encoder stores as the 8-bit value b - 128 again.
void ToShorts(const PcmBuffer* buffer, int64_t first, int64_t count, short* out) {
    const int64_t samples = count * buffer->channels;
    if (buffer->bits_per_sample == 8) {
        const uint8_t* in = buffer->data.data() + first * buffer->channels;
        for (int64_t i = 0; i < samples; ++i)
            out[i] = static_cast<short>((static_cast<int>(in[i]) - 128) * 256);
    } else {
        const uint8_t* in = buffer->data.data() + first * buffer->channels * 2;
        for (int64_t i = 0; i < samples; ++i)
            out[i] = static_cast<short>(static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
    }
}

bool Fail(int error, const std::string& text, std::string* cause) {
    if (cause != nullptr) *cause = text;
    errno = error;
    return false;
}

const char* TypeName(SoundFileType type) {
    return type == SoundFileType::kFlac ? "FLAC" : "Ogg Vorbis";
}

bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[text.size() - length + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

} // namespace

SoundFileType SoundExport_TypeOfName(const char* path, SoundFileType otherwise) {
    if (path == nullptr) return otherwise;
    const std::string name = path;
    if (EndsWithIgnoringCase(name, ".wav")) return SoundFileType::kWav;
    if (EndsWithIgnoringCase(name, ".flac")) return SoundFileType::kFlac;
    if (EndsWithIgnoringCase(name, ".ogg") || EndsWithIgnoringCase(name, ".oga"))
        return SoundFileType::kOggVorbis;
    return otherwise;
}

bool SoundExport_TypeOfOutputName(const char* path, SoundFileType* type) {
    if (path == nullptr) return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    // A leading dot starts a hidden name, not an extension: ".wav" alone has none.
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || dot == name) {
        *type = SoundFileType::kWav;
        return true;
    }
    const std::string extension = dot;
    if (EndsWithIgnoringCase(extension, ".wav") && extension.size() == 4) {
        *type = SoundFileType::kWav;
        return true;
    }
    const SoundFileType named = SoundExport_TypeOfName(extension.c_str(), SoundFileType::kWav);
    if (named == SoundFileType::kWav) return false; // .mp3, .aiff, "x." ...
    // The whole extension must be the type's: ".xflac" is none of them.
    const size_t expected = named == SoundFileType::kFlac ? 5 : 4;
    if (extension.size() != expected) return false;
    *type = named;
    return true;
}

bool SoundExport_LoadLibrary(std::string* cause) {
    return LoadApi(cause) != nullptr;
}

bool SoundExport_Save(const char* path, const PcmBuffer* buffer, SoundFileType type,
                      const char* tag, std::string* cause) {
    SafeFile safe;
    if (!SoundExport_SaveUncommitted(&safe, path, buffer, type, tag, cause)) return false;
    if (!SafeFile_Commit(&safe)) {
        const int error = errno;
        return Fail(error, std::strerror(error), cause);
    }
    return true;
}

bool SoundExport_SaveUncommitted(SafeFile* safe_file, const char* path, const PcmBuffer* buffer,
                                 SoundFileType type, const char* tag, std::string* cause) {
    if (type != SoundFileType::kFlac && type != SoundFileType::kOggVorbis)
        return Fail(EINVAL, "not a FLAC or Ogg Vorbis file type", cause);
    if (buffer == nullptr || buffer->data.empty()) return Fail(ENODATA, "no sound to save", cause);
    const int32_t channels = buffer->channels;
    const int32_t bits = buffer->bits_per_sample;
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
        buffer->samples_per_second <= 0)
        return Fail(EINVAL, "unsupported sample format", cause);
    // Whole frames only: a data block may end in part of a frame, which no player reads.
    const int64_t frame_bytes = channels * bits / 8;
    const int64_t frames = std::min<int64_t>(
        static_cast<int64_t>(buffer->head_count) + buffer->body_count + buffer->tail_count,
        static_cast<int64_t>(buffer->data.size()) / frame_bytes);
    if (frames < 0) return Fail(EINVAL, "negative frame count", cause);

    std::string load_cause;
    const SndfileApi* api = LoadApi(&load_cause);
    if (api == nullptr) return Fail(ELIBACC, load_cause, cause);

    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = buffer->samples_per_second;
    info.channels = channels;
    info.format = type == SoundFileType::kFlac
                      ? SF_FORMAT_FLAC | (bits == 8 ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_16)
                      : SF_FORMAT_OGG | SF_FORMAT_VORBIS;

    SafeFile& safe = *safe_file;
    if (!SafeFile_Open(&safe, path)) {
        const int error = errno;
        return Fail(error, std::strerror(error), cause);
    }
    VirtualFile file{safe.file};
    SF_VIRTUAL_IO io{VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};
    SNDFILE* sound = api->open_virtual(&io, SFM_WRITE, &info, &file);
    if (sound == nullptr) {
        const int error = file.error;
        const std::string text = std::string(TypeName(type)) + ": " + api->strerror(nullptr);
        SafeFile_Abort(&safe);
        return Fail(error != 0 ? error : EINVAL, error != 0 ? std::strerror(error) : text, cause);
    }

    std::string encoder_error;
    // The version text goes where a WAV file keeps its ISFT tag, without the tag's closing
    // space (libsndfile adds its own name after it). A file without it is still a good
    // file, so a refusal is not an error.
    std::string software = tag != nullptr ? tag : "";
    while (!software.empty() && software.back() == ' ')
        software.pop_back();
    if (!software.empty()) api->set_string(sound, SF_STR_SOFTWARE, software.c_str());
    if (type == SoundFileType::kOggVorbis) {
        // libsndfile takes a compression level: 1 - quality.
        double level = 1.0 - kOggVorbisQuality;
        if (api->command(sound, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE)
            encoder_error = "the Ogg Vorbis quality was refused";
    }
    constexpr int64_t kChunkFrames = 4096;
    short samples[kChunkFrames * 2];
    for (int64_t done = 0; encoder_error.empty() && done < frames; done += kChunkFrames) {
        const int64_t count = std::min(kChunkFrames, frames - done);
        ToShorts(buffer, done, count, samples);
        if (api->writef_short(sound, samples, count) != count) encoder_error = api->strerror(sound);
    }
    // Closing flushes the encoder and finishes the headers, which can fail as well.
    const int closed = api->close(sound);
    if (encoder_error.empty() && closed != 0) encoder_error = api->error_number(closed);
    if (file.error == 0 && std::ferror(safe.file)) file.error = EIO;

    if (file.error != 0 || !encoder_error.empty()) {
        const int error = file.error;
        SafeFile_Abort(&safe);
        if (error != 0) return Fail(error, std::strerror(error), cause);
        return Fail(EIO, std::string(TypeName(type)) + " encoder: " + encoder_error, cause);
    }
    return true;
}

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

bool ReadFail(int error, const std::string& text, std::string* cause, PcmBuffer* buffer) {
    PcmBuffer_Release(buffer);
    return Fail(error, text, cause);
}

// Decodes a FLAC or Ogg Vorbis file into `buffer` (format and body count; the data only with
// `with_data`).
bool ReadCompressed(const char* path, SoundFileType type, PcmBuffer* buffer, bool with_data,
                    std::string* cause) {
    *buffer = PcmBuffer{};
    int64_t file_size = 0;
    std::FILE* file = OpenRegularFile(path, &file_size);
    if (file == nullptr) {
        const int error = errno;
        return ReadFail(error, SafeFile_ErrorText(error), cause, buffer);
    }
    std::string load_cause;
    const SndfileApi* api = LoadApi(&load_cause);
    if (api == nullptr) {
        std::fclose(file);
        return ReadFail(ELIBACC,
                        "FLAC and Ogg Vorbis files need libsndfile, which could not be loaded: " +
                            load_cause,
                        cause, buffer);
    }
    ReadSource source{file, file_size};
    SF_VIRTUAL_IO io{SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* sound = api->open_virtual(&io, SFM_READ, &info, &source);
    if (sound == nullptr) {
        const std::string text = NotOfType(type) + " (" + api->strerror(nullptr) + ")";
        std::fclose(file);
        return ReadFail(EINVAL, text, cause, buffer);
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
    if (!is_type) return ReadFail(EINVAL, NotOfType(type), cause, buffer);
    if (info.channels != 1 && info.channels != 2)
        return ReadFail(EINVAL,
                        std::to_string(info.channels) +
                            " channels (only sounds of 1 or 2 channels are read)",
                        cause, buffer);
    if (info.samplerate <= 0) return ReadFail(EINVAL, "no sample rate", cause, buffer);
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
        return ReadFail(EFBIG,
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
                return ReadFail(EFBIG, "decodes to more than can be loaded", cause, buffer);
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
        return ReadFail(ENOMEM, std::strerror(ENOMEM), cause, buffer);
    }
    if (api->error(sound) != 0) {
        // libsndfile's decoder texts start with "Error : ".
        std::string why = api->strerror(sound);
        if (why.rfind("Error : ", 0) == 0) why.erase(0, 8);
        return ReadFail(EIO, "damaged (" + why + ")", cause, buffer);
    }
    if (frames < info.frames)
        return ReadFail(EIO,
                        "ends early (" + std::to_string(frames) + " of " +
                            std::to_string(info.frames) + " frames)",
                        cause, buffer);
    buffer->body_count = static_cast<int32_t>(frames);
    return true;
}

bool ReadAny(const char* path, PcmBuffer* buffer, bool with_data, std::string* cause) {
    if (path == nullptr) return ReadFail(EINVAL, "no file", cause, buffer);
    const SoundFileType type = SoundExport_TypeOfName(path, SoundFileType::kWav);
    if (type != SoundFileType::kWav) return ReadCompressed(path, type, buffer, with_data, cause);
    errno = 0;
    const bool read =
        with_data ? PcmBuffer_ReadWav(path, buffer) : PcmBuffer_ReadWavHeader(path, buffer);
    if (read) return true;
    int64_t size = 0;
    std::FILE* file = OpenRegularFile(path, &size);
    if (file == nullptr) {
        const int error = errno;
        return ReadFail(error, SafeFile_ErrorText(error), cause, buffer);
    }
    std::fclose(file);
    return ReadFail(EINVAL, kFileCauseNotWav, cause, buffer);
}

} // namespace

bool SoundExport_Read(const char* path, PcmBuffer* buffer, std::string* cause) {
    return ReadAny(path, buffer, true, cause);
}

bool SoundExport_ReadHeader(const char* path, PcmBuffer* buffer, std::string* cause) {
    return ReadAny(path, buffer, false, cause);
}

void SoundExport_SetLibraryNameForTests(const char* name) {
    std::lock_guard<std::mutex> lock(g_library_mutex);
    g_library_for_tests = name != nullptr ? name : "";
}
