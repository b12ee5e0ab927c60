// murmel_first_build: the first build in a fresh process against the warm ones that follow.
//
//   murmel_first_build [--hold]            prints "first_us=F warm_us=W": the first build of
//                                          the ten-second design in this process, then the
//                                          median of 15 builds into the same buffer
//   murmel_first_build --write PATH [--hold]   saves that design as a .qvnoise file
//
// Run by bench_first_build.cpp as a child process (a fresh process each time) and by
// scripts/time-cli.sh to make the design it times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/heavy_design.h"
#include "design/noise_file.h"

namespace {

double BuildMicroseconds(std::vector<uint8_t>* out, bool hold) {
    NoiseDesign design = HeavyDesign(hold);
    const auto start = std::chrono::steady_clock::now();
    const bool built = NoiseBuilder_Build(out, &design, 2, 44100, 16);
    const auto end = std::chrono::steady_clock::now();
    if (!built) return -1.0;
    return std::chrono::duration<double, std::micro>(end - start).count();
}

} // namespace

int main(int argc, char** argv) {
    bool hold = false;
    const char* write_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hold") == 0) {
            hold = true;
        } else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
            write_path = argv[++i];
        } else {
            std::fprintf(stderr, "usage: murmel_first_build [--write PATH] [--hold]\n");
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
    const double first = BuildMicroseconds(&out, hold);
    std::vector<double> warm;
    for (int i = 0; i < 15; ++i)
        warm.push_back(BuildMicroseconds(&out, hold));
    std::sort(warm.begin(), warm.end());
    if (first < 0 || warm.front() < 0) return 1;
    std::printf("first_us=%.0f warm_us=%.0f\n", first, warm[warm.size() / 2]);
    return 0;
}
