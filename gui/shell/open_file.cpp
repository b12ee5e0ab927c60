// Files from drops, the command line and second starts, opened as the load commands do.
#include "gui/shell/open_file.h"

#include <QApplication>
#include <QTimer>
#include <cstring>
#include <deque>
#include <string>
#include <strings.h>

#include "engine/shell/app_config.h"
#include "gui/design/dialogs/design_dialog.h"
#include "gui/shell/main_window.h"

namespace {

constexpr size_t kMaxWaiting = 16;
constexpr int kModalRetryMilliseconds = 100;

std::deque<std::string> g_waiting;
bool g_ready = false;
bool g_opening = false;        // an open runs (it may show a message with its own loop)
bool g_open_scheduled = false; // a call of OpenWaiting is queued

void OpenWaiting();

void ScheduleOpen(int delay_ms) {
    if (g_open_scheduled) return;
    g_open_scheduled = true;
    QTimer::singleShot(delay_ms, qApp, []() {
        g_open_scheduled = false;
        OpenWaiting();
    });
}

// Opens the waiting files in order. While a modal dialog runs (a chooser, a message, Config)
// the main window takes no input, as with a drop, so the files wait until it ends.
void OpenWaiting() {
    if (!g_ready || g_opening) return;
    while (!g_waiting.empty()) {
        if (QApplication::activeModalWidget() != nullptr) {
            ScheduleOpen(kModalRetryMilliseconds);
            return;
        }
        MainWindow* window = MainWindow_Instance();
        if (window == nullptr) {
            g_waiting.clear();
            return;
        }
        const std::string path = g_waiting.front();
        g_waiting.pop_front();
        g_opening = true;
        OpenFile_Open(window, path.c_str());
        g_opening = false;
    }
}

bool EndsWithNoCase(const char* text, const char* suffix) {
    const size_t length = std::strlen(text);
    const size_t suffix_length = std::strlen(suffix);
    return length > suffix_length && strcasecmp(text + length - suffix_length, suffix) == 0;
}

} // namespace

OpenFileKind OpenFile_KindOf(const char* path) {
    if (path == nullptr) return OpenFileKind::Other;
    // Only the file-name part counts: "/music/x.wav/" or a bare ".wav" name no file of the kind.
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    if (EndsWithNoCase(name, ".wav") || EndsWithNoCase(name, ".flac") ||
        EndsWithNoCase(name, ".ogg") || EndsWithNoCase(name, ".oga"))
        return OpenFileKind::Wav;
    if (EndsWithNoCase(name, ".qvnoise")) return OpenFileKind::Design;
    return OpenFileKind::Other;
}

bool OpenFile_Open(MainWindow* window, const char* path) {
    if (window == nullptr || path == nullptr || std::strlen(path) >= static_cast<size_t>(kPathMax))
        return false;
    switch (OpenFile_KindOf(path)) {
    case OpenFileKind::Wav:
        window->LoadWavFile(path);
        return true;
    case OpenFileKind::Design:
        if (DesignDialog* editor = window->OpenDesignEditor()) editor->LoadFile(path);
        return true;
    case OpenFileKind::Other:
        break;
    }
    return false;
}

void OpenFile_Request(const char* path) {
    if (path == nullptr || g_waiting.size() >= kMaxWaiting) return;
    g_waiting.emplace_back(path);
    ScheduleOpen(0);
}

void OpenFile_SetReady(bool ready) {
    g_ready = ready;
    if (!ready) {
        g_waiting.clear();
        return;
    }
    if (!g_waiting.empty()) ScheduleOpen(0);
}
