// The sound a match aims at: a sound file or samples, as mono floats at kMatchRate.
//
// Files are read by SoundImport_Read (WAV, FLAC or Ogg Vorbis by content, regular files only),
// their channels averaged and their rate changed with libsamplerate (its best sinc converter).
// Refused, with a FileError whose detail says why (kMalformed unless said):
//   - a sound shorter than kMatchMinSamples at 44100 Hz ("too short to match");
//   - a sound longer than a design can be, ten seconds (kTooLarge: refused, not cut, since a
//     match of a part would not be the sound asked for); the length is checked from the header
//     before anything is decoded;
//   - a silent sound (no sample reaches kMatchSilence).
// Any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sources/file_error.h"

constexpr int32_t kMatchMinSamples = 441;        // 10 ms at 44100 Hz
constexpr int32_t kMatchMaxSamples = 441000;     // the longest design, 10 s at 44100 Hz
constexpr float kMatchSilence = 2.0f / 32768.0f; // a peak below this is silence

struct MatchTarget {
    std::vector<float> samples; // mono at kMatchRate
    int32_t design_samples = 0; // the length at 44100 Hz, a design's sample_count
};

bool MatchTarget_Read(const char* path, MatchTarget* target, FileError* error);
// The same from interleaved float samples of any rate (1000..192000 Hz) and 1..8 channels.
bool MatchTarget_FromSamples(const float* samples, int64_t frames, int32_t channels, int32_t rate,
                             MatchTarget* target, FileError* error);
