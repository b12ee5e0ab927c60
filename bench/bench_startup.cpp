// Start-up speed: from the start of the program's start-up (instance guard, data folder,
// window, drawing layer, logo, settings, sound stream, bitmaps, current sample, view) to its
// first painted view, in this process on Qt's offscreen platform with SDL2's dummy sound
// driver. The logo stays 500 ms by design; the budget is 500 ms plus 150 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "shell/app_main.h"
#include "support/test_files.h"

namespace {

QApplication* Application() {
    static int argc = 1;
    static char name[] = "murmel_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = nullptr;
    if (app == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("SDL_AUDIODRIVER", "dummy");
        app = new QApplication(argc, argv);
    }
    return app;
}

void BM_StartToFirstView(benchmark::State& state) {
    Application();
    testfiles::TempDir runtime;
    testfiles::TempDir program;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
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
