// The one QApplication of the benchmark program (offscreen platform, SDL2's silent dummy
// driver unless SDL_AUDIODRIVER names another, e.g. pulseaudio with PULSE_SERVER set) and one
// runtime folder for the whole run: the instance guard keeps the first runtime folder it sees, so
// every benchmark that starts the program must use the same one.
#pragma once

#include <QApplication>
#include <cstdlib>

#include "tests/support/test_files.h"

inline void BenchApp_Ensure() {
    static int argc = 1;
    static char name[] = "murmel_bench";
    static char* argv[] = {name, nullptr};
    static testfiles::TempDir* runtime = nullptr;
    if (runtime == nullptr) {
        runtime = new testfiles::TempDir; // lives until the process ends
        setenv("XDG_RUNTIME_DIR", runtime->path().c_str(), 1);
    }
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}
