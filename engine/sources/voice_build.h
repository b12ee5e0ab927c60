// Voice build and tuning: turns every unit of a voice into a VoiceTone in the stream's
// format (build tones), fills the tones' envelope tables (build envelopes) and their pitch
// steps (compute steps). All on the interface thread, never while a play of the voice sounds.
#pragma once

#include <cstdint>

#include "engine/sources/voice.h"

// Shared by the sound library; only the song player would change it, so it stays 0.
extern float g_library_beat_tempo;

bool Voice_BuildTones(Voice* voice, int32_t channels, int32_t samples_per_second,
                      int32_t bits_per_sample);
void Voice_BuildEnvelopes(Voice* voice, int32_t samples_per_second);
void Voice_ComputeSteps(Voice* voice, int32_t samples_per_second);
void Voice_ReleaseTones(VoiceTone* tones, int32_t count);
