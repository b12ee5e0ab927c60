// Descriptions of sound (WAV, FLAC, Ogg Vorbis) and design files for the information panel and the
// command line.
#include "engine/sources/sound_file_info.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "engine/design/design_file.h"
#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/file_cause.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_import.h"

namespace {

// Measures the text with a first vsnprintf on a null buffer, then writes it with a second pass
// over a copy of the arguments, because a va_list can be consumed only once. A negative length
// (encoding error) or zero length gives an empty string.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (length > 0) {
        // One extra byte for the terminating NUL that vsnprintf writes; the resize that follows
        // drops it again.
        out.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return out;
}

} // namespace

// "a/b/c.wav" gives "c.wav", a path without a slash comes back whole, and a path ending in '/'
// gives an empty name.
std::string SoundFileInfo_FileName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? std::string(slash + 1) : std::string(path);
}

std::string SoundFileInfo_WavText(const char* path, const PcmBuffer* pcm) {
    // A rate of 0 would divide by zero; such a file lasts no time at all.
    const float seconds =
        pcm->samples_per_second > 0
            ? static_cast<float>(pcm->body_count) / static_cast<float>(pcm->samples_per_second)
            : 0.0f;
    // Any channel count other than 1 is called stereo.
    const char* format = pcm->channels == 1 ? "%s\r\n mono\r\n %d Hz\r\n %d bps\r\n %0.2f sec"
                                            : "%s\r\n stereo\r\n %d Hz\r\n %d bps\r\n %0.2f sec";
    return Format(format, SoundFileInfo_FileName(path).c_str(), pcm->samples_per_second,
                  pcm->bits_per_sample, static_cast<double>(seconds));
}

std::string SoundFileInfo_DesignText(const char* path, int32_t sample_count) {
    // Design lengths are measured at a fixed 44100 Hz: 88200 samples give "2.00 sec".
    return Format("%s\r\n%0.2f sec", SoundFileInfo_FileName(path).c_str(), sample_count / 44100.0);
}

std::string SoundFileInfo_VoiceText(const char* path, int32_t unit_count) {
    return Format("%s\r\n%d voice", SoundFileInfo_FileName(path).c_str(), unit_count);
}

bool SoundFileInfo_DescribeWav(const char* path, std::string* text, FileError* error) {
    FileError_Clear(error);
    try {
        // The header tells everything the text needs; the sample data is not read.
        PcmBuffer buffer;
        if (path == nullptr || !SoundImport_ReadHeader(path, &buffer, error)) {
            // The reader may fail without naming a kind, and a null path leaves the cleared error;
            // kMalformed is filled in so that the false result carries a reason. `error` is
            // dereferenced here and must not be null.
            if (FileError_Ok(*error)) FileError_Set(error, FileErrorKind::kMalformed);
            return false;
        }
        *text = SoundFileInfo_WavText(path, &buffer);
        return true;
    } catch (const std::bad_alloc&) {
        FileError_Set(error, FileErrorKind::kOutOfMemory);
        return false;
    }
}

void SoundFileInfo_ReadFailure(const char* path, bool newer, const char* content,
                               FileError* error) {
    if (newer) {
        FileError_Set(error, FileErrorKind::kNewerVersion);
        return;
    }
    // The reason the file does not open, or else that its content is not of the kind: the
    // words of the chooser's panel.
    std::string cause = path != nullptr ? FileCause_Read(path, content) : content;
    // A kind already set by the reader is kept; only an unset one is chosen from the cause.
    FileErrorKind kind = error->kind;
    if (kind == FileErrorKind::kNone)
        kind = cause == content ? FileErrorKind::kMalformed : FileErrorKind::kCannotOpen;
    FileError_Set(error, kind, std::move(cause));
}

bool SoundFileInfo_DescribeDesign(const char* path, std::string* text, FileError* error) {
    FileError_Clear(error);
    try {
        NoiseDesign design;
        if (path == nullptr || !DesignFile_Read(path, &design, error)) {
            // The reader marks a newer layout by setting kNewerVersion, which is passed on as
            // `newer`.
            SoundFileInfo_ReadFailure(path, error->kind == FileErrorKind::kNewerVersion,
                                      kFileCauseNotDesign, error);
            return false;
        }
        *text = SoundFileInfo_DesignText(path, design.sample_count);
        return true;
    } catch (const std::bad_alloc&) {
        FileError_Set(error, FileErrorKind::kOutOfMemory);
        return false;
    }
}
