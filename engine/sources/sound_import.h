// Sound files read into PCM: WAV (the WAV reader of pcm_buffer.h), FLAC and Ogg Vorbis
// (decoded with libsndfile, opened at the first such file: sndfile_library.h). Every reader of
// sound files (the main window's Load, drops and command-line files, the chooser's preview,
// murmelnoise-cli info and play) reads here.
//
// The type is told by the content ("RIFF", "fLaC", "OggS"); a file that shows none of them is
// read as its name's type says (SoundExport_TypeOfName), so that its refusal names the type
// the user expected. Files are opened through SafeFile_OpenForReading: regular files only,
// never in a way that blocks. The result is what the WAV reader gives: 1 or 2 channels, 8-bit
// unsigned (8-bit FLAC) or 16-bit signed samples (FLAC of more bits keeps the top 16, Ogg
// Vorbis is rounded and clipped), head and tail 0. A FLAC file this program wrote gives back
// exactly the samples it was written from. The decoded length is bounded by what a file of its
// size can hold and by the WAV reader's limit, checked before anything is allocated for it.
//
// Failures: kCannotOpen / kNotRegularFile (error_number; ELIBACC when libsndfile is missing,
// with a detail naming it), kMalformed ("not a FLAC file", "ends early (...)", the WAV
// reader's "not a PCM WAV file of ..."), kTooLarge, kOutOfMemory. On failure the buffer has
// no data.
//
// Interface thread or any one thread per call.
#pragma once

#include "engine/sources/file_error.h"
#include "engine/sources/pcm_buffer.h"

bool SoundImport_Read(const char* path, PcmBuffer* buffer, FileError* error);
// The same checks for the format and the length only: no sample data is decoded or kept.
bool SoundImport_ReadHeader(const char* path, PcmBuffer* buffer, FileError* error);
