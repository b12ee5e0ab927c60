// The voice mixer producing one second of 44100 Hz stereo 16-bit output with all 16 play slots
// in use, 2 looping tones each, through the test back-end's fill step (silence, then mixing)
// in buffers of 441 frames. Target: well under 10 ms per second of output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/output/voice_mixer.h"
#include "tests/support/stream_test_backend.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBufferFrames = 441;

// A looping stereo tone of one sine cycle per 400 frames (the voice build's wave cycle).
VoiceTone MakeSineTone(float step, bool envelope) {
    VoiceTone tone;
    tone.step = step;
    tone.body_frames = 400;
    tone.samples.resize(400 * 2 * 2);
    for (int32_t f = 0; f < 400; ++f) {
        const int16_t value = static_cast<int16_t>(12000.0 * std::sin(f * 2.0 * M_PI / 400.0));
        for (int32_t ch = 0; ch < 2; ++ch) {
            tone.samples[(f * 2 + ch) * 2] = static_cast<uint8_t>(value & 0xFF);
            tone.samples[(f * 2 + ch) * 2 + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        }
    }
    if (envelope) {
        // A long attack keeps the envelope moving through the whole run.
        tone.attack_point_count = 1;
        tone.release_point_count = 1;
        tone.envelope_points = {{kRate * 1000, 128}, {4410, 0}};
    }
    return tone;
}

void MixOneSecond(benchmark::State& state, bool envelope) {
    SoundStream_UseTestBackend(true);
    StreamParams params;
    params.channels = 2;
    params.samples_per_second = kRate;
    params.bits_per_sample = 16;
    params.buffer_frames = kBufferFrames;
    if (!SoundStream_Initialize(&params, 16, 2)) {
        state.SkipWithError("test stream did not open");
        return;
    }
    std::vector<VoiceTone> tones;
    for (int32_t i = 0; i < 32; ++i)
        tones.push_back(MakeSineTone(0.5f + 0.071f * i, envelope));
    for (int32_t slot = 0; slot < 16; ++slot)
        VoicePlayer_Start(&tones[slot * 2], 2, 1, 1.0f, 100, (slot * 8) % 129, -1);

    std::vector<uint8_t> buffer(kBufferFrames * 2 * 2);
    for (auto _ : state) {
        for (int32_t b = 0; b < kRate / kBufferFrames; ++b)
            SoundStream_TestFill(buffer.data(), static_cast<int32_t>(buffer.size()), nullptr, 0);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(kRate) * state.iterations(), benchmark::Counter::kIsRate);
    SoundStream_Release();
    SoundStream_UseTestBackend(false);
}

void BM_MixerOneSecondStereo16FullSlots(benchmark::State& state) {
    MixOneSecond(state, false);
}
void BM_MixerOneSecondStereo16FullSlotsEnvelope(benchmark::State& state) {
    MixOneSecond(state, true);
}

} // namespace

BENCHMARK(BM_MixerOneSecondStereo16FullSlots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerOneSecondStereo16FullSlotsEnvelope)->Unit(benchmark::kMillisecond);
