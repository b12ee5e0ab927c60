// The program started in the test's process with the Design Noise dialog reachable: message
// boxes, the file chooser and the save dialog answered through their seams, and helpers that
// reach the dialog's controls by their ids.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "design/dialogs/design_dialog.h"
#include "design/noise_design.h"
#include "gui/modal_answer.h"
#include "shell/app_config.h"
#include "shell/app_main.h"
#include "shell/main_window.h"
#include "shell/message_dialog.h"
#include "shell/settings_window.h"
#include "shell/ui_text.h"
#include "sources/chooser/file_chooser.h"
#include "support/test_files.h"

namespace designtest {

struct Shown {
    std::string text;
    std::string caption;
};

inline std::vector<Shown>& Messages() {
    static std::vector<Shown> messages;
    return messages;
}
inline void RecordMessage(QWidget*, const char* text, const char* caption) {
    Messages().push_back({text, caption});
}

// The chooser answers with Choose() (empty: Cancel) and records what it was asked.
struct ChooserLog {
    std::string choose;
    std::string start;
    int kinds = -1;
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

// The save dialog answers with save_as (empty: Cancel) and records its arguments.
struct SaveLog {
    std::string save_as;
    std::string proposed;
    std::string title;
    std::string extension;
    std::vector<std::string> filter;
    int calls = 0;
};
inline SaveLog& Saver() {
    static SaveLog log;
    return log;
}
inline bool AnswerSave(QWidget*, char* path, const char* title, const char* extension,
                       const char* const* filter) {
    ++Saver().calls;
    Saver().proposed = path;
    Saver().title = title;
    Saver().extension = extension;
    Saver().filter.clear();
    for (int i = 0; filter != nullptr && filter[i] != nullptr && filter[i][0] != '\0'; ++i)
        Saver().filter.push_back(filter[i]);
    if (Saver().save_as.empty()) return false;
    std::snprintf(path, kPathMax, "%s", Saver().save_as.c_str());
    return true;
}

class DesignDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        runtime_ = new testfiles::TempDir;
        setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
        SystemMessage_SetHandlerForTests(RecordMessage);
        ShowMessage_SetHandlerForTests(RecordMessage);
        FileChooser_SetHandlerForTests(AnswerChooser);
        ChooseSaveFile_SetHandlerForTests(AnswerSave);
    }
    static void TearDownTestSuite() {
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
    // The program as it starts, then "Edit Noise" unless the dialog opened by itself.
    void Start(bool open_dialog = true) {
        AppStartOptions options;
        options.executable_folder = exe_.path();
        options.run_loop = false;
        ASSERT_EQ(App_Run(options), 0);
        started_ = true;
        window_ = MainWindow_Instance();
        ASSERT_NE(window_, nullptr);
        if (open_dialog) window_->RunCommand(CMD_EDIT_NOISE);
    }
    void Stop() {
        App_Shutdown();
        started_ = false;
        window_ = nullptr;
    }

    static QWidget* Dialog() { return DesignDialog_Window(); }
    static QWidget* Control(int id) { return FindControl(DesignDialog_Window(), id); }
    static QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(Control(id)); }
    static QComboBox* Combo(int id) { return qobject_cast<QComboBox*>(Control(id)); }
    static QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(Control(id)); }
    static QTabBar* Tabs() { return qobject_cast<QTabBar*>(Control(1024)); }
    static std::string Text(int id) {
        QWidget* control = Control(id);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdString();
        if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
        if (auto* combo = qobject_cast<QComboBox*>(control))
            return combo->currentText().toStdString();
        ADD_FAILURE() << "no text control " << id;
        return {};
    }
    static void Type(int id, const char* text) {
        QLineEdit* edit = Edit(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromUtf8(text));
    }
    static std::string Title() {
        return Dialog() != nullptr ? Dialog()->windowTitle().toStdString() : std::string();
    }
    // True when tab `index` shows the ICON_ENABLE picture.
    static bool TabShowsEnabled(int index) {
        const QImage shown =
            Tabs()->tabIcon(index).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage enabled = QImage(QStringLiteral(":/icons/ICON_ENABLE.png"))
                                   .scaled(16, 16)
                                   .convertToFormat(QImage::Format_ARGB32);
        return shown == enabled;
    }
    std::string DataFile(const char* name) const {
        return exe_.File(std::string("qvn_temp/") + name);
    }

    static testfiles::TempDir* runtime_;
    testfiles::TempDir exe_; // the executable folder, with qvn_temp made by the start-up
    bool started_ = false;
    MainWindow* window_ = nullptr;
};
inline testfiles::TempDir* DesignDialogTest::runtime_ = nullptr;

// Answers the next modal dialog, a message box, with `button`; records its caption and text.
inline void AnswerQuestion(QMessageBox::StandardButton button, std::string* caption,
                           std::string* text) {
    modal::Answer([button, caption, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        *caption = box->windowTitle().toStdString();
        *text = box->text().toStdString();
        ASSERT_NE(box->button(button), nullptr);
        box->button(button)->click();
    });
}

} // namespace designtest
