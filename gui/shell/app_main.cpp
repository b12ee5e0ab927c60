// Start-up in its fixed order, the main loop and shut-down.
#include "gui/shell/app_main.h"

#include "gui/draw/bitmap_slots.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "engine/design/noise_builder.h"
#include "engine/output/sound_stream.h"
#include "engine/output/stream_failure.h"
#include "engine/shell/app_config.h"
#include "engine/shell/frame_clock.h"
#include "engine/shell/instance_key.h"
#include "engine/shell/run_marker.h"
#include "engine/shell/sound_settings.h"
#include "engine/shell/ui_text_table.h"
#include "engine/view/current_sample.h"
#include "gui/design/dialogs/design_dialog.h"
#include "gui/draw/draw.h"
#include "gui/shell/config_dialog.h"
#include "gui/shell/instance_guard.h"
#include "gui/shell/logo.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/open_file.h"
#include "gui/shell/settings_window.h"
#include "gui/view/view.h"
#include "murmel_version.h"

namespace {

constexpr int kClientHeight = 272;

MainWindow* g_window = nullptr;
bool g_draw_started = false;
int g_signal_pipe[2] = {-1, -1};
bool g_quit_requested = false; // SIGINT or SIGTERM arrived
bool g_loop_running = false;

void OnSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the event loop reads the byte and closes the window.
    [[maybe_unused]] ssize_t written = write(g_signal_pipe[1], &byte, 1);
}

// "a\r\nb" -> "a b": a message as one line for the terminal.
std::string PlainLines(const std::string& text) {
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            line += ' ';
            ++i;
        } else {
            line += text[i];
        }
    }
    return line;
}

// Ends every modal dialog, the innermost first, as Cancel or the close box would (a message
// box that takes only Ok ends too): a quit request must not wait for a person to answer. Each
// dialog's exec returns once the handler that called this has returned.
void EndModalDialogs() {
    for (int guard = 0; guard < 64; ++guard) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        dialog->done(QDialog::Rejected);
    }
}

// The stream's only message, as the program's own message box.
void ShowFatal(const char* text, const char* caption) {
    SystemMessage(g_window, text, caption);
}

// How long the logo has been on screen: from when the window was first seen exposed. A window
// that is not exposed within a few seconds (another desktop, a stalled window manager) does
// not hold start-up longer.
class LogoClock {
  public:
    // `shown`: the least time on screen (tests shorten it; 0 does not wait at all).
    LogoClock(uint32_t start, uint32_t shown) : start_(start), shown_(shown) {}
    void Look(const QWidget* window) {
        if (exposed_) return;
        const QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
        if (handle == nullptr || !handle->isExposed()) return;
        exposed_ = true;
        exposed_at_ = Tick_Milliseconds();
    }
    bool Done() const {
        if (shown_ == 0) return true;
        const uint32_t now = Tick_Milliseconds();
        if (exposed_) return now - exposed_at_ >= shown_;
        return now - start_ >= kExposeWaitLimit;
    }

  private:
    static constexpr uint32_t kExposeWaitLimit = 3000;
    uint32_t start_;
    uint32_t shown_;
    uint32_t exposed_at_ = 0;
    bool exposed_ = false;
};

} // namespace

// The bitmaps and icons are compiled into the GUI library; register them before the first use.
static void InitResources() {
    Q_INIT_RESOURCE(resources);
}

// The path of a command line: after a leading double quote, up to the next one or the end;
// otherwise the whole text.
static std::string WholeCommandLinePath(const std::string& command_line) {
    if (command_line.empty() || command_line[0] != '"') return command_line;
    const size_t end = command_line.find('"', 1);
    return command_line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

std::string App_TakeCommandLinePath(const std::string& command_line) {
    std::string path = WholeCommandLinePath(command_line);
    if (path.size() > static_cast<size_t>(kPathMax - 1)) path.resize(kPathMax - 1);
    return path;
}

std::string App_CommandLineFile(const std::string& command_line) {
    std::string path = WholeCommandLinePath(command_line);
    if (path.empty()) return "";
    // The running program may have another working folder than this start.
    if (path[0] != '/') {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::current_path(error);
        if (error) return "";
        path = (folder / path).string();
    }
    // "./" parts and doubled separators go; ".." stays, since a link before it decides where
    // it leads.
    std::string clean;
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (!part.empty() && part != ".") {
            clean.push_back('/');
            clean.append(part);
        }
        start = end + 1;
    }
    if (clean.empty()) clean.push_back('/');
    return clean.size() < static_cast<size_t>(kPathMax) ? clean : "";
}

