// murmel_instrument_bench: the plug-in's live synthesis. Each run plays 1 or 16 voices of the
// four-unit benchmark design (bench/heavy_design.h, the variant that holds its level, so all
// four units sound throughout) at 48000 Hz for 10 s of host time in 64-frame blocks, as a
// host's audio callback would, and reports the CPU time as a share of those 10 s
// ("share_of_realtime": 0.01 is 1 % of one core). The notes are spread over two octaves.
// The same runs with every effect stage on (filter, drive, crush, pitch jumps, repeat, flanger).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "bench/heavy_design.h"
#include "plugin/engine/instrument.h"

namespace {

constexpr int32_t kRate = 48000;
constexpr uint32_t kBlock = 64;
constexpr int64_t kHostFrames = 10LL * kRate;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Second argument 1: the design with every effect stage on (HeavyEffectsDesign).
void BM_InstrumentVoices(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    auto instrument = std::make_unique<Instrument>();
    instrument->SetRate(kRate);
    instrument->Publish(state.range(1) != 0 ? HeavyEffectsDesign(true) : HeavyDesign(true));
    std::vector<float> left(kBlock), right(kBlock);
    double cpu = 0.0;
    for (auto _ : state) {
        instrument->Reset();
        std::vector<InstrumentEvent> notes;
        for (int v = 0; v < voices; ++v)
            notes.push_back(
                {static_cast<uint32_t>(v), {0x90, static_cast<uint8_t>(57 + v * 24 / 16), 100}});
        const double start = ThreadSeconds();
        instrument->Run(left.data(), right.data(), kBlock, notes.data(),
                        static_cast<uint32_t>(notes.size()));
        for (int64_t at = kBlock; at < kHostFrames; at += kBlock)
            instrument->Run(left.data(), right.data(), kBlock, nullptr, 0);
        cpu += ThreadSeconds() - start;
        benchmark::DoNotOptimize(left.data());
        if (instrument->SoundingVoices() != voices) state.SkipWithError("a voice ended early");
    }
    state.counters["share_of_realtime"] =
        benchmark::Counter(cpu / (10.0 * static_cast<double>(state.iterations())));
}
BENCHMARK(BM_InstrumentVoices)
    ->ArgNames({"voices", "effects"})
    ->Args({1, 0})
    ->Args({16, 0})
    ->Args({1, 1})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
