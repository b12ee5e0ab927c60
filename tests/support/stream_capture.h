// Helpers for the sound stream tests: tones built by hand, the test back-end opened for one
// format, and buffers filled through it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/sources/voice.h"

// A tone of 16-bit samples (frames interleaved as given), step 1.0, no envelope.
VoiceTone MakeTone16(std::initializer_list<int16_t> samples, int32_t channels = 1);
VoiceTone MakeTone16(const std::vector<int16_t>& samples, int32_t channels = 1);
// A tone of 8-bit samples, step 1.0, no envelope.
VoiceTone MakeTone8(std::initializer_list<uint8_t> samples, int32_t channels = 1);
// A tone of `frames` frames that all hold `value` on every channel (16-bit).
VoiceTone MakeConstantTone16(int16_t value, int32_t frames, int32_t channels = 1);

StreamParams MakeStreamParams(int32_t channels, int32_t samples_per_second, int32_t bits_per_sample,
                              int32_t buffer_frames, int32_t use_direct_sound);

// Opens the stream on the test back-end (16 slots of 2 tones unless told otherwise).
bool OpenTestStream(int32_t channels, int32_t samples_per_second, int32_t bits_per_sample,
                    int32_t slot_count = 16, int32_t tones_per_slot = 2);

// Runs one fill of `frames` frames through the test back-end and returns the samples
// (16-bit output). Fails the current test when the test back-end is not open.
std::vector<int16_t> Fill16(int32_t frames);
std::vector<uint8_t> Fill8(int32_t frames);

// Whether the frame `frame_index` frames after the mixer's counter read `counter_before` gets
// the alternating offset.
bool OffsetAt(uint8_t counter_before, int64_t frame_index);
// Removes the alternating offset (256 on 16-bit output) from interleaved samples that were
// mixed after the 16-bit counter read `counter_before`.
std::vector<int32_t> WithoutOffset16(const std::vector<int16_t>& samples, int32_t channels,
                                     uint8_t counter_before);
