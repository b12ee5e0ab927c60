// Main window: window events, the command table, WAV load and save (Save As also writes FLAC
// and Ogg Vorbis), volume control, drops.
#include "gui/shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "engine/shell/app_config.h"
#include "engine/shell/app_version.h"
#include "engine/shell/documents_folder.h"
#include "engine/shell/recent_files.h"
#include "engine/shell/ui_text_table.h"
#include "engine/sources/file_cause.h"
#include "engine/sources/sound_export.h"
#include "engine/sources/sound_save.h"
#include "engine/view/current_sample.h"
#include "gui/design/dialogs/design_dialog.h"
#include "gui/draw/draw.h"
#include "gui/shell/config_dialog.h"
#include "gui/shell/help.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/open_file.h"
#include "gui/shell/settings_window.h"
#include "gui/shell/shortcuts.h"
#include "gui/shell/ui_text.h"
#include "gui/sources/chooser/file_chooser.h"
#include "gui/view/view.h"
#include "gui/view/view_widget.h"
#include "ui_MENU_MAIN.h"

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 272;

MainWindow* g_main_window = nullptr;

bool IsFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The text after the last separator.
const char* FilePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

const char* LoadFailedText() {
    return UiText_Pick("load *.wav", "音源の読み込みに失敗しました");
}

// A failed save names the save, not the load: the first line says what did not happen.
const char* SaveFailedText() {
    return UiText_Pick("save *.wav", "音源の保存に失敗しました");
}

// The file types Save As offers, as filter pairs and the type each pair saves; "All files"
// saves WAV unless the name says otherwise.
const char* const kSaveFilter[] = {"wav {*.wav}",
                                   "*.wav",
                                   "FLAC {*.flac}",
                                   "*.flac",
                                   "Ogg Vorbis {*.ogg}",
                                   "*.ogg",
                                   "All files {*.*}",
                                   "*",
                                   ""};
const SoundFileType kSaveFilterTypes[] = {SoundFileType::kWav, SoundFileType::kFlac,
                                          SoundFileType::kOggVorbis, SoundFileType::kWav};

// An export message of the text table in the current language, with the file and the cause.
std::string ExportMessage(int32_t row, const char* path, const std::string& cause) {
    const char* format = UiText_Pick(kExportTexts[row].english, kExportTexts[row].japanese);
    const int size = std::snprintf(nullptr, 0, format, path, cause.c_str());
    if (size < 0) return format;
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, path, cause.c_str());
    text.resize(static_cast<size_t>(size));
    return text;
}

} // namespace

MainWindow* MainWindow_Instance() {
    return g_main_window;
}

MainWindow::MainWindow(const QString& base_title, const std::string& executable_folder)
    : ui_(new Ui::MainWindowForm), base_title_(base_title), executable_folder_(executable_folder) {
    ui_->setupUi(this);
    setObjectName("Main");
    ApplyMenuText(ui_->MENU_MAIN);

    // The client area is the view: 320 x 272 at start, wider on request, never taller.
    view_ = new ViewWidget(this);
    view_->setObjectName("view");
    view_->setMinimumSize(kClientWidth, kClientHeight);
    view_->setMaximumHeight(kClientHeight);
    view_->setMouseTracking(true);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->installEventFilter(this);
    delete ui_->centralPlaceholder;
    setCentralWidget(view_);
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    for (QAction* action : findChildren<QAction*>()) {
        const QVariant id = action->property("commandId");
        if (!id.isValid()) continue;
        connect(action, &QAction::triggered, this, [this, id]() { RunCommand(id.toInt()); });
    }
    Shortcuts_Bind(this, ShortcutWindow::kMain);
    // File > Recent is filled each time it opens, without the files that are gone.
    connect(ui_->menuRecent, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);
    hold_timer_.setInterval(20);
    connect(&hold_timer_, &QTimer::timeout, this, [this]() {
        if (!Input_LeftHeld() && !Input_RightHeld()) {
            hold_timer_.stop();
            return;
        }
        UpdateView(false);
    });

    g_main_window = this;
    // The title names the current sample's file, and follows it: a Build leaves it "-".
    CurrentSample_SetFileHandler(
        [](void* window) {
            auto* self = static_cast<MainWindow*>(window);
            self->SetTitle(CurrentSample_FilePath());
        },
        this);
    SetTitle(CurrentSample_FilePath());
    setAcceptDrops(true);
    UpdateSizeLimits();
}

