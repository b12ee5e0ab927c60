// Placing windows from their placement files, saving placements, centring dialogs and the
// save-file dialog.
//
// Sections: rectangles and work areas; SaveWindowRect; LoadWindowRect; CenterWindow;
// ChooseSaveFile.
//
// A placement rectangle is the window's outer (frame) rectangle in screen coordinates with
// exclusive right and bottom edges. Qt places a top-level window's frame with move() but sizes
// its client area with resize(), so the frame margins convert between the two.
#include "gui/shell/settings_window.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMargins>
#include <QMimeDatabase>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstring>

#include "engine/shell/app_config.h"

namespace {

// Show states of a placement file.
constexpr int32_t kShowNormal = 1;
constexpr int32_t kShowMinimised = 2;
constexpr int32_t kShowMaximised = 3;

ChooseSaveFileHandler g_choose_save_file_handler = nullptr;
ChooseSaveFileOfTypeHandler g_choose_save_file_of_type_handler = nullptr;

WindowRect ToWindowRect(const QRect& rect) {
    return WindowRect{rect.left(), rect.top(), rect.left() + rect.width(),
                      rect.top() + rect.height()};
}

// The frame's extent beyond the client area on each side. The window system tells it only
// once a window is shown; until then the margins last seen on any shown window stand in (the
// decorations of our windows are alike), or none before the first window is shown.
QMargins g_seen_frame_margins;

QMargins FrameMargins(const QWidget* window) {
    if (!window->isVisible()) {
        // A window without decorations (the file chooser) gets no frame.
        if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return QMargins();
        return g_seen_frame_margins;
    }
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    if (!margins.isNull()) g_seen_frame_margins = margins;
    return margins;
}

// The outer rectangle a window has, or will have when it is shown.
QRect FrameRect(const QWidget* window) {
    if (window->isVisible()) return window->frameGeometry();
    return window->geometry().marginsAdded(FrameMargins(window));
}

// Sizes the client area so that the frame gets the given size.
void ResizeFrame(QWidget* window, const QSize& frame_size, const QMargins& margins) {
    window->resize(qMax(frame_size.width() - margins.left() - margins.right(), 1),
                   qMax(frame_size.height() - margins.top() - margins.bottom(), 1));
}

// The screen a point lies on, else the primary screen.
QScreen* ScreenAt(const QPoint& point) {
    if (QScreen* screen = QGuiApplication::screenAt(point)) return screen;
    return QGuiApplication::primaryScreen();
}

// The work area (the desktop without panels) of a screen.
WindowRect WorkArea(const QScreen* screen) {
    return ToWindowRect(screen->availableGeometry());
}

int32_t ShowState(const QWidget* window) {
    if (window->isMinimized()) return kShowMinimised;
    if (window->isMaximized() || window->isFullScreen()) return kShowMaximised;
    return kShowNormal;
}

// What the window system tells only after a window is shown: the real frame, and for a window
// shown maximised at once, that its normal rectangle is the one it was placed with.
//
// A window sized from a placement file before its frame was known got the frame's size for
// its client area; once the frame is known, the client is sized again so that the frame has
// the size from the file. A window placed maximised keeps the rectangle from the file as its
// normal rectangle until it is seen in its normal state: the system reports the client
// rectangle it was given before the frame was known, which is not a frame rectangle.
class PlacementKeeper : public QObject {
  public:
    explicit PlacementKeeper(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("placementKeeper"));
        window->installEventFilter(this);
    }

    static PlacementKeeper* Of(QWidget* window) {
        return window->findChild<PlacementKeeper*>(QStringLiteral("placementKeeper"),
                                                   Qt::FindDirectChildrenOnly);
    }
    static PlacementKeeper* For(QWidget* window) {
        PlacementKeeper* keeper = Of(window);
        return keeper != nullptr ? keeper : new PlacementKeeper(window);
    }

