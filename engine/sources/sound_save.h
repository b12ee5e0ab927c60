// A sound saved by the type of its file: WAV through the WAV writer (sources/pcm_buffer.h),
// FLAC and Ogg Vorbis through the encoders of sources/sound_export.h. The one road that the
// main window's Save and Save As and the command line's build and batch build take. No Qt.
//
//   SoundSave_Write   writes a PcmBuffer as a file of a type
//   SoundSave_Begin   the same in two halves, for a batch that syncs its folder once:
//   SoundSave_Finish  the file written under a temporary name, then synced and put in place
//
// Interface thread (the command line's batch build saves from its saver thread).
#pragma once

#include <cerrno>
#include <string>

#include "engine/sources/file_error.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sound_export.h"

// Why a save failed: a FileError of kind kCannotWrite whose error_number is the errno value
// (ENODATA: no sound; ELIBACC: FLAC or Ogg Vorbis, and libsndfile could not be loaded) and, for
// FLAC and Ogg Vorbis, whose detail is the encoder's text (empty for WAV).
//
// Writes the buffer to `path` as `type` with `tag` as the file's software text, replacing
// the file only once every byte was written. A buffer without a format (no channels or no
// bits) is no sound and is refused with ENODATA; a sound of 0 frames is written. False on
// failure, the target untouched, `error` (may be null) saying why.
bool SoundSave_Write(const char* path, const PcmBuffer* pcm, SoundFileType type, const char* tag,
                     FileError* error);
// Whether a failed save of FLAC or Ogg Vorbis wanted libsndfile, which could not be loaded.
inline bool SoundSave_NeedsLibrary(const FileError& error) {
    return error.kind == FileErrorKind::kCannotWrite && error.error_number == ELIBACC;
}

// A save whose file is written but not yet in place.
struct SoundSavePending {
    SafeFile safe;
    SoundFileType type = SoundFileType::kWav;
};
// The first half of SoundSave_Write: writes the whole file beside `path` under a temporary
// name (or none) and leaves it open in `pending`. Failures as for SoundSave_Write, nothing left.
bool SoundSave_Begin(SoundSavePending* pending, const char* path, const PcmBuffer* pcm,
                     SoundFileType type, const char* tag, FileError* error);
// The second half: syncs the file and gives it its name; its folder entry reaches the disk at
// once or, with FolderSync::kLater, when the caller syncs the folder (SafeFile_SyncFolderOf).
// On failure the temporary file is gone and the target untouched.
bool SoundSave_Finish(SoundSavePending* pending, FolderSync folder, FileError* error);
