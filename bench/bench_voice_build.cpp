// Voice build speed per unit kind, in the default stream format (44100 Hz stereo 16-bit):
// what a chooser preview or a current-sample rebuild costs before the sound can start.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/design/noise_builder.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/voice.h"
#include "engine/sources/voice_build.h"

namespace {

Voice OneUnitVoice() {
    Voice voice;
    Voice_AllocateUnits(&voice, 1);
    voice.key = kVoiceDefaultKey;
    voice.tuning = 1.0f;
    VoiceUnit& unit = voice.units[0];
    unit.basic_key = kVoiceDefaultKey;
    unit.volume = 128;
    unit.pan = 64;
    unit.tuning = 1.0f;
    return voice;
}

void BuildLoop(benchmark::State& state, Voice* voice) {
    for (auto _ : state) {
        bool ok = Voice_BuildTones(voice, 2, 44100, 16);
        if (!ok) state.SkipWithError("build failed");
        benchmark::DoNotOptimize(voice->tones[0].samples.data());
    }
    Voice_ReleaseTones(voice->tones.data(), voice->unit_count);
}

void BM_VoiceBuildCoordinate(benchmark::State& state) {
    Voice voice = OneUnitVoice();
    VoiceUnit& unit = voice.units[0];
    unit.kind = VOICE_KIND_COORDINATE;
    unit.wave_resolution = 256;
    unit.wave_points = {{0, 0}, {32, 100}, {64, 127}, {128, 20}, {192, -128}, {240, -40}};
    unit.wave_point_count = static_cast<int32_t>(unit.wave_points.size());
    BuildLoop(state, &voice);
}
BENCHMARK(BM_VoiceBuildCoordinate);

// Sixteen harmonics, as rich as the builder's saw2 table.
void BM_VoiceBuildOvertone16(benchmark::State& state) {
    Voice voice = OneUnitVoice();
    VoiceUnit& unit = voice.units[0];
    unit.kind = VOICE_KIND_OVERTONE;
    for (int32_t n = 1; n <= 16; ++n)
        unit.wave_points.push_back({n, 128});
    unit.wave_point_count = 16;
    BuildLoop(state, &voice);
}
BENCHMARK(BM_VoiceBuildOvertone16);

// The editor's default design: one second of a 440 Hz sine.
void BM_VoiceBuildNoiseDefault(benchmark::State& state) {
    Voice voice = OneUnitVoice();
    VoiceUnit_InitializeNoise(&voice.units[0]);
    NoiseDesign& design = voice.units[0].noise_design;
    NoiseDesign_Allocate(&design, kNoiseEditorUnitCount, kNoiseEditorPointCount);
    NoiseDesign_SetDefaults(&design);
    BuildLoop(state, &voice);
}
BENCHMARK(BM_VoiceBuildNoiseDefault)->Unit(benchmark::kMillisecond);

// One second of 22050 Hz mono 8-bit PCM converted for the stream.
void BM_VoiceBuildPcm1s(benchmark::State& state) {
    Voice voice = OneUnitVoice();
    VoiceUnit_InitializePcm(&voice.units[0]);
    PcmBuffer& pcm = voice.units[0].pcm;
    PcmBuffer_CreateSilent(&pcm, 1, 22050, 8, 22050);
    for (size_t i = 0; i < pcm.data.size(); ++i)
        pcm.data[i] = static_cast<uint8_t>(i * 13);
    BuildLoop(state, &voice);
}
BENCHMARK(BM_VoiceBuildPcm1s)->Unit(benchmark::kMillisecond);

} // namespace
