/*
 * Builds VoiceTone inputs by hand and runs the sound stream's test back-end one fill at a time.
 * The tones hold their samples as little-endian bytes with step 1.0. OpenTestStream has to come
 * first: Fill16 and Fill8 read the channel count from the open stream and fail the test when the
 * fill is refused. OffsetAt and WithoutOffset16 predict which frames the mixer's alternating
 * offset touches, so that expected mixes can be compared exactly.
 */
#include "tests/support/stream_capture.h"

#include <gtest/gtest.h>

#include "engine/output/voice_mixer.h"
#include "tests/support/stream_test_backend.h"

VoiceTone MakeTone16(const std::vector<int16_t>& samples, int32_t channels) {
    VoiceTone tone;
    tone.step = 1.0f;
    // A trailing partial frame is dropped from body_frames but kept in the bytes.
    tone.body_frames = static_cast<int32_t>(samples.size()) / channels;
    tone.samples.resize(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Going through uint16_t makes the byte split well defined for negative samples; −2
        // becomes FE FF.
        const uint16_t word = static_cast<uint16_t>(samples[i]);
        tone.samples[i * 2] = static_cast<uint8_t>(word & 0xFF);
        tone.samples[i * 2 + 1] = static_cast<uint8_t>(word >> 8);
    }
    return tone;
}

VoiceTone MakeTone16(std::initializer_list<int16_t> samples, int32_t channels) {
    return MakeTone16(std::vector<int16_t>(samples), channels);
}

VoiceTone MakeTone8(std::initializer_list<uint8_t> samples, int32_t channels) {
    VoiceTone tone;
    tone.step = 1.0f;
    tone.body_frames = static_cast<int32_t>(samples.size()) / channels;
    tone.samples.assign(samples);
    return tone;
}

// The tone has frames × channels samples, all equal to value.
VoiceTone MakeConstantTone16(int16_t value, int32_t frames, int32_t channels) {
    return MakeTone16(std::vector<int16_t>(static_cast<size_t>(frames) * channels, value),
                      channels);
}

StreamParams MakeStreamParams(int32_t channels, int32_t samples_per_second, int32_t bits_per_sample,
                              int32_t buffer_frames, int32_t use_direct_sound) {
    StreamParams params;
    params.channels = channels;
    params.samples_per_second = samples_per_second;
    params.bits_per_sample = bits_per_sample;
    params.buffer_frames = buffer_frames;
    params.use_direct_sound = use_direct_sound;
    return params;
}

bool OpenTestStream(int32_t channels, int32_t samples_per_second, int32_t bits_per_sample,
                    int32_t slot_count, int32_t tones_per_slot) {
    // The override is set before Initialize, so the stream opens on the test back-end with a
    // buffer of 256 frames.
    SoundStream_UseTestBackend(true);
    const StreamParams params =
        MakeStreamParams(channels, samples_per_second, bits_per_sample, 256, 1);
    return SoundStream_Initialize(&params, slot_count, tones_per_slot);
}

std::vector<int16_t> Fill16(int32_t frames) {
    int32_t channels = 0;
    SoundStream_GetFormat(&channels, nullptr, nullptr, nullptr);
    // The buffer starts as a fixed non-zero byte, so any silence in the result was written by the
    // fill.
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * channels * 2, 0xA5);
    EXPECT_TRUE(SoundStream_TestFill(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0));
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
    return samples;
}

std::vector<uint8_t> Fill8(int32_t frames) {
    int32_t channels = 0;
    SoundStream_GetFormat(&channels, nullptr, nullptr, nullptr);
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * channels, 0x33);
    EXPECT_TRUE(SoundStream_TestFill(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0));
    return bytes;
}

bool OffsetAt(uint8_t counter_before, int64_t frame_index) {
    // Example: with counter 4, frame 0 gives 5, which is odd, so it gets the offset, and frame 1
    // does not.
    return ((counter_before + 1 + frame_index) & 1) != 0;
}

std::vector<int32_t> WithoutOffset16(const std::vector<int16_t>& samples, int32_t channels,
                                     uint8_t counter_before) {
    // Widening to int32 keeps the subtraction of 256 from wrapping near −32768. i / channels gives
    // every channel of a frame the same decision.
    std::vector<int32_t> values(samples.begin(), samples.end());
    for (size_t i = 0; i < values.size(); ++i)
        if (OffsetAt(counter_before, static_cast<int64_t>(i / channels))) values[i] -= 256;
    return values;
}
