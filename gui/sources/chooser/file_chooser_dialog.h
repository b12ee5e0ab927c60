// The file chooser dialog (DLG_HEARSELECT) as a class, for FileChooser_Run and the widget
// tests. Interface thread.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <string>

#include "engine/sources/chooser/preview_loader.h"
#include "engine/sources/voice.h"
#include "gui/sources/chooser/file_chooser.h"
#include "ui_DLG_HEARSELECT.h"

class QListWidgetItem;

class FileChooserDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kReleaseMs = 500; // a preview is released this long after it starts
    static constexpr int kNameRole = Qt::UserRole;     // QByteArray: the entry's name as the
                                                       // file system gives it
    static constexpr int kKindRole = Qt::UserRole + 1; // int: ChooserKind, the icon index

    explicit FileChooserDialog(QWidget* owner);
    ~FileChooserDialog() override;

    // Opening: centres and shows the dialog, relabels it, empties the preview, disables Ok,
    // ticks "Fold" from "fold.trg" and lists the request's path.
    void Open(ChooserRequest* request);
    // The folder when `path` names an existing one, else the drive list. The first entry
    // after ".." is made current without being selected (so that the first Down selects it);
    // `select` selects an entry of that name instead, or the first entry after ".." when it
    // is "" (entering a folder from the keyboard or by a double-click).
    void ListPath(const std::string& path);
    void EnterPath(const std::string& path, const std::string& select);
    // Closing with either result: the preview stops at once and is freed.
    void done(int result) override;

    // The folder shown (raw bytes; empty while the drive list is shown).
    const std::string& Folder() const { return folder_; }
    QTimer* ReleaseTimer() { return &release_timer_; }

  protected:
    // The list's keys: Return, keypad Enter and Right open a drive or folder (Return also
    // chooses a file, or says why it cannot be opened); Left and Backspace go up.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Lists the folder (or the drives) with nothing current.
    void ShowFolder(const std::string& path);
    void ListDrives();
    void GoUp();
    void Activate(bool from_keyboard);
    void AddEntry(const std::string& name, ChooserKind kind);
    QListWidgetItem* SelectedItem() const;
    void StopPreview();
    void OnSelectionChanged();
    void OnDoubleClicked();
    void OnOk();
    void OnReleaseTimer();

    Ui::DLG_HEARSELECT ui_;
    QIcon icons_[6]; // by kind
    ChooserRequest* request_ = nullptr;
    std::string folder_;
    Voice voice_;               // the file being previewed
    int32_t play_id_ = -1;      // the mixer's id of the preview play
    std::string preview_cause_; // why the selected file could not be read ("" when it was)
    QTimer release_timer_;
};
