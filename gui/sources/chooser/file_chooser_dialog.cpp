// The file chooser with preview (DLG_HEARSELECT).
//
//   opening      centre, relabel, empty preview, icons, Ok disabled, "Fold" from fold.trg
//   listing      drive list or one folder: "..", folders and the requested sound files
//   selecting    stop the last preview at once, describe and play the new file
//   timer        releases the preview 500 ms after it started
//   double-click opens drives and folders, goes up, or chooses a file like Ok
//   keys         Return/Enter as a double-click (a file that cannot be read says why), Right
//                opens, Left and Backspace go up; entering a folder selects its first entry
//   Ok / Cancel  the chosen path and the "Fold" trigger; closing stops the preview at once
//
// Entries keep their name as raw bytes beside the shown text, so a name that is not valid
// UTF-8 is still listed and still opens.
#include "gui/sources/chooser/file_chooser_dialog.h"

#include <unistd.h>

#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <cstring>

#include "engine/output/voice_mixer.h"
#include "engine/shell/app_config.h"
#include "engine/shell/ui_text_table.h"
#include "engine/sources/chooser/chooser_listing.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/settings_window.h"
#include "gui/shell/ui_text.h"
#include "gui/sources/chooser/chooser_widgets.h"

namespace {

constexpr int kNameRole = FileChooserDialog::kNameRole;
constexpr int kKindRole = FileChooserDialog::kKindRole;

constexpr const char* kFoldTrigger = "fold.trg";

const char* const kIconResources[6] = {
    ":/icons/ICON_FILE_DRIVE.png", ":/icons/ICON_FILE_CLOSE.png", ":/icons/ICON_FILE_FOLDER.png",
    ":/icons/ICON_FILE_PCM.png",   ":/icons/ICON_FILE_QVV.png",   ":/icons/ICON_FILE_QVN.png",
};

QString ShownText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The panel's words for a preview: the file's description, "new format", or "error" with its
// cause on the lines below. The texts break lines with "\r\n"; the label wants "\n".
QString PanelText(const PreviewResult& result) {
    std::string panel;
    switch (result.panel) {
    case PreviewPanel::kEmpty:
        break;
    case PreviewPanel::kDescription:
        panel = result.description;
        break;
    case PreviewPanel::kError:
        panel = result.cause.empty() ? "error" : "error\r\n" + result.cause;
        break;
    case PreviewPanel::kNewFormat:
        panel = "new format";
        break;
    }
    QString text = ShownText(panel);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

std::string EntryName(const QListWidgetItem* item) {
    const QByteArray name = item->data(kNameRole).toByteArray();
    return std::string(name.constData(), static_cast<size_t>(name.size()));
}

ChooserKind EntryKind(const QListWidgetItem* item) {
    return static_cast<ChooserKind>(item->data(kKindRole).toInt());
}

// A relative folder is taken from the working folder, so that ".." can always walk up.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char working[4096];
    if (getcwd(working, sizeof working) == nullptr) return path;
    return std::string(working) + "/" + path;
}

} // namespace

FileChooserDialog::FileChooserDialog(QWidget* owner) : QDialog(owner) {
    ui_.setupUi(this);
    ui_.list->setItemDelegate(new ChooserNameDelegate(ui_.list));
    // A popup with a thin border (the frame in the form) and no caption.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    release_timer_.setObjectName(QStringLiteral("releaseTimer"));
    release_timer_.setSingleShot(true);
    release_timer_.setInterval(kReleaseMs);
    connect(&release_timer_, &QTimer::timeout, this, &FileChooserDialog::OnReleaseTimer);
    connect(ui_.list, &QListWidget::itemSelectionChanged, this,
            &FileChooserDialog::OnSelectionChanged);
    connect(ui_.list, &QListWidget::itemDoubleClicked, this, &FileChooserDialog::OnDoubleClicked);
    ui_.list->installEventFilter(this);
    connect(ui_.okButton, &QPushButton::clicked, this, &FileChooserDialog::OnOk);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &FileChooserDialog::reject);
}

FileChooserDialog::~FileChooserDialog() {
    StopPreview();
}

