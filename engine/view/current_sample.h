// The current sample: the one sound of the main window, a Voice of one PCM unit whose tone is
// built in the stream's format, and the play id of its click-to-play. Shared by the window
// and the command line; no Qt.
//
// Every function runs on the interface thread. Tones are read by the streaming thread while a
// play sounds: CurrentSample_Stop(true) comes before anything that rebuilds or frees them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sources/file_error.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/voice.h"

// Empties the record, then one PCM unit; voice key 0x4500, tuning 1.0.
void CurrentSample_Initialize();
// Stops any play at once and frees the units and tones.
void CurrentSample_Release();
// Replaces the unit with the WAV, FLAC or Ogg Vorbis file (SoundImport_Read; tones not built:
// call CurrentSample_Rebuild) and makes it the sound's file. On failure nothing changes: the
// sound, its tones and its file stay, and `error` (may be null) says why (its text: "No such
// file or directory", "not a PCM WAV ...", "not a FLAC file").
bool CurrentSample_LoadWav(const char* path, FileError* error = nullptr);
// Writes the unit's PCM as WAV with the tag "qvNoise v%04d " and the version number, and then
// makes it the sound's file. Refused (false, nothing written, error_number ENODATA) when there
// is no sound; on a failed write `error` (may be null) says why and the sound's file stays.
bool CurrentSample_SaveWav(const char* path, FileError* error = nullptr);

// The file the sound was loaded from or last saved to, "" when it belongs to none (at
// start-up and after a Build). The window's title and its Save follow it.
const char* CurrentSample_FilePath();
// Makes `path` (null or "": none) the sound's file, as after a save in another file type.
void CurrentSample_SetFilePath(const char* path);
// A Build writes over the sound: from now on it belongs to no file, so that Save asks for a
// name instead of overwriting the file the previous sound came from.
void CurrentSample_MarkBuilt();
// Called after every change of the sound's file (null: no handler). The main window sets its
// title through it.
using CurrentSampleFileHandler = void (*)(void* context);
void CurrentSample_SetFileHandler(CurrentSampleFileHandler handler, void* context);
// Builds the tone in the open stream's format and computes its step; silent on failure.
void CurrentSample_Rebuild();
// Starts a looping play (release 100 ms) when there is sample data.
void CurrentSample_Play();
// Plays the sound once from its start (the editor's auto build, Randomize and Mutate) when
// there is sample data; the play ends by itself, and a stop at once reaches it too.
void CurrentSample_PlayOnce();
// Stops the play: at once (silence now, plays still in their release included) or into its
// release.
void CurrentSample_Stop(bool at_once);
// The unit's PCM buffer, or null when the voice has no units.
PcmBuffer* CurrentSample_Pcm();
// The voice itself (the editor's Build writes into its unit's PCM).
Voice* CurrentSample_Voice();
// A count that changes whenever the sound may have changed: each load, release and rebuild
// (a Build writes the PCM in place and then rebuilds). The view's overview is kept per value.
uint32_t CurrentSample_Generation();
// 0 when nothing plays, else the mixer's play id (-1 when no slot was free).
int32_t CurrentSample_PlayId();
