// The program started in the test's process with the Design Noise dialog reachable, and
// helpers that reach the dialog's controls by their ids.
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

#include "engine/design/noise_design.h"
#include "engine/shell/app_config.h"
#include "gui/design/dialogs/design_dialog.h"
#include "gui/shell/app_main.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/settings_window.h"
#include "gui/shell/ui_text.h"
#include "gui/sources/chooser/file_chooser.h"
#include "tests/gui/app_fixture.h"
#include "tests/gui/modal_answer.h"
#include "tests/support/test_files.h"

namespace designtest {

using apptest::AnswerChooser;
using apptest::AnswerSave;
using apptest::Chooser;
using apptest::ChooserLog;
using apptest::Messages;
using apptest::RecordMessage;
using apptest::SaveLog;
using apptest::Saver;
using apptest::Shown;

// Fixture that starts the program and reaches the Design Noise dialog's controls by id. Every
// helper looks the dialog up again through DesignDialog_Window, so each helper acts on whichever
// dialog is open when it is called.
class DesignDialogTest : public apptest::AppTest {
  protected:
    // The program as it starts, then "Edit Noise" unless the dialog opened by itself.
    void Start(bool open_dialog = true) {
        StartApp();
        // The command is sent only when the program started without a fatal failure.
        if (HasFatalFailure()) return;
        if (open_dialog) window_->RunCommand(CMD_EDIT_NOISE);
    }
    void Stop() { StopApp(); }

    static QWidget* Dialog() { return DesignDialog_Window(); }
    // The cast helpers below return null when the id is missing or names another kind of control,
    // because qobject_cast yields null on a type mismatch or a null input.
    static QWidget* Control(int id) { return FindControl(DesignDialog_Window(), id); }
    static QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(Control(id)); }
    static QComboBox* Combo(int id) { return qobject_cast<QComboBox*>(Control(id)); }
    static QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(Control(id)); }
    static QTabBar* Tabs() { return qobject_cast<QTabBar*>(Control(1024)); }
    // Tries a line edit, then a label, then a combo's current item. Any other control records a
    // non-fatal failure and returns an empty string, so the test goes on.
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
        // A failed ASSERT here returns only from Type, not from the calling test.
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromUtf8(text));
    }
    static std::string Title() {
        // Gives an empty string when no dialog is open, so a title can still be compared after the
        // dialog closes.
        return Dialog() != nullptr ? Dialog()->windowTitle().toStdString() : std::string();
    }
    // True when tab `index` shows the ICON_ENABLE picture.
    static bool TabShowsEnabled(int index) {
        // Both pictures are brought to 16x16 ARGB32 first, because QImage equality also requires
        // the same size and format.
        const QImage shown =
            Tabs()->tabIcon(index).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage enabled = QImage(QStringLiteral(":/icons/ICON_ENABLE.png"))
                                   .scaled(16, 16)
                                   .convertToFormat(QImage::Format_ARGB32);
        return shown == enabled;
    }
    std::string DataFile(const char* name) const {
        // For example, DataFile("a.qvnoise") asks exe_ for "qvn_temp/a.qvnoise".
        return exe_.File(std::string("qvn_temp/") + name);
    }
};

// Answers the next modal dialog, a message box, with `button`; records its caption and text.
inline void AnswerQuestion(QMessageBox::StandardButton button, std::string* caption,
                           std::string* text) {
    // The answer is registered before the caller opens the box. The lambda keeps `caption` and
    // `text`, so both must stay alive until the box is answered.
    modal::Answer([button, caption, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed check returns from the lambda alone, without clicking any button.
        ASSERT_NE(box, nullptr);
        *caption = box->windowTitle().toStdString();
        *text = box->text().toStdString();
        // Checked first, so a box without the requested button fails the test rather than
        // dereferencing null.
        ASSERT_NE(box->button(button), nullptr);
        box->button(button)->click();
    });
}

} // namespace designtest