void App_InstallSignalHandlers() {
    if (g_signal_pipe[0] >= 0) return;
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, []() {
        char bytes[16];
        while (read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        // The same road as Quit: open modal dialogs end as by Cancel, the placement is saved,
        // the loop ends, shut-down follows. During start-up the request waits until the
        // window is complete (or the start-up's message has ended).
        g_quit_requested = true;
        EndModalDialogs();
        if (g_loop_running && g_window != nullptr) g_window->close();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Shut-down in order; `wait_for_device`: the sound device has closed when it returns.
static void Shutdown(bool wait_for_device);

namespace {

// The start-up's outcome when a step ends it: the process's exit code.
constexpr int kStartGoesOn = -1;

// Data folder, run marker, language, icon and desktop id.
void SetUpDataAndLanguage(const AppStartOptions& options) {
    SmallFiles_SetFolder(DataFolder_Setup(options.executable_folder.c_str()));
    // A run that ended without its shut-down is told by the editor, which restores its work.
    RunMarker_Begin(SmallFiles_Folder(), static_cast<int32_t>(getpid()));
    UiText_SetJapaneseMode(TriggerExists("japanese.ico"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/0.png")));
    // Wayland desktops find the window's desktop entry, and so its icon and name, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(MURMEL_APP_ID));
}

// The main window, published to later starts, placed from main.rect or centred (shown).
int OpenMainWindow(const AppStartOptions& options, const std::string& lock_name,
                   const std::string& socket_name) {
    const QString base_title = QString::fromUtf8(UiText_Pick("murmel Noise", "ムルメルノイズ"));
    g_window = new MainWindow(base_title, options.executable_folder);
    g_window->setAttribute(Qt::WA_DeleteOnClose, false);
    InstanceGuard_SetOpenHandler(OpenFile_Request);
    if (!InstanceGuard_Publish(lock_name.c_str(), socket_name.c_str(), g_window)) {
        delete g_window;
        g_window = nullptr;
        InstanceGuard_Release();
        return 1;
    }
    if (!LoadWindowRect(g_window, "main.rect", true)) CenterWindow(g_window);
    g_window->UpdateSizeLimits();
    return kStartGoesOn;
}

// Drawing layer: a work surface as wide as the whole desktop and as high as the view.
int StartDrawing(QWidget* view) {
    if (!Draw_Startup(view, nullptr)) {
        SystemMessage(nullptr, "dxdraw", "error");
        App_Shutdown();
        return 1;
    }
    g_draw_started = true;
    QScreen* screen = g_window->screen();
    const int surface_width = screen != nullptr ? screen->virtualSize().width() : 1920;
    if (!Draw_CreateScreen(view, std::max(surface_width, 320), kClientHeight, 1)) {
        SystemMessage(nullptr, "main surface", "error");
        App_Shutdown();
        return 1;
    }
    Draw_SetClientOffset(0, 0);
    Draw_CreateFont(nullptr, 6, 12);
    return kStartGoesOn;
}

// config.bin and the sound output. Saved settings that do not open (another machine's device,
// a damaged or crafted config.bin) would end every start: the defaults, then the other
// device, stand in for this run, and the user is told which. config.bin stays as it is.
int OpenSound() {
    AppConfig config;
    char config_path[kPathMax] = {};
    if (!FormatPath(config_path, "%s/%s", SmallFiles_Folder(), "config.bin") ||
        !AppConfig_Load(config_path, &config))
        AppConfig_SetDefaults(&config);
    SoundStream_SetFatalHandler(ShowFatal);
    const SoundSettingsResult sound = SoundSettings_Open(config, nullptr, g_window, 16, 2);
    if (sound.choice == SOUND_SETTINGS_NONE) {
        const StreamParams params = AppConfig_ToStreamParams(&config, g_window);
        const StreamFailure failure = SoundStream_DescribeFailure(&params);
        ShowMessageDetail(nullptr, "initialize sound", failure.device + ": " + failure.cause,
                          "error");
        App_Shutdown();
        return 1;
    }
    AppConfig_SetCurrent(&sound.used);
    if (sound.choice != SOUND_SETTINGS_CHOSEN) {
        const std::string text = SoundSettings_StartMessage(config_path, config, sound);
        std::fprintf(stderr, "murmelnoise: %s\n", PlainLines(text).c_str());
        ShowMessage(g_window, text.c_str(), "error");
        // SIGINT or SIGTERM while the message showed: the program ends as Quit ends it.
        if (g_quit_requested) {
            g_window->close();
            App_Shutdown();
            return 0;
        }
    }
    return kStartGoesOn;
}

// The bitmaps into their slots, and the current sample.
void LoadBitmapsAndSample() {
    Draw_LoadBitmap("BMP_TENKEY", kSlotTenkey, 0);
    Draw_LoadBitmap("BMP_SCROLL_H", kSlotScrollH, 0);
    Draw_LoadBitmap("BMP_SCROLL_V", kSlotScrollV, 0);
    Draw_LoadBitmap("BMP_SYMBOL", kSlotSymbol, 0);
    CurrentSample_Initialize();
}

// The message loop, until the main window closes; then the shut-down.
void RunLoop() {
    // Closing the main window ends the loop (MainWindow::closeEvent); Qt's own quit on the
    // last window would first close the editor as if the user had closed it.
    QApplication::setQuitOnLastWindowClosed(false);
    if (g_quit_requested) {
        g_window->close();
    } else {
        g_loop_running = true;
        QApplication::exec();
        g_loop_running = false;
    }
    // Quit does not wait for the sound device to drain (SDL2 lets it play two buffer lengths,
    // up to two seconds): it finishes closing on a thread of its own while the program ends.
    Shutdown(false);
}

} // namespace

int App_Run(const AppStartOptions& options) {
    // Single instance: a second start asks the first to come forward, and to open the file
    // it names, and ends.
    // The lock and the socket are keyed by user and display: each display runs its own program.
    const std::string open_path = App_CommandLineFile(options.command_line);
    const std::string lock_name = InstanceKey_NameHere("murmelnoise");
    const std::string socket_name = InstanceKey_NameHere("map_murmelnoise");
    if (!InstanceGuard_Acquire(lock_name.c_str(), socket_name.c_str(), open_path.c_str())) return 0;
    if (options.run_loop) App_InstallSignalHandlers();
    Input_Reset();
    InitResources();
    SetUpDataAndLanguage(options);
    if (int code = OpenMainWindow(options, lock_name, socket_name); code != kStartGoesOn)
        return code;
    QWidget* view = g_window->View();
    if (int code = StartDrawing(view); code != kStartGoesOn) return code;

    // The logo stays at least half a second on screen. The window manager may map the window
    // late, so the half second counts from when the window is exposed. Window-system events
    // (the window being framed, mapped and exposed) are handled while it shows; input is not.
    const uint32_t start = Tick_Milliseconds();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Logo_Draw(view->width(), view->height());
    Draw_Present(view);
    LogoClock logo(start, options.logo_milliseconds);
    logo.Look(g_window);

    if (int code = OpenSound(); code != kStartGoesOn) return code;
    LoadBitmapsAndSample();
    // The file named on the command line is opened as a drop is, after the first paint.
    if (!open_path.empty()) OpenFile_Request(open_path.c_str());

    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        logo.Look(g_window);
        if (logo.Done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The view is set up only now: until then the window's own events (framing, activation)
    // draw nothing over the logo.
    View_Initialize();
    // The first paint: the view replaces the logo.
    View_Update(view, true);
    // The Design Noise dialog was open when the program last ended: it opens again.
    if (TriggerExists("noise_design.trigger")) g_window->OpenDesignEditor();

    // Files from the command line and from later starts are opened from here on.
    OpenFile_SetReady(true);
    if (!options.run_loop) return 0;
    RunLoop();
    return 0;
}

void App_Shutdown() {
    Shutdown(true);
}

static void Shutdown(bool wait_for_device) {
    OpenFile_SetReady(false);
    if (wait_for_device)
        SoundStream_Release();
    else
        SoundStream_ReleaseForRestart();
    CurrentSample_Release();
    if (g_draw_started) {
        Draw_DeleteFont();
        Draw_Shutdown(g_window != nullptr ? g_window->View() : nullptr);
        g_draw_started = false;
    }
    RunMarker_End();
    InstanceGuard_Release();
    delete g_window;
    g_window = nullptr;
}
