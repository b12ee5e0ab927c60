// Build speed: the editor's Build must feel instant.
#include <benchmark/benchmark.h>

#include "../tests/support/reference_noise_builder.h"
#include "design/noise_builder.h"

namespace {

// Ten seconds, four enabled units, every oscillator active.
NoiseDesign HeavyDesign() {
    NoiseDesign design;
    NoiseDesign_Allocate(&design, 4, 3);
    design.sample_count = 441000;
    const int32_t main_types[] = {NOISE_WAVE_SAW2, NOISE_WAVE_RANDOM, NOISE_WAVE_RECT2,
                                  NOISE_WAVE_SINE};
    for (int32_t i = 0; i < 4; ++i) {
        NoiseUnit& unit = design.units[i];
        unit.enabled = 1;
        unit.points[0] = {50, 100};
        unit.points[1] = {4000, 60};
        unit.points[2] = {5000, 0};
        unit.pan = -60 + 40 * i;
        unit.main_osc = {main_types[i], 220.0f + 110.0f * i, 80.0f, 10.0f * i, i & 1};
        unit.freq_osc = {i == 1 ? NOISE_WAVE_RANDOM : NOISE_WAVE_SINE, 5.0f + i, 20.0f, 0.0f, 0};
        unit.volume_osc = {NOISE_WAVE_SAW, 3.0f + i, 60.0f, 25.0f, 0};
    }
    return design;
}

NoiseDesign DefaultDesign() {
    NoiseDesign design;
    NoiseDesign_Allocate(&design, 4, 3);
    NoiseDesign_SetDefaults(&design);
    return design;
}

void BM_BuildHeavy10s(benchmark::State& state) {
    NoiseDesign design = HeavyDesign();
    std::vector<uint8_t> out;
    NoiseBuilder_Build(&out, &design, 2, 44100, 16); // tables built once, as in the program
    for (auto _ : state) {
        NoiseBuilder_Build(&out, &design, 2, 44100, 16);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BuildHeavy10s)->Unit(benchmark::kMillisecond);

void BM_BuildHeavy10sReference(benchmark::State& state) {
    NoiseDesign design = HeavyDesign();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        ReferenceNoiseBuild(&out, &design, 2, 44100, 16);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BuildHeavy10sReference)->Unit(benchmark::kMillisecond);

void BM_BuildDefault(benchmark::State& state) {
    NoiseDesign design = DefaultDesign();
    std::vector<uint8_t> out;
    NoiseBuilder_Build(&out, &design, 2, 44100, 16);
    for (auto _ : state) {
        NoiseBuilder_Build(&out, &design, 2, 44100, 16);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BuildDefault)->Unit(benchmark::kMillisecond);

} // namespace