MainWindow::~MainWindow() {
    if (g_main_window == this) {
        g_main_window = nullptr;
        CurrentSample_SetFileHandler(nullptr, nullptr);
    }
    delete ui_;
}

std::string MainWindow::CurrentFilePath() const {
    return CurrentSample_FilePath();
}

void MainWindow::SetTitle(const char* path) {
    const QString file = path != nullptr && path[0] != '\0' ? QString::fromUtf8(FilePart(path))
                                                            : QStringLiteral("-");
    setWindowTitle(QStringLiteral("%1 [%2]").arg(base_title_, file));
}

void MainWindow::UpdateSizeLimits() {
    QScreen* screen = this->screen();
    if (screen == nullptr) return;
    // The window, frame included, can be made wider up to the work area's right edge, never
    // taller. The frame is known once the window manager has framed the window; until then
    // the limit is set again at every move and resize.
    const QRect work_area = screen->availableGeometry();
    const int frame_width = frameGeometry().width() - geometry().width();
    const int widest = std::max(kClientWidth, work_area.x() + work_area.width() - frame_width);
    if (maximumWidth() != widest) setMaximumWidth(widest);
    const int height = kClientHeight + menuBar()->sizeHint().height();
    if (minimumSize() != QSize(kClientWidth, height)) setMinimumSize(kClientWidth, height);
    if (maximumHeight() != height) setMaximumHeight(height);
}

void MainWindow::UpdateView(bool force_redraw) {
    View_RequestUpdate(view_, force_redraw);
}

DesignDialog* MainWindow::DesignEditor() const {
    return design_editor_ != nullptr && !design_editor_->IsClosed() ? design_editor_.data()
                                                                    : nullptr;
}

DesignDialog* MainWindow::OpenDesignEditor() {
    if (DesignDialog* open = DesignEditor()) return open;
    // The view draws a new sound on its next update; it is posted, as a repaint request is,
    // and runs once the dialog's command has returned.
    QWidget* view = view_;
    auto* dialog = new DesignDialog(this, [view]() {
        QMetaObject::invokeMethod(
            view, [view]() { View_RequestUpdate(view, true); }, Qt::QueuedConnection);
    });
    design_editor_ = dialog;
    // Save Sound As in the editor is this window's Save As.
    dialog->SetSoundSaver([this]() { RunCommand(CMD_SAVE_AS_WAV); });
    if (!dialog->Create()) dialog->RunCommand(DESIGN_CMD_CLOSE);
    return DesignEditor();
}

void MainWindow::RunCommand(int id) {
    switch (id) {
    case CMD_QUIT:
        close();
        break;
    case CMD_VOLUME:
        OpenVolumeControl();
        break;
    case CMD_ABOUT:
        AboutDialog_Run(this);
        break;
    case CMD_CONFIG:
        ConfigCommand_Run(this);
        break;
    case CMD_SAVE_WAV:
        SaveWav(false);
        break;
    case CMD_LOAD_WAV:
        LoadWav();
        break;
    case CMD_SAVE_AS_WAV:
        SaveWav(true);
        break;
    case CMD_EDIT_NOISE:
        OpenDesignEditor();
        break;
    case CMD_PLAY:
        CurrentSample_PlayOnce();
        break;
    case CMD_USER_GUIDE:
        Help_ShowGuide(this);
        break;
    case CMD_SHORTCUTS:
        Shortcuts_ShowList(this);
        break;
    default:
        // Ids without a command do nothing.
        break;
    }
}

std::string MainWindow::WavStartFolder() const {
    char folder[kPathMax] = {};
    if (LoadLastPath(folder, "wav.path")) return folder;
    char samples[kPathMax] = {};
    if (FormatPath(samples, "%s/%s", executable_folder_.c_str(), "wav_sample") && IsFolder(samples))
        return samples;
    // The user's documents folder (XDG Documents, else the home folder) stands in for the
    // program's own folder, which an installed program's user cannot write.
    return DocumentsFolder_Here();
}

