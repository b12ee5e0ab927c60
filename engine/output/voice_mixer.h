// Voice mixer and play control: plays built VoiceTones in the stream's play slots.
//
// Play control runs on the interface thread and takes the stream lock for each change, so a
// play starts or stops between two buffers; the mixer runs on the streaming thread with the
// lock held for a whole buffer. Tones are read by reference: stop a play at once before its
// tones are rebuilt or freed.
#pragma once

#include <cstdint>

#include "engine/sources/voice.h"

// Interface thread; takes the stream lock. pan / volume -1 mean 64 / 104. Returns the play
// id, -1 when every slot is in use, or the last issued id when the stream is closed. Plays at
// most tones-per-slot tones; a tone whose data does not cover its body in the stream's format
// (or whose envelope counts exceed its points) is not played.
int32_t VoicePlayer_Start(const VoiceTone* tones, int32_t tone_count, bool loop, float speed,
                          int32_t release_ms, int32_t pan, int32_t volume);
// Interface thread; takes the stream lock. immediately: silence now; else go into release.
// Ids that match no play in use are ignored.
void VoicePlayer_Stop(int32_t play_id, bool immediately);
// Interface thread; takes the stream lock. Ids that match no play in use are ignored.
void VoicePlayer_SetSpeed(int32_t play_id, float speed);
// Interface thread, no lock (the format changes only in SoundStream_Initialize). Writes the
// open stream's format and buffer frames; zeros and false when the stream is closed.
bool SoundStream_GetFormat(int32_t* channels, int32_t* samples_per_second, int32_t* bits_per_sample,
                           int32_t* buffer_frames);
// Streaming thread, under the stream lock (the stream's fill step calls it after writing
// silence): adds every playing tone into the buffer, region2 continuing region1 (it may be
// empty). Allocates nothing.
void VoiceMixer_Mix(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2);
