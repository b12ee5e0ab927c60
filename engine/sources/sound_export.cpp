// FLAC and Ogg Vorbis export through libsndfile, loaded at run time (sndfile_library.h).
//
//   VirtualFile      libsndfile's I/O on the safe file's temporary FILE*
//   SoundExport_Save samples to 16-bit frames, encoder, safe replacement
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
#include "engine/sources/sndfile_library.h"

namespace {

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

bool Fail(int error_number, const std::string& text, FileError* error) {
    if (error != nullptr) {
        FileError_FromWrite(error, error_number);
        error->detail = text;
    }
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
    return SndfileLibrary_Load(cause) != nullptr;
}

bool SoundExport_Save(const char* path, const PcmBuffer* buffer, SoundFileType type,
                      const char* tag, FileError* error) {
    SafeFile safe;
    if (!SoundExport_SaveUncommitted(&safe, path, buffer, type, tag, error)) return false;
    if (!SafeFile_Commit(&safe)) {
        const int commit_error = errno;
        return Fail(commit_error, std::strerror(commit_error), error);
    }
    return true;
}

bool SoundExport_SaveUncommitted(SafeFile* safe_file, const char* path, const PcmBuffer* buffer,
                                 SoundFileType type, const char* tag, FileError* failure) {
    if (type != SoundFileType::kFlac && type != SoundFileType::kOggVorbis)
        return Fail(EINVAL, "not a FLAC or Ogg Vorbis file type", failure);
    if (buffer == nullptr || buffer->data.empty())
        return Fail(ENODATA, "no sound to save", failure);
    const int32_t channels = buffer->channels;
    const int32_t bits = buffer->bits_per_sample;
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
        buffer->samples_per_second <= 0)
        return Fail(EINVAL, "unsupported sample format", failure);
    // Whole frames only: a data block may end in part of a frame, which no player reads.
    const int64_t frame_bytes = channels * bits / 8;
    const int64_t frames = std::min<int64_t>(
        static_cast<int64_t>(buffer->head_count) + buffer->body_count + buffer->tail_count,
        static_cast<int64_t>(buffer->data.size()) / frame_bytes);
    if (frames < 0) return Fail(EINVAL, "negative frame count", failure);

    std::string load_cause;
    const SndfileApi* api = SndfileLibrary_Load(&load_cause);
    if (api == nullptr) return Fail(ELIBACC, load_cause, failure);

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
        return Fail(error, std::strerror(error), failure);
    }
    VirtualFile file{safe.file};
    SF_VIRTUAL_IO io{VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};
    SNDFILE* sound = api->open_virtual(&io, SFM_WRITE, &info, &file);
    if (sound == nullptr) {
        const int error = file.error;
        const std::string text = std::string(TypeName(type)) + ": " + api->strerror(nullptr);
        SafeFile_Abort(&safe);
        return Fail(error != 0 ? error : EINVAL, error != 0 ? std::strerror(error) : text, failure);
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
        if (error != 0) return Fail(error, std::strerror(error), failure);
        return Fail(EIO, std::string(TypeName(type)) + " encoder: " + encoder_error, failure);
    }
    return true;
}