void MainWindow::LoadWav() {
    CurrentSample_Stop(true);
    char path[kPathMax] = {};
    std::snprintf(path, sizeof path, "%s", WavStartFolder().c_str());
    ChooserRequest request;
    request.kinds = ChooserKinds::kWav;
    request.path = path;
    if (FileChooser_Run(this, &request) == 0) return;
    LoadWavFile(path);
}

bool MainWindow::LoadWavFile(const char* path) {
    CurrentSample_Stop(true);
    // The path is copied first: it may point into the current file's name, which changes.
    const std::string file = path;
    FileError error;
    const bool loaded = CurrentSample_LoadWav(file.c_str(), &error);
    if (loaded) {
        // The title follows the new file through the current sample.
        SaveLastPath(file.c_str(), "wav.path");
        RecentFiles_Remember(RecentKind::kSound, file);
        CurrentSample_Rebuild();
    } else {
        // The sound, its file and the title stay as they were.
        ShowMessageDetail(this, LoadFailedText(), file + ": " + FileError_Text(error), "error");
    }
    UpdateView(true);
    return loaded;
}

void MainWindow::SaveWav(bool choose_name) {
    CurrentSample_Stop(true);
    const PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr || pcm->data.empty()) {
        // Nothing was built or loaded yet: there is no sound to write.
        ShowMessage(this, UiText_Pick("no sound to save", "保存する音がありません"), "error");
        return;
    }
    char path[kPathMax] = {};
    SoundFileType type = SoundFileType::kWav;
    const std::string current_file = CurrentSample_FilePath();
    if (choose_name || current_file.empty()) {
        const std::string folder = WavStartFolder();
        if (!FormatPath(path, "%s/wave.wav", folder.c_str())) return;
        int filter_index = 0;
        if (!ChooseSaveFileOfType(this, path, UiText_Pick("Save Wave File..", "WAVEファイルを保存"),
                                  "wav", kSaveFilter, &filter_index))
            return;
        // A typed .wav, .flac or .ogg decides; otherwise the chosen file type.
        const bool known = filter_index >= 0 && filter_index < int(std::size(kSaveFilterTypes));
        type = SoundExport_TypeOfName(path,
                                      known ? kSaveFilterTypes[filter_index] : SoundFileType::kWav);
    } else {
        // Save keeps the current file's type: a .flac or .ogg file is written as such again,
        // every other name as WAV.
        std::snprintf(path, sizeof path, "%s", current_file.c_str());
        type = SoundExport_TypeOfName(path, SoundFileType::kWav);
    }
    FileError error;
    if (SoundSave_Write(path, pcm, type, AppVersion_WavTag().c_str(), &error)) {
        SaveLastPath(path, "wav.path");
        RecentFiles_Remember(RecentKind::kSound, path);
        // The title follows through the current sample.
        CurrentSample_SetFilePath(path);
    } else if (type == SoundFileType::kWav) {
        ShowMessageDetail(this, SaveFailedText(),
                          std::string(path) + ": " +
                              FileCause_Error(error.error_number, "the file could not be written"),
                          "error");
    } else {
        const int32_t row =
            SoundSave_NeedsLibrary(error) ? kExportTextNeedsLibrary : kExportTextSaveFailed;
        ShowMessage(this, ExportMessage(row, path, error.detail).c_str(), "error");
    }
}

void MainWindow::FillRecentMenu() {
    QMenu* menu = ui_->menuRecent;
    menu->clear();
    std::vector<RecentFile> files = RecentFiles_Load();
    if (RecentFiles_RemoveMissing(&files)) RecentFiles_Save(files);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = files[i].path;
        QAction* item = menu->addAction(
            QString::fromUtf8(RecentFiles_Label(static_cast<int32_t>(i), files[i]).c_str()));
        connect(item, &QAction::triggered, this, [this, path]() {
            // Gone since the menu opened: the list forgets it; a load failure says why.
            OpenFile_Open(this, path.c_str());
        });
    }
    if (files.empty())
        menu->addAction(QString::fromUtf8(UiText_Pick("(none)", "（なし）")))->setEnabled(false);
}

