// Rendering through libmurmelnoise against the builder itself, on the builder's ten-second
// design (bench/heavy_design.h): the library's 16-bit render at 44100 Hz is Build plus the
// copy of the design and of the bytes; a float render at 48000 Hz is compared with one at
// 44100 Hz (frames 48000 / 44100 more).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/heavy_design.h"
#include "engine/design/design_json.h"
#include "murmelnoise/murmelnoise.h"

namespace {

mn_design* HeavyMnDesign(bool hold) {
    std::string text;
    DesignJson_Write(HeavyDesign(hold), &text);
    return mn_design_from_json(text.c_str(), nullptr, 0);
}

void BM_BuilderHeavy10s(benchmark::State& state) {
    NoiseDesign design = HeavyDesign(state.range(0) != 0);
    std::vector<uint8_t> out;
    NoiseBuilder_Build(&out, &design, 2, 44100, 16);
    for (auto _ : state) {
        NoiseBuilder_Build(&out, &design, 2, 44100, 16);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BuilderHeavy10s)
    ->ArgName("hold")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: rate, bits, hold, workers (0: the calling thread alone, the library's default;
// 1: the builder's worker thread as well, as Build uses it).
void BM_LibraryHeavy10s(benchmark::State& state) {
    mn_design* design = HeavyMnDesign(state.range(2) != 0);
    mn_design_set_workers(design, static_cast<int>(state.range(3)));
    const mn_format format{2, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    std::vector<uint8_t> out(mn_render_size(design, format));
    for (auto _ : state) {
        mn_render(design, format, out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames"] = static_cast<double>(mn_render_frames(design, format.rate));
    mn_design_free(design);
}
BENCHMARK(BM_LibraryHeavy10s)
    ->ArgNames({"rate", "bits", "hold", "workers"})
    ->Args({44100, 16, 0, 0})
    ->Args({44100, 16, 0, 1})
    ->Args({44100, 16, 1, 0})
    ->Args({44100, 16, 1, 1})
    ->Args({44100, 32, 0, 1})
    ->Args({48000, 32, 0, 1})
    ->Args({44100, 32, 1, 1})
    ->Args({48000, 32, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