void FileChooserDialog::Open(ChooserRequest* request) {
    // The layout settles the size first, so that the centring uses the real one.
    layout()->activate();
    CenterWindow(this);
    ApplyDialogText(this);

    request_ = request;
    StopPreview();
    voice_ = Voice();

    for (int kind = 0; kind < 6; ++kind)
        icons_[kind] = QIcon(QString::fromLatin1(kIconResources[kind]));

    ui_.okButton->setEnabled(false);
    ui_.foldCheck->setChecked(TriggerExists(kFoldTrigger));
    ListPath(request->path);
    // The keys work on the list from the start.
    ui_.list->setFocus();
}

void FileChooserDialog::ListPath(const std::string& path) {
    ShowFolder(path);
    // ".." is current, not selected: the first Down selects the first entry after it.
    if (ui_.list->count() > 0)
        ui_.list->setCurrentItem(ui_.list->item(0), QItemSelectionModel::NoUpdate);
}

void FileChooserDialog::EnterPath(const std::string& path, const std::string& select) {
    ShowFolder(path);
    QListWidgetItem* item = nullptr;
    for (int row = 0; row < ui_.list->count() && !select.empty(); ++row) {
        if (EntryName(ui_.list->item(row)) == select) item = ui_.list->item(row);
    }
    // The first entry after "..", when there is one (a drive list has no "..").
    if (item == nullptr) item = ui_.list->item(ui_.list->count() > 1 && !folder_.empty() ? 1 : 0);
    if (item != nullptr) ui_.list->setCurrentItem(item);
}

void FileChooserDialog::ShowFolder(const std::string& path) {
    const std::string folder = Absolute(path);
    if (!ChooserFolder_Exists(folder)) {
        ListDrives();
        return;
    }
    std::vector<ChooserEntry> entries;
    // A folder that cannot be read lists only "..".
    ChooserFolder_List(folder, request_ != nullptr ? request_->kinds : ChooserKinds::kNone,
                       &entries);

    // One batch with drawing off: a few thousand entries cost a few milliseconds.
    ui_.list->setUpdatesEnabled(false);
    ui_.list->clear();
    folder_ = folder;
    ui_.folderEdit->setText(ShownText(folder_));
    AddEntry("..", CHOOSER_UP);
    for (const ChooserEntry& entry : entries)
        AddEntry(entry.name, entry.kind);
    ui_.list->setUpdatesEnabled(true);
}

void FileChooserDialog::ListDrives() {
    ui_.list->setUpdatesEnabled(false);
    ui_.list->clear();
    folder_.clear();
    ui_.folderEdit->clear();
    for (const std::string& drive : ChooserDrives_List())
        AddEntry(drive, CHOOSER_DRIVE);
    ui_.list->setUpdatesEnabled(true);
}

