// FLAC and Ogg Vorbis files of a PcmBuffer, beside the WAV reader and writer of
// sources/pcm_buffer.h.
//
// The encoders and decoders are libsndfile's. The library is loaded (dlopen "libsndfile.so.1")
// at the first export or the first FLAC or Ogg Vorbis file read, not at program start, so a
// program that never touches such a file neither needs nor loads it.
// A file is written as the WAV writer writes one: into a temporary file beside the target that
// replaces the target only when every byte was written (sources/safe_file.h).
//
//   SoundFileType            WAV, FLAC, Ogg Vorbis
//   SoundExport_TypeOfName        the type an extension names
//   SoundExport_TypeOfOutputName  the same for a new file: unknown extensions are refused
//   SoundExport_LoadLibrary       loads libsndfile once
//   SoundExport_Save              writes FLAC or Ogg Vorbis
//   SoundExport_Read / ReadHeader reads WAV, FLAC or Ogg Vorbis into 8-bit or 16-bit PCM
//
// Interface thread; SoundExport_LoadLibrary may be called from any thread.
#pragma once

#include <string>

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
// (may be null) then names the library and says why.
bool SoundExport_LoadLibrary(std::string* cause);

// Writes the buffer's whole frames (head, body and tail) as FLAC (lossless: 8-bit and 16-bit
// samples decode to exactly these) or Ogg Vorbis at kOggVorbisQuality, with `tag` as the
// file's software text. `type` kWav is refused (PcmBuffer_WriteWav writes WAV). On failure
// the target is untouched, errno holds the cause (ELIBACC: libsndfile is missing; ENODATA:
// no sound; EINVAL: a format the encoder refuses) and `cause` (may be null) a text for people.
bool SoundExport_Save(const char* path, const PcmBuffer* buffer, SoundFileType type,
                      const char* tag, std::string* cause);
// The first half of SoundExport_Save: encodes into `safe`, opened for `path`; the caller
// commits it (SafeFile_Commit), which puts it in place. On failure nothing is left open.
struct SafeFile;
bool SoundExport_SaveUncommitted(SafeFile* safe, const char* path, const PcmBuffer* buffer,
                                 SoundFileType type, const char* tag, std::string* cause);

// Reads a sound file by its name's type (SoundExport_TypeOfName): ".flac" and ".ogg" / ".oga"
// files are decoded with libsndfile, any other name is read as WAV (PcmBuffer_ReadWav). The
// result is what the WAV reader gives: 1 or 2 channels, 8-bit unsigned (8-bit FLAC) or 16-bit
// signed samples (FLAC of more bits keeps the top 16, Ogg Vorbis is rounded and clipped),
// head and tail 0. A FLAC file this program wrote gives back exactly the samples it was
// written from. The decoded length is bounded by what a file of its size can hold and by the
// WAV reader's limit; a longer length field, a damaged or short stream, another format under
// the name or more channels fail. On failure the buffer has no data, errno holds the cause and
// `cause` (may be null) a text for people ("not a FLAC file", "ends early (...)", ...).
bool SoundExport_Read(const char* path, PcmBuffer* buffer, std::string* cause);
// The same checks for the format and the length only: no sample data is decoded or kept.
bool SoundExport_ReadHeader(const char* path, PcmBuffer* buffer, std::string* cause);

// Tests: the library name that is loaded (null: kSoundExportLibrary). A new name is loaded at
// the next export.
void SoundExport_SetLibraryNameForTests(const char* name);
