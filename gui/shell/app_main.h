// Start-up, main loop and shut-down of the desktop program.
//
// Interface thread.
#pragma once

#include <cstdint>
#include <string>

struct AppStartOptions {
    std::string executable_folder; // where qvn_temp is made; the program's own folder
    std::string command_line;      // the first argument: a file to open (see App_CommandLineFile)
    bool run_loop = true;          // false: return after start-up (tests), App_Shutdown later
    uint32_t logo_milliseconds = 500; // the least time the logo shows (tests shorten it)
};

// The whole run inside an existing QApplication: 0 after Quit or a hand-over to the running
// instance, 1 after a failure ("initialize sound" and the early failures). After a run with
// its loop the sound device may still be closing on a thread of its own: the caller ends the
// process without static destructors (_exit) once the QApplication is gone.
int App_Run(const AppStartOptions& options);
// Shut-down in order: stream, current sample, drawing layer, instance guard.
void App_Shutdown();
// The command-line path of the start ("" when none); quotes removed, at most 259 bytes.
std::string App_TakeCommandLinePath(const std::string& command_line);
// The file a start is to open: the command-line path made absolute against the working
// folder; "" when there is none or it does not fit in 259 bytes (a cut path would name
// another file).
std::string App_CommandLineFile(const std::string& command_line);
// SIGINT and SIGTERM close the main window as Quit does (installed by App_Run).
void App_InstallSignalHandlers();