    // The frame should get `frame_size`; the client was sized with the frame `margins`.
    void ExpectFrameSize(const QSize& frame_size, const QMargins& margins) {
        frame_size_ = frame_size;
        sized_with_ = margins;
        resize_pending_ = true;
    }
    // The window is shown maximised; its normal rectangle is `frame` until it is seen normal.
    // Once framed, a title bar above the work area is brought down to its top: a window placed
    // before it had a frame may get its client area where its frame was meant to go (a dialog
    // taller than its owner, centred over the owner and held at the top of the screen). The
    // frame's margins arrive without an event of their own, so they are looked for a few times
    // for up to two seconds after the window is shown.
    void KeepTitleOnScreen() {
        title_checks_left_ = 40;
        QTimer::singleShot(50, this, [this]() { CheckTitle(); });
    }
    void SetPlacedNormalFrame(const QRect& frame) { placed_normal_frame_ = frame; }
    void ForgetPlacedNormalFrame() { placed_normal_frame_ = QRect(); }
    const QRect& PlacedNormalFrame() const { return placed_normal_frame_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                Update();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  public:
    // Sizes the client again once the frame is known; forgets the placed normal rectangle
    // once the window is seen in its normal state.
    void Update() {
        if (!window_->isVisible() || ShowState(window_) != kShowNormal) return;
        placed_normal_frame_ = QRect();
        if (!resize_pending_) return;
        // Until the window manager has framed the window its margins read as none.
        const QMargins margins = FrameMargins(window_);
        if (margins.isNull()) return;
        resize_pending_ = false;
        if (margins != sized_with_) ResizeFrame(window_, frame_size_, margins);
    }

  private:
    void CheckTitle() {
        if (title_checks_left_ <= 0 || !window_->isVisible()) return;
        if (FrameMargins(window_).isNull()) {
            if (--title_checks_left_ > 0) QTimer::singleShot(50, this, [this]() { CheckTitle(); });
            return;
        }
        title_checks_left_ = 0;
        const QRect frame = window_->frameGeometry();
        const WindowRect work_area = WorkArea(ScreenAt(frame.center()));
        if (frame.top() < work_area.top) window_->move(frame.left(), work_area.top);
    }

    QWidget* window_;
    int title_checks_left_ = 0;
    QSize frame_size_;
    QMargins sized_with_;
    bool resize_pending_ = false;
    QRect placed_normal_frame_;
};

// The size a window with a layout takes when it is first shown, so that a dialog is centred
// with the size it will have.
void SettleSize(QWidget* window) {
    window->ensurePolished();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
}

} // namespace

bool SaveWindowRect(QWidget* window, const char* name) {
    if (window == nullptr || name == nullptr) return false;
    const int32_t show_state = ShowState(window);
    QRect frame;
    if (show_state == kShowNormal) {
        frame = FrameRect(window);
    } else if (const PlacementKeeper* keeper = PlacementKeeper::Of(window);
               keeper != nullptr && keeper->PlacedNormalFrame().isValid()) {
        // Placed maximised and not shown normal since: the rectangle it was placed with.
        frame = keeper->PlacedNormalFrame();
    } else {
        // The normal-state client rectangle, grown by the frame of the current state (the
        // decorations are the same in both states on the window systems we run on). A window
        // that was never shown in its normal state has no normal rectangle: its current one
        // stands in.
        QRect normal = window->normalGeometry();
        if (!normal.isValid()) normal = window->geometry();
        frame = normal.marginsAdded(FrameMargins(window));
    }
    if (!frame.isValid()) return false;
    const WindowRect rect = ToWindowRect(frame);
    return WindowRectFile_Write(name, &rect, show_state);
}

bool LoadWindowRect(QWidget* window, const char* name, bool resize) {
    if (window == nullptr || name == nullptr) return false;
    WindowRect rect;
    int32_t show_state = kShowNormal;
    if (!WindowRectFile_Read(name, &rect, &show_state)) return false;

    // The work area is the one of the screen under the saved rectangle's centre, so a window
    // comes back on the screen it was closed on; the primary screen when that screen is gone.
    const QScreen* screen =
        ScreenAt(QPoint(static_cast<int>((int64_t{rect.left} + rect.right) / 2),
                        static_cast<int>((int64_t{rect.top} + rect.bottom) / 2)));
    const WindowRect work_area = WorkArea(screen);
    // A maximised window covers the available desktop; no window is made larger. The smallest
    // window is the widget's own minimum size with its frame (at least 1 x 1 client pixel).
    const QSize max_size = screen->availableVirtualSize();
    const QMargins margins = FrameMargins(window);
    const QSize min_client = window->minimumSize().expandedTo(QSize(1, 1));
    const int32_t min_width = min_client.width() + margins.left() + margins.right();
    const int32_t min_height = min_client.height() + margins.top() + margins.bottom();
    rect = WindowRect_Correct(rect, work_area, max_size.width(), max_size.height(), min_width,
                              min_height);
    // Coordinates near the ends of the 32-bit range wrap in the correction; such a file
    // places nothing, like a missing one.
    if (int64_t{rect.right} - rect.left <= 0 || int64_t{rect.bottom} - rect.top <= 0) return false;

    // move() places a top-level window's frame; resize() sizes its client area.
    const QSize frame_size(rect.right - rect.left, rect.bottom - rect.top);
    PlacementKeeper* keeper = PlacementKeeper::For(window);
    window->move(rect.left, rect.top);
    if (resize) {
        ResizeFrame(window, frame_size, margins);
        // A window shown for the first time learns its real frame only once the window
        // manager has framed it, which may be after show() returns.
        keeper->ExpectFrameSize(frame_size, margins);
    }
    if (show_state == kShowMaximised) {
        const QSize normal_size = resize ? frame_size : FrameRect(window).size();
        keeper->SetPlacedNormalFrame(QRect(QPoint(rect.left, rect.top), normal_size));
        window->showMaximized();
    } else {
        keeper->ForgetPlacedNormalFrame();
        window->showNormal();
        keeper->Update(); // where show() itself frames the window
    }
    return true;
}

