// Quit of the desktop program, timed by the wall clock as a user sees it: from the Quit request
// (SIGTERM takes the road of Quit and Ctrl+Q: the window closes, the placement and the working
// copy are written, the sound device is released) until the process has ended. The program runs
// on Qt's offscreen platform with SDL2's dummy sound driver and the editor open, from a copy of
// its own in a fresh folder. It must end within 300 ms on an idle machine; the 1-second sound
// buffer (Config's largest) is the case where waiting for the device to drain took two seconds.
#include <benchmark/benchmark.h>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/shell/app_config.h"
#include "engine/shell/instance_key.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace {

// config.bin with the defaults and `buffer_seconds`.
bool WriteConfig(const std::string& path, float buffer_seconds) {
    AppConfig config;
    AppConfig_SetDefaults(&config);
    config.buffer_seconds = buffer_seconds;
    return AppConfig_Save(path.c_str(), &config);
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void BM_QuitToProcessEnd(benchmark::State& state) {
    testfiles::TempDir dir;
    std::string program = dir.File("murmelnoise");
    const std::string runtime = dir.File("runtime");
    if (std::system(("cp '" MURMEL_BENCH_BIN_DIR "/murmelnoise' '" + program + "' && mkdir -p '" +
                     runtime + "' '" + dir.File("qvn_temp") + "' && chmod 700 '" + runtime + "'")
                        .c_str()) != 0 ||
        !WriteConfig(dir.File("qvn_temp/config.bin"), static_cast<float>(state.range(0)) / 10.0f) ||
        !testfiles::WriteFile(dir.File("qvn_temp/noise_design.trigger"), {})) {
        state.SkipWithError("the program could not be copied");
        return;
    }
    std::vector<std::string> env_text = {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy",
                                         "XDG_RUNTIME_DIR=" + runtime, "HOME=" + dir.path()};
    std::vector<char*> env;
    for (std::string& entry : env_text)
        env.push_back(entry.data());
    env.push_back(nullptr);
    const std::string socket =
        runtime + "/" + InstanceKey_Name("map_murmelnoise", getuid(), nullptr, nullptr);
    for (auto _ : state) {
        char* argv[] = {program.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
            state.SkipWithError("the program did not start");
            break;
        }
        // Published once its window exists; the start-up ends after the half second of the
        // logo, when the editor opens.
        for (int i = 0; i < 400 && !Exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto start = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        int status = 0;
        const bool ended = waitpid(pid, &status, 0) == pid;
        const auto end = std::chrono::steady_clock::now();
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not end normally");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
// Argument: the sound buffer in tenths of a second (0.1 s is the default).
BENCHMARK(BM_QuitToProcessEnd)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace
