// The main window ("Main"): the menu MENU_MAIN and its commands, the title, the WAV load and
// save commands, the volume control, dropped files, placement saved on close, width-only
// resizing, and the routing of mouse, key and window events to the view.
//
// Interface thread.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <string>

class DesignDialog;

namespace Ui {
class MainWindowForm;
}

// Menu command ids.
enum MainCommand : int {
    CMD_QUIT = 40002,
    CMD_CONFIG = 40010,
    CMD_VOLUME = 40011,
    CMD_ABOUT = 40013,
    CMD_SAVE_WAV = 40028,
    CMD_LOAD_WAV = 40030,
    CMD_SAVE_AS_WAV = 40031,
    CMD_EDIT_NOISE = 40040,
    CMD_PLAY = 40041, // plays the current sound once (Space)
    CMD_USER_GUIDE = 40047,
    CMD_SHORTCUTS = 40048,
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `base_title`: "murmel Noise" or its Japanese form; `executable_folder` is where the
    // "wav_sample" folder is looked for.
    MainWindow(const QString& base_title, const std::string& executable_folder);
    ~MainWindow() override;

    // The client area: the view widget the drawing layer presents into.
    QWidget* View() const { return view_; }
    // "%s [%s]" with the base title and the file-name part of `path`, "-" for none.
    void SetTitle(const char* path);
    // Runs a menu command by id; ids without a command do nothing.
    void RunCommand(int id);
    // The current sample's file ("" after a Build, or before any load or save).
    std::string CurrentFilePath() const;
    // "Load *.wav" after its chooser: the file becomes the current sample, or the failure is
    // shown with the file and its cause and the sound, its file and the title stay as they
    // were. Also opens dropped and handed-over WAV files.
    bool LoadWavFile(const char* path);
    // Sets the widest width (the work area's right edge) for the screen the window is on.
    void UpdateSizeLimits();
    // The Design Noise dialog, owned by this window while it is open (null when it is not, or
    // once it was closed). Edit Noise and the start-up open it.
    DesignDialog* DesignEditor() const;
    // Opens the Design Noise dialog if it is not open ("Edit Noise": an open one is neither
    // moved nor opened again); null when it could not be created.
    DesignDialog* OpenDesignEditor();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void LoadWav();
    void SaveWav(bool choose_name);
    void OpenVolumeControl();
    void FillRecentMenu();
    std::string WavStartFolder() const;
    void UpdateView(bool force_redraw);

    Ui::MainWindowForm* ui_;
    QWidget* view_;
    QString base_title_;
    std::string executable_folder_;
    // While a mouse button is held, the view keeps getting frames so that a held scroll arrow
    // repeats without the mouse moving.
    QTimer hold_timer_;
    bool screen_watched_ = false;
    QPointer<DesignDialog> design_editor_;
};

// The program's main window while it exists (null otherwise).
MainWindow* MainWindow_Instance();
