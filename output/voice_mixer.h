// Voice mixer and play control: plays built VoiceTones in the stream's play slots.
#pragma once

#include <cstdint>

#include "sources/voice.h"

// Interface thread; takes the stream lock. pan / volume -1 mean 64 / 104. Returns the play
// id, -1 when every slot is in use, or the last issued id when the stream is closed.
int32_t VoicePlayer_Start(const VoiceTone* tones, int32_t tone_count, int32_t loop, float speed,
                          int32_t release_ms, int32_t pan, int32_t volume);
// Interface thread; takes the stream lock. immediately: silence now; else go into release.
void VoicePlayer_Stop(int32_t play_id, int32_t immediately);
// Interface thread; takes the stream lock.
void VoicePlayer_SetSpeed(int32_t play_id, float speed);
// Any thread, no lock. Writes zeros and returns false when the stream is closed.
bool SoundStream_GetFormat(int32_t* channels, int32_t* samples_per_second,
                           int32_t* bits_per_sample, int32_t* buffer_frames);
// Streaming thread, under the stream lock: adds every playing tone into the regions.
void VoiceMixer_Mix(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2);
