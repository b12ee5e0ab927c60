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
void BuildWarm(benchmark::State& state, NoiseDesign design) {
    const bool two_cores = state.range(0) != 0;
    std::vector<uint8_t> out;
    NoiseBuilder_Build(&out, &design, 2, 44100, 16, two_cores);
    for (auto _ : state) {
        NoiseBuilder_Build(&out, &design, 2, 44100, 16, two_cores);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_BuildHeavy10s(benchmark::State& state) {
    BuildWarm(state, HeavyDesign(state.range(1) != 0));
}
// Arguments: whether a second core may help, whether the envelopes hold to the end.
void HeavyArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"two_cores", "hold"})->Args({1, 0})->Args({1, 1})->Args({0, 0});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_BuildHeavy10s)->Apply(HeavyArguments);

// The same design with every effect stage on (units on their own clocks; with the second core
// each unit's signal and chain run as tasks on both cores). Compare with BM_BuildHeavy10s at the
// same arguments.
void BM_BuildHeavy10sEffects(benchmark::State& state) {
    BuildWarm(state, HeavyEffectsDesign(state.range(1) != 0));
}
BENCHMARK(BM_BuildHeavy10sEffects)->Apply(HeavyArguments);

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
