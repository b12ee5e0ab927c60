// The program started in the test's process (the real start-up without its loop), with message
// boxes, the file chooser and the save dialogs answered through their seams and recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/shell/app_config.h"
#include "gui/shell/app_main.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/settings_window.h"
#include "gui/sources/chooser/file_chooser.h"
#include "tests/gui/design_dialog_access.h"
#include "tests/support/test_files.h"

namespace apptest {

struct Shown {
    std::string text;
    std::string caption;
};

// Every message shown, by either seam.
inline std::vector<Shown>& Messages() {
    static std::vector<Shown> messages;
    return messages;
}
inline void RecordMessage(QWidget*, const char* text, const char* caption) {
    Messages().push_back({text, caption});
}

// The chooser answers with choose (empty: Cancel) and records what it was asked.
struct ChooserLog {
    std::string choose;
    std::string start;
    ChooserKinds kinds = ChooserKinds::kNone; // the last request's kinds
    int calls = 0;
};
inline ChooserLog& Chooser() {
    static ChooserLog log;
    return log;
}
inline int AnswerChooser(QWidget*, ChooserRequest* request) {
    ++Chooser().calls;
    Chooser().start = request->path;
    Chooser().kinds = request->kinds;
    if (Chooser().choose.empty()) return 0;
    std::snprintf(request->path, kPathMax, "%s", Chooser().choose.c_str());
    return 1;
}

// Both save dialogs answer with save_as (empty: Cancel) and record their arguments; the one
// with file types also records the type shown first and answers with filter_answer.
struct SaveLog {
    std::string save_as;
    std::string proposed;
    std::string title;
    std::string extension;
    std::vector<std::string> filter;
    int filter_answer = 0;
    int filter_shown = -1;
    int calls = 0;
};
inline SaveLog& Saver() {
    static SaveLog log;
    return log;
}
inline bool AnswerSaveOfType(QWidget*, char* path, const char* title, const char* extension,
                             const char* const* filter, int* filter_index) {
    ++Saver().calls;
    Saver().proposed = path;
    Saver().title = title;
    Saver().extension = extension;
    Saver().filter.clear();
    for (int i = 0; filter != nullptr && filter[i] != nullptr && filter[i][0] != '\0'; ++i)
        Saver().filter.push_back(filter[i]);
    if (filter_index != nullptr) {
        Saver().filter_shown = *filter_index;
        *filter_index = Saver().filter_answer;
    }
    if (Saver().save_as.empty()) return false;
    std::snprintf(path, kPathMax, "%s", Saver().save_as.c_str());
    return true;
}
inline bool AnswerSave(QWidget* owner, char* path, const char* title, const char* extension,
                       const char* const* filter) {
    return AnswerSaveOfType(owner, path, title, extension, filter, nullptr);
}

// A home folder of the test's own, with a documents folder "Docs" named in its
// user-dirs.dirs, while it lives: the folder where Load and Save start before any was used.
class ScopedHome {
  public:
    explicit ScopedHome(const testfiles::TempDir& folder) : home_(folder.File("home")) {
        const char* old_home = std::getenv("HOME");
        const char* old_config = std::getenv("XDG_CONFIG_HOME");
        had_home_ = old_home != nullptr;
        had_config_ = old_config != nullptr;
        if (had_home_) old_home_ = old_home;
        if (had_config_) old_config_ = old_config;
        EXPECT_EQ(std::system(("mkdir -p '" + home_ + "/Docs' '" + home_ + "/.config'").c_str()),
                  0);
        const std::string dirs = "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
        EXPECT_TRUE(testfiles::WriteFile(home_ + "/.config/user-dirs.dirs",
                                         std::vector<uint8_t>(dirs.begin(), dirs.end())));
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    ~ScopedHome() {
        if (had_home_)
            setenv("HOME", old_home_.c_str(), 1);
        else
            unsetenv("HOME");
        if (had_config_) setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
    }
    std::string Documents() const { return home_ + "/Docs"; }

  private:
    std::string home_;
    std::string old_home_;
    std::string old_config_;
    bool had_home_ = false;
    bool had_config_ = false;
};

// Puts the marker that switches the program started from `folder` to Japanese.
inline void MarkJapanese(const testfiles::TempDir& folder) {
    ASSERT_EQ(std::system(("mkdir -p " + folder.File("qvn_temp")).c_str()), 0);
    ASSERT_TRUE(testfiles::WriteFile(folder.File("qvn_temp/japanese.ico"), {}));
}

// Starts the program from `folder` (its executable folder) as its start-up does, without the
// event loop. `started` is set once the start-up has run, so that the test shuts it down;
// `window` gets the main window.
inline void StartInProcess(const std::string& folder, const std::string& command_line,
                           bool* started, MainWindow** window) {
    AppStartOptions options;
    options.executable_folder = folder;
    options.command_line = command_line;
    options.run_loop = false;
    options.logo_milliseconds = 0; // the real program's half second is seen in test_app_process
    ASSERT_EQ(App_Run(options), 0);
    *started = true;
    *window = MainWindow_Instance();
    ASSERT_NE(*window, nullptr);
}

// A test with the program started from a fresh executable folder of its own.
class AppTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        runtime_ = new testfiles::TempDir;
        setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
        ShowMessage_SetHandlerForTests(RecordMessage);
        SystemMessage_SetHandlerForTests(RecordMessage);
        FileChooser_SetHandlerForTests(AnswerChooser);
        ChooseSaveFile_SetHandlerForTests(AnswerSave);
        ChooseSaveFileOfType_SetHandlerForTests(AnswerSaveOfType);
    }
    // Every handler installed above is taken back, so that the tests after these in the same
    // process (a whole executable run at once) see the real dialogs.
    static void TearDownTestSuite() {
        ShowMessage_SetHandlerForTests(nullptr);
        SystemMessage_SetHandlerForTests(nullptr);
        FileChooser_SetHandlerForTests(nullptr);
        ChooseSaveFile_SetHandlerForTests(nullptr);
        ChooseSaveFileOfType_SetHandlerForTests(nullptr);
        delete runtime_;
        runtime_ = nullptr;
    }
    void SetUp() override {
        Messages().clear();
        Chooser() = ChooserLog{};
        Saver() = SaveLog{};
    }
    void TearDown() override {
        if (started_) App_Shutdown();
    }
    // Starts the program; `japanese` first puts the marker that switches it to Japanese.
    void StartApp(bool japanese = false) {
        if (japanese) MarkJapanese(exe_);
        if (HasFatalFailure()) return;
        StartInProcess(exe_.path(), "", &started_, &window_);
    }
    void StopApp() {
        App_Shutdown();
        started_ = false;
        window_ = nullptr;
    }
    std::string WindowTitle() const { return window_->windowTitle().toStdString(); }

    static inline testfiles::TempDir* runtime_ = nullptr;
    testfiles::TempDir exe_; // the executable folder, with qvn_temp made by the start-up
    bool started_ = false;
    MainWindow* window_ = nullptr;
};

} // namespace apptest