namespace {

// Moves the window's frame to the centre of the reference, kept inside the work area.
void MoveToCentre(QWidget* window) {
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const bool over_parent = parent != nullptr && parent->isVisible() && !parent->isMinimized();
    if (over_parent) FrameMargins(parent); // a shown owner tells what frames look like
    const QRect frame = FrameRect(window);
    const int32_t width = frame.width();
    const int32_t height = frame.height();

    const QScreen* screen =
        over_parent ? ScreenAt(parent->frameGeometry().center())
                    : (window->screen() ? window->screen() : QGuiApplication::primaryScreen());
    const WindowRect work_area = WorkArea(screen);
    const WindowRect reference = over_parent ? ToWindowRect(parent->frameGeometry()) : work_area;

    int32_t x = reference.left + ((reference.right - reference.left) - width) / 2;
    int32_t y = reference.top + ((reference.bottom - reference.top) - height) / 2;
    if (x < work_area.left) x = work_area.left;
    if (y < work_area.top) y = work_area.top;
    if (x + width > work_area.right) x = work_area.right - width;
    if (y + height > work_area.bottom) y = work_area.bottom - height;
    window->move(x, y);
}

} // namespace

void CenterWindow(QWidget* window) {
    if (window == nullptr) return;
    SettleSize(window);
    const QSize guessed_frame = FrameRect(window).size();
    MoveToCentre(window);
    window->show();
    PlacementKeeper::For(window)->KeepTitleOnScreen();
    // A window shown for the first time may only now know its frame: centre it again with it.
    if (FrameRect(window).size() != guessed_frame) MoveToCentre(window);
}

namespace {

// "Wave File" + "*.wav;*.WAV" -> "Wave File (*.wav *.WAV)"; a description that already ends
// with its patterns in brackets is taken as it is.
QStringList NameFilters(const char* const* filter) {
    QStringList filters;
    if (filter == nullptr) return filters;
    for (int i = 0; filter[i] != nullptr && filter[i][0] != '\0'; i += 2) {
        const QString description = QString::fromUtf8(filter[i]);
        if (filter[i + 1] == nullptr || filter[i + 1][0] == '\0') {
            filters << description;
            break;
        }
        const QString patterns = QString::fromUtf8(filter[i + 1]).replace(';', ' ');
        const QString bracketed = QStringLiteral("(") + patterns + QStringLiteral(")");
        filters << (description.endsWith(bracketed)
                        ? description
                        : description + QStringLiteral(" ") + bracketed);
    }
    return filters;
}

// The extension a filter pair's first pattern names ("*.flac;*.FLAC" -> "flac"), or an empty
// text for patterns such as "*".
QString PatternExtension(const char* pattern) {
    const QString first = QString::fromUtf8(pattern).section(';', 0, 0).trimmed();
    if (!first.startsWith(QStringLiteral("*."))) return QString();
    const QString extension = first.mid(2);
    for (const QChar c : extension) {
        if (!c.isLetterOrNumber()) return QString();
    }
    return extension;
}

// Icons and type names for the save dialog's list and its name completer, from a file's name
// and kind alone. Qt's own provider reads the first bytes of a file whose name does not tell
// its type, on the dialog's file-information thread; a special file such as /proc/kmsg can
// hold that read for ever, and the dialog then waits for the thread when it closes.
class NameOnlyIconProvider : public QFileIconProvider {
  public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return icon(QAbstractFileIconProvider::Drive);
        if (info.isDir()) return icon(QAbstractFileIconProvider::Folder);
        return icon(QAbstractFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Drive");
        if (info.isDir()) return QStringLiteral("Folder");
        if (info.isFile()) {
            const QMimeType mime = mime_types_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
            return mime.comment().isEmpty() ? mime.name() : mime.comment();
        }
        if (info.isSymLink()) return QStringLiteral("Shortcut");
        return QString();
    }

