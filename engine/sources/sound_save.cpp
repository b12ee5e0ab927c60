// Saving a sound by the type of its file.
#include "engine/sources/sound_save.h"

#include <cerrno>

bool SoundSave_Write(const char* path, const PcmBuffer* pcm, SoundFileType type, const char* tag,
                     SoundSaveFailure* failure) {
    std::string cause;
    bool saved = false;
    errno = 0;
    if (pcm == nullptr || pcm->channels == 0 || pcm->bits_per_sample == 0)
        errno = ENODATA;
    else if (type == SoundFileType::kWav)
        saved = PcmBuffer_WriteWav(path, pcm, tag);
    else
        saved = SoundExport_Save(path, pcm, type, tag, &cause);
    if (saved) return true;
    const int error = errno;
    if (failure != nullptr) {
        failure->error = error;
        failure->needs_library = type != SoundFileType::kWav && error == ELIBACC;
        failure->cause = std::move(cause);
    }
    errno = error;
    return false;
}
