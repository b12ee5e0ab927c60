// Saving a sound by the type of its file.
#include "engine/sources/sound_save.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Turns an errno value into a write FileError with `cause` as its detail; it accepts a null
// `error` and returns false so callers can return it directly.
bool Failed(int error_number, std::string cause, FileError* error) {
    if (error != nullptr) {
        FileError_FromWrite(error, error_number);
        error->detail = std::move(cause);
    }
    return false;
}

} // namespace

bool SoundSave_Begin(SoundSavePending* pending, const char* path, const PcmBuffer* pcm,
                     SoundFileType type, const char* tag, FileError* error) {
    // Set before any check so that SoundSave_Finish can tell WAV (empty detail) from the encoders
    // (errno text).
    pending->type = type;
    if (pcm == nullptr || pcm->channels == 0 || pcm->bits_per_sample == 0)
        return Failed(ENODATA, {}, error);
    if (type == SoundFileType::kWav) {
        if (PcmBuffer_WriteWavUncommitted(&pending->safe, path, pcm, tag)) return true;
        // The WAV writer says why in errno, at once.
        return Failed(errno, {}, error);
    }
    // FLAC and Ogg Vorbis: the encoder fills `error` itself, including its detail.
    return SoundExport_SaveUncommitted(&pending->safe, path, pcm, type, tag, error);
}

bool SoundSave_Finish(SoundSavePending* pending, FolderSync folder, FileError* error) {
    if (SafeFile_Commit(&pending->safe, folder)) return true;
    // The encoders word a failed commit as its errno's text.
    const int commit_error = errno;
    return Failed(
        commit_error,
        pending->type == SoundFileType::kWav ? std::string() : std::strerror(commit_error), error);
}

bool SoundSave_Write(const char* path, const PcmBuffer* pcm, SoundFileType type, const char* tag,
                     FileError* error) {
    SoundSavePending pending;
    if (!SoundSave_Begin(&pending, path, pcm, type, tag, error)) return false;
    // FolderSync::kNow makes a single save durable without a later folder sync.
    return SoundSave_Finish(&pending, FolderSync::kNow, error);
}
