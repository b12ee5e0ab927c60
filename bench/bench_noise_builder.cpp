// Build speed: the editor's Build must feel instant.
#include <benchmark/benchmark.h>

#include "bench/heavy_design.h"
#include "engine/design/noise_builder.h"
#include "tests/support/reference_noise_builder.h"

namespace {

NoiseDesign DefaultDesign() {
    NoiseDesign design;
    NoiseDesign_Allocate(&design, 4, 3);
    NoiseDesign_SetDefaults(&design);
    return design;
}

// The ten-second design warm (tables and worker ready, the buffer kept, as in the editor).
// Arguments: whether a second core may help, whether the envelopes hold to the end.
void BM_BuildHeavy10s(benchmark::State& state) {
    const bool two_cores = state.range(0) != 0;
    NoiseDesign design = HeavyDesign(state.range(1) != 0);
    std::vector<uint8_t> out;
    NoiseBuilder_Build(&out, &design, 2, 44100, 16, two_cores);
    for (auto _ : state) {
        NoiseBuilder_Build(&out, &design, 2, 44100, 16, two_cores);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BuildHeavy10s)
    ->ArgNames({"two_cores", "hold"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same design with every effect stage on (units on their own clocks: one core).
void BM_BuildHeavy10sEffects(benchmark::State& state) {
    const bool two_cores = state.range(0) != 0;
    NoiseDesign design = HeavyEffectsDesign(state.range(1) != 0);
    std::vector<uint8_t> out;
    NoiseBuilder_Build(&out, &design, 2, 44100, 16, two_cores);
    for (auto _ : state) {
        NoiseBuilder_Build(&out, &design, 2, 44100, 16, two_cores);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BuildHeavy10sEffects)
    ->ArgNames({"two_cores", "hold"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
