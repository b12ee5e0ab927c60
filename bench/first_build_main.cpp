// murmel_first_build: the first build in a fresh process against the warm ones that follow.
//
//   murmel_first_build [--hold] [--one-core]   prints "first_us=F warm_us=W first_cpu_us=FC
//                                          warm_cpu_us=WC first_faults=FF warm_faults=WF": the
//                                          first build of the ten-second design in this
//                                          process, then the median of 15 builds into the same
//                                          buffer; wall time, CPU time of the process (both
//                                          threads) and minor page faults
//   murmel_first_build --write PATH [--hold]   saves that design as a .qvnoise file
//
// Run by bench_process.cpp as a child process (a fresh process each time) and by
// scripts/time-cli.sh to make the design it times.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/heavy_design.h"
#include "engine/design/noise_file.h"

namespace {

struct BuildCost {
    double wall_us = -1.0;
    double cpu_us = 0.0;
    long faults = 0;
};

double ProcessCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

bool g_one_core = false; // --one-core: the builder's worker is not used

BuildCost Build(std::vector<uint8_t>* out, bool hold) {
    NoiseDesign design = HeavyDesign(hold);
    BuildCost cost;
    const long faults = MinorFaults();
    const double cpu = ProcessCpuMicroseconds();
    const auto start = std::chrono::steady_clock::now();
    const bool built = NoiseBuilder_Build(out, &design, 2, 44100, 16, !g_one_core);
    const auto end = std::chrono::steady_clock::now();
    cost.cpu_us = ProcessCpuMicroseconds() - cpu;
    cost.faults = MinorFaults() - faults;
    if (built) cost.wall_us = std::chrono::duration<double, std::micro>(end - start).count();
    return cost;
}

} // namespace

int main(int argc, char** argv) {
    bool hold = false;
    const char* write_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hold") == 0) {
            hold = true;
        } else if (std::strcmp(argv[i], "--one-core") == 0) {
            g_one_core = true;
        } else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
            write_path = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: murmel_first_build [--write PATH] [--hold] [--one-core]\n");
            return 2;
        }
    }
    if (write_path != nullptr) {
        NoiseDesign design = HeavyDesign(hold);
        if (!NoiseFile_Save(write_path, &design)) {
            std::perror(write_path);
            return 1;
        }
        return 0;
    }
    std::vector<uint8_t> out;
    const BuildCost first = Build(&out, hold);
    std::vector<BuildCost> warm;
    for (int i = 0; i < 15; ++i)
        warm.push_back(Build(&out, hold));
    std::sort(warm.begin(), warm.end(),
              [](const BuildCost& a, const BuildCost& b) { return a.wall_us < b.wall_us; });
    if (first.wall_us < 0 || warm.front().wall_us < 0) return 1;
    const BuildCost& median = warm[warm.size() / 2];
    std::printf("first_us=%.0f warm_us=%.0f first_cpu_us=%.0f warm_cpu_us=%.0f first_faults=%ld "
                "warm_faults=%ld\n",
                first.wall_us, median.wall_us, first.cpu_us, median.cpu_us, first.faults,
                median.faults);
    return 0;
}
