// The sound match: evaluations per second and the quality of the search.
//
// Speed (the goal is 1000 evaluations per second per core for a one-second target):
//   BM_MatchRender     a one-second four-unit design as the search renders it
//   BM_MatchAnalyse    its spectra and loudness
//   BM_MatchEvaluate   the whole search on one thread, per evaluation (decode, render,
//                      analyse, compare), items_per_second = evaluations per second per core
//
// Quality (BM_MatchQuality/<case>): the match's distance against the best of as many designs
// drawn by the editor's Randomize, at the same budget, on renders of random designs and presets
// and on sounds the program did not make (espeak-ng saying "ah", sox plucks, noise bursts and
// sweeps, made here when the tools are installed, and CPython's test pluck when python3 has its
// test package). The budget is 20 s on 2 cores at 2900 evaluations per second per core.
// Counters: match_db, random_db and ratio (match / random; the goal on renders of designs is
// at most 0.25).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/design/design_file.h"
#include "engine/design/design_presets.h"
#include "engine/design/design_random.h"
#include "engine/design/noise_builder.h"
#include "engine/match/match_distance.h"
#include "engine/match/match_search.h"
#include "engine/match/match_space.h"
#include "engine/match/match_target.h"

namespace {

// A one-second design of four sounding units (the decoder's shape, every oscillator busy).
void OneSecondDesign(NoiseDesign* design) {
    NoiseDesign_Allocate(design, kMatchUnits, kNoiseEditorPointCount);
    std::vector<double> x(kMatchParamCount, 0.6);
    x[0] = 0.5;  // length: the target's
    x[1] = 0.99; // four units
    MatchSpace_Decode(x.data(), 44100, 44100, design);
}

MatchTarget TargetOf(const NoiseDesign& design) {
    MatchTarget target;
    MatchTarget_FromDesign(design, &target);
    return target;
}

void BM_MatchRender(benchmark::State& state) {
    NoiseDesign design;
    OneSecondDesign(&design);
    std::vector<float> out(kMatchRate + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Match_Render(design, out.data()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchRender);

void BM_MatchAnalyse(benchmark::State& state) {
    NoiseDesign design;
    OneSecondDesign(&design);
    const MatchTarget target = TargetOf(design);
    MatchAnalyser* analyser = MatchAnalyser_Create(kMatchRate);
    MatchFeatures features;
    MatchFeatures_Reserve(&features, kMatchRate);
    for (auto _ : state)
        MatchAnalyser_Analyse(analyser, target.samples.data(),
                              static_cast<int32_t>(target.samples.size()), &features);
    state.SetItemsProcessed(state.iterations());
    MatchAnalyser_Destroy(analyser);
}
BENCHMARK(BM_MatchAnalyse);

void BM_MatchEvaluate(benchmark::State& state) {
    NoiseDesign design;
    OneSecondDesign(&design);
    const MatchTarget target = TargetOf(design);
    int64_t evaluations = 0;
    for (auto _ : state) {
        MatchOptions options;
        options.evaluations = 2000;
        options.threads = 1;
        MatchResult result;
        std::string error;
        Match_Run(target, options, nullptr, nullptr, nullptr, &result, &error);
        evaluations += result.evaluations;
    }
    state.SetItemsProcessed(evaluations);
}
BENCHMARK(BM_MatchEvaluate)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------------------------
// Quality

constexpr int64_t kQualityBudget = 116000;

// Best distance of `count` designs drawn by Randomize.
double BestOfRandom(const MatchTarget& target, int64_t count, uint64_t seed) {
    DesignRandom random;
    DesignRandom_Seed(&random, seed);
    const int32_t capacity = kMatchRate * 21;
    MatchAnalyser* analyser = MatchAnalyser_Create(capacity);
    MatchFeatures target_features, features;
    MatchFeatures_Reserve(&target_features, capacity);
    MatchFeatures_Reserve(&features, capacity);
    MatchAnalyser_Analyse(analyser, target.samples.data(),
                          static_cast<int32_t>(target.samples.size()), &target_features);
    std::vector<float> render(static_cast<size_t>(capacity));
    double best = 1e300;
    for (int64_t i = 0; i < count; ++i) {
        NoiseDesign design;
        DesignRandom_Randomize(&random, &design);
        const int32_t n = Match_Render(design, render.data());
        MatchAnalyser_Analyse(analyser, render.data(), n, &features);
        best = std::min(best, MatchFeatures_Distance(target_features, features));
    }
    MatchAnalyser_Destroy(analyser);
    return best;
}

void RunQuality(benchmark::State& state, const MatchTarget& target) {
    for (auto _ : state) {
        MatchOptions options;
        options.evaluations = kQualityBudget;
        options.seed = 7;
        MatchResult result;
        std::string error;
        if (!Match_Run(target, options, nullptr, nullptr, nullptr, &result, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double random = BestOfRandom(target, kQualityBudget, 7);
        state.counters["match_db"] = result.distance;
        state.counters["random_db"] = random;
        state.counters["ratio"] = random > 0.0 ? result.distance / random : 0.0;
    }
}

void BM_MatchQualityRandomDesign(benchmark::State& state) {
    DesignRandom random;
    DesignRandom_Seed(&random, static_cast<uint64_t>(state.range(0)));
    NoiseDesign design;
    DesignRandom_Randomize(&random, &design);
    RunQuality(state, TargetOf(design));
}
// Seeds 1 and 3: one and four plain units; 6: a flanger; 8: a filter, a pitch jump and a
// flanger; 12: a crushed unit and a pitch jump.
BENCHMARK(BM_MatchQualityRandomDesign)
    ->Arg(1)
    ->Arg(3)
    ->Arg(6)
    ->Arg(8)
    ->Arg(12)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_MatchQualityPreset(benchmark::State& state) {
    NoiseDesign design;
    const DesignPreset& preset = kDesignPresets[state.range(0)];
    const std::string path =
        std::string(MURMEL_BENCH_SOURCE_DIR "/resources/presets/") + preset.file_name;
    FileError error;
    if (!DesignFile_Read(path.c_str(), &design, &error)) {
        state.SkipWithError((path + ": " + FileError_Text(error)).c_str());
        return;
    }
    state.SetLabel(preset.name);
    NoiseDesign_Clamp(&design);
    RunQuality(state, TargetOf(design));
}
// Hit (noise and a bent tone) and Laser (a falling square wave).
BENCHMARK(BM_MatchQualityPreset)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

// Sounds made by other programs, in a temporary folder; skipped when the tool is missing. sox
// writes 16-bit samples (its default of 32 is not a WAV the match reads).
const char* const kOutsideSounds[][2] = {
    {"ah", "espeak-ng -w {} ah"},
    {"pluck", "sox -n -r 44100 -b 16 -c 1 {} synth 0.8 pluck A3"},
    {"noise_burst", "sox -n -r 44100 -b 16 -c 1 {} synth 0.3 whitenoise fade 0 0.3 0.25"},
    {"sweep", "sox -n -r 44100 -b 16 -c 1 {} synth 1 sine 200-4000 vol 0.5"},
    {"cpython_pluck", "cp \"$(python3 -c 'import os, test; print(os.path.dirname(test.__file__))')"
                      "/audiodata/pluck-pcm16.wav\" {}"},
};

void BM_MatchQualityOutside(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    std::string command = kOutsideSounds[index][1];
    const std::string path =
        std::string("/tmp/murmel_bench_match_") + kOutsideSounds[index][0] + ".wav";
    command.replace(command.find("{}"), 2, path);
    command += " 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError((std::string(kOutsideSounds[index][0]) + ": tool missing").c_str());
        return;
    }
    MatchTarget target;
    FileError error;
    if (!MatchTarget_Read(path.c_str(), &target, &error)) {
        state.SkipWithError(FileError_Text(error).c_str());
        return;
    }
    state.SetLabel(kOutsideSounds[index][0]);
    RunQuality(state, target);
    std::remove(path.c_str());
}
BENCHMARK(BM_MatchQualityOutside)->DenseRange(0, 4)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