  private:
    QMimeDatabase mime_types_;
};

// The save dialog itself. With `filter_index`, the chosen filter pair is preselected and
// reported, and its extension becomes the default suffix while it is chosen.
bool RunSaveDialog(QWidget* owner, char* path, const char* title, const char* default_extension,
                   const char* const* filter, int* filter_index) {
    const QString proposed = QFile::decodeName(path);
    // Qt's own dialog, whose file model and completer learn file types from names only: what
    // is typed into it never makes it read a file. (The provider outlives the dialog.)
    NameOnlyIconProvider icons;
    QFileDialog dialog(owner, title ? QString::fromUtf8(title) : QString());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog asks before it overwrites an existing file (Qt's default, stated here).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QStringList filters = NameFilters(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    QString default_suffix;
    if (default_extension != nullptr) {
        default_suffix = QString::fromUtf8(default_extension);
        while (default_suffix.startsWith('.'))
            default_suffix.remove(0, 1);
        dialog.setDefaultSuffix(default_suffix);
    }
    if (filter_index != nullptr && !filters.isEmpty()) {
        QStringList extensions;
        for (int i = 0; i < filters.size(); ++i)
            extensions << PatternExtension(filter[2 * i + 1] ? filter[2 * i + 1] : "");
        const auto use_filter = [&dialog, filters, extensions,
                                 default_suffix](const QString& name) {
            const qsizetype index = filters.indexOf(name);
            const QString extension = index >= 0 ? extensions.at(index) : QString();
            dialog.setDefaultSuffix(extension.isEmpty() ? default_suffix : extension);
        };
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, use_filter);
        if (*filter_index >= 0 && *filter_index < filters.size()) {
            dialog.selectNameFilter(filters.at(*filter_index));
            use_filter(filters.at(*filter_index));
        }
    }
    // The dialog starts in the folder of the proposed name and offers its file name.
    if (!proposed.isEmpty()) {
        const QFileInfo info(proposed);
        if (info.isDir()) {
            dialog.setDirectory(info.absoluteFilePath());
        } else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    if (filter_index != nullptr) {
        const qsizetype chosen_filter = filters.indexOf(dialog.selectedNameFilter());
        if (chosen_filter >= 0) *filter_index = static_cast<int>(chosen_filter);
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    // A name that does not fit the 260-character buffer is refused rather than cut short.
    const QByteArray bytes = QFile::encodeName(chosen.first());
    if (bytes.isEmpty() || bytes.size() >= kPathMax) return false;
    std::memcpy(path, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    return true;
}

} // namespace

bool ChooseSaveFile(QWidget* owner, char* path, const char* title, const char* default_extension,
                    const char* const* filter) {
    if (path == nullptr) return false;
    if (g_choose_save_file_handler != nullptr) {
        return g_choose_save_file_handler(owner, path, title, default_extension, filter);
    }
    return RunSaveDialog(owner, path, title, default_extension, filter, nullptr);
}

bool ChooseSaveFileOfType(QWidget* owner, char* path, const char* title,
                          const char* default_extension, const char* const* filter,
                          int* filter_index) {
    if (path == nullptr) return false;
    if (g_choose_save_file_of_type_handler != nullptr)
        return g_choose_save_file_of_type_handler(owner, path, title, default_extension, filter,
                                                  filter_index);
    if (g_choose_save_file_handler != nullptr)
        return g_choose_save_file_handler(owner, path, title, default_extension, filter);
    return RunSaveDialog(owner, path, title, default_extension, filter, filter_index);
}

void ChooseSaveFile_SetHandlerForTests(ChooseSaveFileHandler handler) {
    g_choose_save_file_handler = handler;
}

void ChooseSaveFileOfType_SetHandlerForTests(ChooseSaveFileOfTypeHandler handler) {
    g_choose_save_file_of_type_handler = handler;
}
