// Saving a sound by the type of its file.
#include "engine/sources/sound_save.h"

#include <cerrno>
#include <cstring>

namespace {

bool Failed(SoundFileType type, std::string cause, SoundSaveFailure* failure) {
    const int error = errno;
    if (failure != nullptr) {
        failure->error = error;
        failure->needs_library = type != SoundFileType::kWav && error == ELIBACC;
        failure->cause = std::move(cause);
    }
    errno = error;
    return false;
}

} // namespace

bool SoundSave_Begin(SoundSavePending* pending, const char* path, const PcmBuffer* pcm,
                     SoundFileType type, const char* tag, SoundSaveFailure* failure) {
    pending->type = type;
    std::string cause;
    bool written = false;
    errno = 0;
    if (pcm == nullptr || pcm->channels == 0 || pcm->bits_per_sample == 0)
        errno = ENODATA;
    else if (type == SoundFileType::kWav)
        written = PcmBuffer_WriteWavUncommitted(&pending->safe, path, pcm, tag);
    else
        written = SoundExport_SaveUncommitted(&pending->safe, path, pcm, type, tag, &cause);
    if (written) return true;
    return Failed(type, std::move(cause), failure);
}

bool SoundSave_Finish(SoundSavePending* pending, FolderSync folder, SoundSaveFailure* failure) {
    if (SafeFile_Commit(&pending->safe, folder)) return true;
    // The encoders word a failed commit as its errno's text.
    const int error = errno;
    std::string cause = pending->type == SoundFileType::kWav ? std::string() : std::strerror(error);
    errno = error;
    return Failed(pending->type, std::move(cause), failure);
}

bool SoundSave_Write(const char* path, const PcmBuffer* pcm, SoundFileType type, const char* tag,
                     SoundSaveFailure* failure) {
    SoundSavePending pending;
    if (!SoundSave_Begin(&pending, path, pcm, type, tag, failure)) return false;
    return SoundSave_Finish(&pending, FolderSync::kNow, failure);
}