void FileChooserDialog::AddEntry(const std::string& name, ChooserKind kind) {
    auto* item = new QListWidgetItem(icons_[kind], ShownText(name));
    item->setData(kNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    item->setData(kKindRole, static_cast<int>(kind));
    ui_.list->addItem(item);
}

QListWidgetItem* FileChooserDialog::SelectedItem() const {
    const QList<QListWidgetItem*> selected = ui_.list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Stops the preview at once (the mixer reads its tones) and frees its units and tones.
void FileChooserDialog::StopPreview() {
    release_timer_.stop();
    Preview_Clear(&voice_, &play_id_);
}

void FileChooserDialog::OnSelectionChanged() {
    ui_.okButton->setEnabled(false);
    ui_.infoPanel->clear();
    const QListWidgetItem* item = SelectedItem();
    if (item == nullptr) return; // a preview that plays goes on

    StopPreview();
    const ChooserKind kind = EntryKind(item);
    if (kind != CHOOSER_WAV && kind != CHOOSER_VOICE && kind != CHOOSER_DESIGN) return;

    std::string path = folder_;
    if (path.empty() || path.back() != '/') path += '/';
    path += EntryName(item);
    const PreviewResult result =
        Preview_Load(&voice_, path.c_str(), kind, ui_.foldCheck->isChecked());
    preview_cause_ = result.cause;
    ui_.infoPanel->setText(PanelText(result));
    if (result.loaded) ui_.okButton->setEnabled(true);
    if (result.playing) play_id_ = result.play_id;
    if (result.start_release_timer) release_timer_.start();
}

void FileChooserDialog::OnDoubleClicked() {
    Activate(false);
}

// Up from the folder shown, with the folder it came from selected; "/" is the top of the
// tree: above it are the drives.
void FileChooserDialog::GoUp() {
    if (folder_.empty()) return;
    if (ChooserFolder_IsRoot(folder_)) {
        EnterPath("", "/");
        return;
    }
    const std::string parent = ChooserFolder_Parent(folder_);
    const size_t slash = folder_.find_last_not_of('/');
    const size_t start = slash == std::string::npos ? 0 : folder_.rfind('/', slash) + 1;
    const std::string came_from =
        slash == std::string::npos ? "" : folder_.substr(start, slash + 1 - start);
    EnterPath(parent, came_from);
}

// A double-click, or Return on the entry: opens a drive or folder, goes up, or chooses a file
// like Ok. From the keyboard a file that cannot be read says why.
void FileChooserDialog::Activate(bool from_keyboard) {
    const QListWidgetItem* item = SelectedItem();
    if (item == nullptr) return;
    const std::string name = EntryName(item);
    switch (EntryKind(item)) {
    case CHOOSER_DRIVE:
        EnterPath(name, "");
        break;
    case CHOOSER_UP:
        GoUp();
        break;
    case CHOOSER_FOLDER: {
        // "%s/%s" after "/" collapses to a single separator. A path of 260 characters or
        // more cannot be formed: the dialog stays where it is.
        char path[kPathMax];
        if (FormatPath(path, "%s/%s", folder_.c_str(), name.c_str())) EnterPath(path, "");
        break;
    }
    case CHOOSER_WAV:
    case CHOOSER_VOICE:
    case CHOOSER_DESIGN:
        if (from_keyboard && !ui_.okButton->isEnabled()) {
            ShowMessageDetail(
                this, UiText_Pick("open file", "ファイルが開けませんでした"),
                folder_ + (folder_.back() == '/' ? "" : "/") + name + ": " +
                    (preview_cause_.empty() ? "it could not be read" : preview_cause_),
                "error");
            break;
        }
        OnOk();
        break;
    default:
        break;
    }
}

bool FileChooserDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_.list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier) return QDialog::eventFilter(watched, event);
        const QListWidgetItem* item = SelectedItem();
        const ChooserKind kind = item != nullptr ? EntryKind(item) : CHOOSER_UP;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (item == nullptr) return QDialog::eventFilter(watched, event);
            Activate(true);
            return true;
        case Qt::Key_Right:
            if (item != nullptr && (kind == CHOOSER_FOLDER || kind == CHOOSER_DRIVE))
                Activate(true);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Backspace:
            GoUp();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FileChooserDialog::OnOk() {
    const QListWidgetItem* item = SelectedItem();
    if (item == nullptr || request_ == nullptr) return;
    const ChooserKind kind = EntryKind(item);
    if (kind != CHOOSER_WAV && kind != CHOOSER_VOICE && kind != CHOOSER_DESIGN) return;
    // A path of 260 characters or more cannot be returned: the dialog stays open rather than
    // end with a choice whose path still names the starting folder.
    char path[kPathMax];
    if (!FormatPath(path, "%s/%s", folder_.c_str(), EntryName(item).c_str())) return;
    std::memcpy(request_->path, path, std::strlen(path) + 1);

    if (ui_.foldCheck->isChecked())
        CreateTrigger(kFoldTrigger);
    else
        DeleteTrigger(kFoldTrigger);
    done(1);
}

void FileChooserDialog::OnReleaseTimer() {
    release_timer_.stop();
    // Not at once: the play ends through its release time.
    VoicePlayer_Stop(play_id_, 0);
}

void FileChooserDialog::done(int result) {
    StopPreview();
    // The unit and tone arrays go too, not only their contents.
    voice_ = Voice();
    QDialog::done(result);
}
