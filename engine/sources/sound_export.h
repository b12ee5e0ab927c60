// FLAC and Ogg Vorbis files written from a PcmBuffer, beside the WAV writer of
// sources/pcm_buffer.h; sound files are read by sources/sound_import.h.
//
// The encoders and decoders are libsndfile's. The library is loaded (dlopen "libsndfile.so.1")
// at the first export or the first FLAC or Ogg Vorbis file read (sndfile_library.h), not at
// program start, so a
// program that never touches such a file neither needs nor loads it.
// A file is written as the WAV writer writes one: into a temporary file beside the target that
// replaces the target only when every byte was written (sources/safe_file.h).
//
//   SoundFileType            WAV, FLAC, Ogg Vorbis
//   SoundExport_TypeOfName        the type an extension names
//   SoundExport_TypeOfOutputName  the same for a new file: unknown extensions are refused
//   SoundExport_LoadLibrary       loads libsndfile once
//   SoundExport_Save              writes FLAC or Ogg Vorbis
//
// Interface thread; SoundExport_LoadLibrary may be called from any thread.
#pragma once

#include <string>

#include "engine/sources/file_error.h"
#include "engine/sources/pcm_buffer.h"

enum class SoundFileType { kWav, kFlac, kOggVorbis };

// Ogg Vorbis is written at this VBR quality (0 to 1; 0.6 is Vorbis quality 6, about 190 kbit/s
// for 44100 Hz stereo), which keeps noise sounds free of audible artefacts.
constexpr double kOggVorbisQuality = 0.6;

// The name of the library that holds the encoders.
constexpr const char* kSoundExportLibrary = "libsndfile.so.1";

// ".wav", ".flac", ".ogg" or ".oga" at the end of `path` (in any case) gives its type; any
// other name gives `otherwise`.
SoundFileType SoundExport_TypeOfName(const char* path, SoundFileType otherwise);
// The type of a file to be written, by the extension of its file-name part: ".wav" or none
// (".wav" alone is a hidden name without one) is WAV, ".flac" FLAC, ".ogg" and ".oga" Ogg
// Vorbis, in any case. False for any other extension (".mp3", "x."): nothing of that name
// should be written.
bool SoundExport_TypeOfOutputName(const char* path, SoundFileType* type);

// Loads libsndfile if it is not loaded yet. false when it is missing or incomplete; `cause`
// (may be null) then names the library and says why (a library, not a file: no FileError).
bool SoundExport_LoadLibrary(std::string* cause);

// Writes the buffer's whole frames (head, body and tail) as FLAC (lossless: 8-bit and 16-bit
// samples decode to exactly these) or Ogg Vorbis at kOggVorbisQuality, with `tag` as the
// file's software text. `type` kWav is refused (PcmBuffer_WriteWav writes WAV). On failure
// the target is untouched and `error` (may be null) says why: kCannotWrite with the errno
// value (ELIBACC: libsndfile is missing; ENODATA: no sound; EINVAL: a format the encoder
// refuses) and a text for people as its detail.
bool SoundExport_Save(const char* path, const PcmBuffer* buffer, SoundFileType type,
                      const char* tag, FileError* error);
// The first half of SoundExport_Save: encodes into `safe`, opened for `path`; the caller
// commits it (SafeFile_Commit), which puts it in place. On failure nothing is left open.
struct SafeFile;
bool SoundExport_SaveUncommitted(SafeFile* safe, const char* path, const PcmBuffer* buffer,
                                 SoundFileType type, const char* tag, FileError* error);

// Tests: the library name that is loaded (null: kSoundExportLibrary). A new name is loaded at
// the next export.
void SoundExport_SetLibraryNameForTests(const char* name);
