// Whole processes, timed by the wall clock as a user sees them (start-up, loading, the WAV
// write and its sync included), each run started with posix_spawn:
//   - `murmelnoise-cli build` of the ten-second four-unit design against murmel_plain_build,
//     the plain -O2 transcription of the same build (the tool must be 3x faster);
//   - the first build in a fresh process against the warm ones after it (murmel_first_build:
//     the first must be within 2 ms of a warm one), on two cores and on one.
// scripts/time-cli.sh gives the same side-by-side figures from the shell.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

extern char** environ;

namespace {

const std::string kBin = MURMEL_BENCH_BIN_DIR;

// Runs the program to its end with its standard output in `output` (when given); returns the
// wall time in seconds, or -1 when it could not be started or failed.
double RunProcess(const std::vector<std::string>& args, std::string* output) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int pipe_ends[2] = {-1, -1};
    if (pipe(pipe_ends) != 0) return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; spawned == 0 && (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    close(pipe_ends[0]);
    if (spawned != 0) return -1.0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1.0;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    if (output != nullptr) *output = text;
    return std::chrono::duration<double>(end - start).count();
}

// The design file of the figures, written once by murmel_first_build --write.
const std::string& HeavyDesignFile() {
    static testfiles::TempDir dir;
    static const std::string path = dir.File("heavy.qvnoise");
    static const bool written =
        RunProcess({kBin + "/murmel_first_build", "--write", path}, nullptr) >= 0;
    static const std::string none;
    return written ? path : none;
}

void TimeBuildProcess(benchmark::State& state, const std::string& program,
                      const std::vector<std::string>& before_paths) {
    const std::string& design = HeavyDesignFile();
    if (design.empty()) {
        state.SkipWithError("the design file could not be written");
        return;
    }
    testfiles::TempDir out;
    std::vector<std::string> args = {kBin + "/" + program};
    args.insert(args.end(), before_paths.begin(), before_paths.end());
    args.push_back(design);
    args.push_back(out.File("out.wav"));
    for (auto _ : state) {
        const double seconds = RunProcess(args, nullptr);
        if (seconds < 0) {
            state.SkipWithError((program + " failed").c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_ProcessCliBuild(benchmark::State& state) {
    TimeBuildProcess(state, "murmelnoise-cli", {"build"});
}
BENCHMARK(BM_ProcessCliBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void BM_ProcessPlainBuild(benchmark::State& state) {
    TimeBuildProcess(state, "murmel_plain_build", {});
}
BENCHMARK(BM_ProcessPlainBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// Iteration time: the first build; counters: the first and the warm build and their
// difference, averaged over the processes. Argument: whether the second core may help.
void BM_ProcessFirstBuild(benchmark::State& state) {
    std::vector<std::string> args = {kBin + "/murmel_first_build"};
    if (state.range(0) == 0) args.push_back("--one-core");
    double first_sum = 0.0, warm_sum = 0.0;
    for (auto _ : state) {
        std::string output;
        double first_us = 0.0, warm_us = 0.0;
        if (RunProcess(args, &output) < 0 ||
            std::sscanf(output.c_str(), "first_us=%lf warm_us=%lf", &first_us, &warm_us) != 2) {
            state.SkipWithError("murmel_first_build failed");
            break;
        }
        first_sum += first_us / 1000.0;
        warm_sum += warm_us / 1000.0;
        state.SetIterationTime(first_us / 1e6);
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0) {
        state.counters["first_ms"] = first_sum / runs;
        state.counters["warm_ms"] = warm_sum / runs;
        state.counters["first_minus_warm_ms"] = (first_sum - warm_sum) / runs;
    }
}
BENCHMARK(BM_ProcessFirstBuild)
    ->ArgName("two_cores")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

} // namespace
