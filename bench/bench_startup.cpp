// Start-up speed: from the start of the program's start-up (instance guard, data folder,
// window, drawing layer, logo, settings, sound stream, bitmaps, current sample, view) to its
// first painted view, in this process on Qt's offscreen platform with SDL2's dummy sound
// driver. The logo stays 500 ms by design; the budget is 500 ms plus 150 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "bench/bench_app.h"
#include "gui/shell/app_main.h"
#include "tests/support/test_files.h"

namespace {

void BM_StartToFirstView(benchmark::State& state) {
    BenchApp_Ensure();
    testfiles::TempDir program;
    AppStartOptions options;
    options.executable_folder = program.path();
    options.run_loop = false;
    for (auto _ : state) {
        if (App_Run(options) != 0) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.PauseTiming();
        App_Shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstView)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
