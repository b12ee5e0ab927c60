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
    // The folder when `path` names an existing one, else the drive list.
    void ListPath(const std::string& path);
    // Closing with either result: the preview stops at once and is freed.
    void done(int result) override;

    // The folder shown (raw bytes; empty while the drive list is shown).
    const std::string& Folder() const { return folder_; }
    QTimer* ReleaseTimer() { return &release_timer_; }

  private:
    void ListDrives();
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
    Voice voice_;          // the file being previewed
    int32_t play_id_ = -1; // the mixer's id of the preview play
    QTimer release_timer_;
};
