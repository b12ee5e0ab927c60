// Opening a file that comes from outside the program's own dialogs: dropped on the main
// window, named on the command line, or handed over by a second start. A ".wav" (or ".flac",
// ".ogg", ".oga") becomes the current sample as "Load *.wav" makes it; a ".qvnoise" opens the
// Design Noise dialog when it is not open and loads the design there as its Load does; anything
// else is ignored.
//
// Interface thread.
#pragma once

class MainWindow;

enum class OpenFileKind {
    Other,  // ignored
    Wav,    // ".wav", ".flac", ".ogg" or ".oga" in any letter case
    Design, // ".qvnoise" in any letter case
};

// The kind of a file by its name's extension.
OpenFileKind OpenFile_KindOf(const char* path);
// Opens `path` now in `window`; false when it is ignored (not a kind the program opens, or a
// path of 260 bytes or more). A load that fails reports it as the load command does.
bool OpenFile_Open(MainWindow* window, const char* path);
// Asks for `path` to be opened from the event loop, once the start-up is complete and no modal
// dialog runs, in the main window of that moment. Requests wait in order (at most 16).
void OpenFile_Request(const char* path);
// Start-up complete (true): waiting requests are opened from the event loop. False (shut-down)
// drops the waiting requests.
void OpenFile_SetReady(bool ready);