void MainWindow::OpenVolumeControl() {
    // The desktop's mixer: the first of the common volume controls that starts. Programs are
    // started directly, never through a shell.
    static const char* const kCandidates[][3] = {
        {"pavucontrol", nullptr, nullptr}, {"pavucontrol-qt", nullptr, nullptr},
        {"pwvucontrol", nullptr, nullptr}, {"gnome-control-center", "sound", nullptr},
        {"xfce4-mixer", nullptr, nullptr}, {"kmix", nullptr, nullptr},
        {"qasmixer", nullptr, nullptr},
    };
    std::string tried;
    for (const auto& candidate : kCandidates) {
        QStringList arguments;
        if (candidate[1] != nullptr) arguments << QString::fromUtf8(candidate[1]);
        if (QProcess::startDetached(QString::fromUtf8(candidate[0]), arguments)) return;
        tried += tried.empty() ? "tried " : ", ";
        tried += candidate[0];
    }
    // None of them is installed: say which ones were looked for, so that one can be added.
    ShowMessageDetail(this, UiText_Pick("no volume control found", "音量調節が見つかりません"),
                      tried, "error");
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        UpdateView(true);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool down = event->type() != QEvent::MouseButtonRelease;
        if (mouse->button() == Qt::LeftButton)
            Input_RecordButton(view_, down ? INPUT_LEFT_DOWN : INPUT_LEFT_UP);
        else if (mouse->button() == Qt::RightButton)
            Input_RecordButton(view_, down ? INPUT_RIGHT_DOWN : INPUT_RIGHT_UP);
        else
            return true;
        UpdateView(false);
        if (Input_LeftHeld() || Input_RightHeld()) {
            if (!hold_timer_.isActive()) hold_timer_.start();
        } else {
            hold_timer_.stop();
        }
        return true;
    }
    case QEvent::Wheel:
        View_HandleWheel(view_, static_cast<QWheelEvent*>(event));
        UpdateView(true);
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        UpdateView(false);
        return false;
    default:
        return QMainWindow::eventFilter(watched, event);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    hold_timer_.stop();
    SaveWindowRect(this, "main.rect");
    event->accept();
    QMainWindow::closeEvent(event);
    // The loop ends with code 0, whatever other windows are open; the editor is destroyed at
    // shut-down (its placement saved, its trigger kept for the next start).
    QCoreApplication::exit(0);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (!isMinimized()) UpdateView(true);
        // A button left down from before is forgotten; the press that activated the window
        // (delivered before the activation on X11) stays held until its release.
        const Qt::MouseButtons down = QGuiApplication::mouseButtons();
        Input_ResetReleased(down.testFlag(Qt::LeftButton), down.testFlag(Qt::RightButton));
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Another screen may have another format or pixel ratio: the drawing layer treats that
    // as lost surfaces and restores them at the next present.
    if (windowHandle() != nullptr && !screen_watched_) {
        screen_watched_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen*) {
            Draw_MarkLost();
            UpdateSizeLimits();
            UpdateView(true);
        });
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The frame may have become known: the widest client leaves room for it.
    UpdateSizeLimits();
    if (!isMinimized()) UpdateView(true);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager framing the window moves its client area.
    UpdateSizeLimits();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Home and End move the view, whether or not it has the focus.
    if (View_HandleKey(view_, event)) {
        UpdateView(true);
        return;
    }
    QMainWindow::keyPressEvent(event);
    UpdateView(false);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    QMainWindow::keyReleaseEvent(event);
    UpdateView(false);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        // The first file is opened once the drop has finished, so that a failure message does
        // not keep the program the file came from waiting for the end of the drop.
        const QByteArray path = QFile::encodeName(url.toLocalFile());
        OpenFile_Request(path.constData());
        break;
    }
    event->acceptProposedAction();
    UpdateView(true);
}
