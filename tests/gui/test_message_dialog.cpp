// The message dialog (translation, only Ok closes it), the system message box (never
// translated) and the About box (version line, "beta test", relabelled heading, Ok and Escape),
// and that their texts fit in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "engine/shell/app_version.h"
#include "engine/shell/ui_text_table.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/ui_text.h"
#include "modal_answer.h"

namespace {

// One record per handler call: the owner pointer and copies of text and caption, kept in strings
// so the entries outlive the char pointers the caller passed.
struct Shown {
    QWidget* owner;
    std::string text;
    std::string caption;
};
// Shared by Record and the tests; SetUp clears it, so each test reads its own calls from index 0
// in call order.
std::vector<Shown> g_shown;

// Installed with ShowMessage_SetHandlerForTests or SystemMessage_SetHandlerForTests, it takes the
// place of the real dialog and appends one entry per call.
void Record(QWidget* owner, const char* text, const char* caption) {
    g_shown.push_back(Shown{owner, text, caption});
}

// Fixture for every test here; the message handlers and the language mode are process-wide, so
// each test starts and ends from the same state.
class MessageDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { g_shown.clear(); }
    // Turns Japanese mode off and removes both handlers, so a test that fails midway does not
    // leave later tests translating or recording.
    void TearDown() override {
        UiText_SetJapaneseMode(false);
        ShowMessage_SetHandlerForTests(nullptr);
        SystemMessage_SetHandlerForTests(nullptr);
    }
};

// A missing or non-label control yields a text naming the id, e.g. "<no label 1000>", so the
// comparison fails with a readable value instead of a null dereference.
QString LabelText(QWidget* dialog, int id) {
    auto* label = qobject_cast<QLabel*>(FindControl(dialog, id));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(id);
}

// Every label and button shows its whole text: its width is at least what its text needs.
void ExpectTextsFit(QWidget* dialog) {
    // sizeHint().width() is the width the text needs; a narrower label or button would clip its
    // text in one of the languages.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
}

// With MURMEL_GRAB_DIR set, the dialog's picture goes there for a person to look at.
void GrabForReview(QWidget* dialog, const QString& name) {
    const QString folder = qEnvironmentVariable("MURMEL_GRAB_DIR");
    // Unset or empty variable: nothing is grabbed, so ordinary runs write no files.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // mkpath above creates the folder and any parents first; the name gives e.g. DLG_ABOUT_ja.png.
    dialog->grab().save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
}

// Translation applies per string: the first call, before Japanese mode, passes through unchanged,
// while later calls may have text, caption, both or neither replaced.
TEST_F(MessageDialogTest, ShowMessageTranslatesTextAndCaptionInJapaneseMode) {
    ShowMessage_SetHandlerForTests(Record);
    QWidget owner;
    ShowMessage(&owner, "initialize sound", "error");
    UiText_SetJapaneseMode(true);
    ShowMessage(&owner, "initialize sound", "error");
    ShowMessage(nullptr, "Open File", "ERROR");
    ShowMessage(nullptr, "release active tone", "fatal");
    // Four calls give four records, including both calls with a null owner.
    ASSERT_EQ(g_shown.size(), 4u);
    EXPECT_EQ(g_shown[0].owner, &owner);
    EXPECT_EQ(g_shown[0].text, "initialize sound");
    EXPECT_EQ(g_shown[0].caption, "error");
    EXPECT_EQ(g_shown[1].text, "initialize sound");
    EXPECT_EQ(g_shown[1].caption, "エラー");
    EXPECT_EQ(g_shown[2].owner, nullptr);
    EXPECT_EQ(g_shown[2].text, "ファイルが開けませんでした");
    EXPECT_EQ(g_shown[2].caption, "エラー");
    EXPECT_EQ(g_shown[3].text, "release active tone");
    EXPECT_EQ(g_shown[3].caption, "fatal");
}

// Even in Japanese mode, the text and caption reach the handler exactly as passed.
TEST_F(MessageDialogTest, SystemMessageIsNeverTranslated) {
    SystemMessage_SetHandlerForTests(Record);
    UiText_SetJapaneseMode(true);
    SystemMessage(nullptr, "open file", "error");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "open file");
    EXPECT_EQ(g_shown[0].caption, "error");
}

TEST_F(MessageDialogTest, OnlyOkClosesTheMessageDialog) {
    // The same checks run in English and then in Japanese; the callback given to modal::Answer
    // inspects the dialog that ShowMessage opens.
    for (const bool japanese : {false, true}) {
        UiText_SetJapaneseMode(japanese);
        bool answered = false;
        modal::Answer([&](QWidget* dialog) {
            modal::Watchdog(dialog);
            EXPECT_EQ(LabelText(dialog, 1000), QStringLiteral("initialize sound"));
            EXPECT_EQ(dialog->windowTitle(),
                      japanese ? QString::fromUtf8("エラー") : QStringLiteral("error"));
            ExpectTextsFit(dialog);
            GrabForReview(dialog, japanese ? QStringLiteral("DLG_MESSAGE_ja")
                                           : QStringLiteral("DLG_MESSAGE_en"));
            // Escape and close() are both tried, and the dialog must still be visible after each;
            // only the Ok button, id 1, ends it.
            QTest::keyClick(dialog, Qt::Key_Escape);
            EXPECT_TRUE(dialog->isVisible()) << "Escape closed the message";
            dialog->close();
            EXPECT_TRUE(dialog->isVisible()) << "the close box closed the message";
            auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, 1));
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->text(), QStringLiteral("Ok"));
            answered = true;
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        ShowMessage(nullptr, "initialize sound", "error");
        // Proves the callback ran before ShowMessage returned, not just that ShowMessage returned.
        EXPECT_TRUE(answered);
    }
}

TEST_F(MessageDialogTest, MessageDialogIsModalAndCentredOverItsOwner) {
    QWidget owner;
    owner.setGeometry(100, 100, 500, 400);
    owner.show();
    // Filled inside the callback, because the dialog no longer exists once ShowMessage returns.
    QRect frame;
    modal::Answer([&](QWidget* dialog) {
        modal::Watchdog(dialog);
        // The owner cannot be used while the message is open.
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->parentWidget(), &owner);
        frame = dialog->frameGeometry();
        QTest::keyClick(dialog, Qt::Key_Return); // Ok is the default button
    });
    ShowMessage(&owner, "read file", "error");
    const QRect reference = owner.frameGeometry();
    // Centred with integer division: if the owner's frame is 500 wide at left 100 and the dialog's
    // frame is 200 wide, the left edge must be 100 + (500 - 200) / 2 = 250.
    EXPECT_EQ(frame.left(), reference.left() + (reference.width() - frame.width()) / 2);
    EXPECT_EQ(frame.top(), reference.top() + (reference.height() - frame.height()) / 2);
}

TEST_F(MessageDialogTest, SystemMessageBoxShowsCaptionAndLines) {
    bool answered = false;
    modal::Answer([&](QWidget* widget) {
        modal::Watchdog(widget);
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("error"));
        // The "\r\n" passed in appears in the box as a single "\n", and the caption stays "error"
        // although Japanese mode is on.
        EXPECT_EQ(box->text(), QStringLiteral("Sound Buffer :\nmin 0.01sec / max 1.00sec"));
        answered = true;
        box->button(QMessageBox::Ok)->click();
    });
    UiText_SetJapaneseMode(true);
    SystemMessage(nullptr, "Sound Buffer :\r\nmin 0.01sec / max 1.00sec", "error");
    EXPECT_TRUE(answered);
}

TEST_F(MessageDialogTest, AboutBoxInBothLanguages) {
    struct Case {
        bool japanese;
        Qt::Key key; // Return presses Ok (the default button); Escape ends with 0
        int result;
        const char* heading;
    };
    // The cases alternate language and key, so each language is closed once with Return (result 1)
    // and once with Escape (result 0).
    const Case cases[] = {
        {.japanese = false, .key = Qt::Key_Return, .result = 1, .heading = "== About =="},
        {.japanese = true,
         .key = Qt::Key_Escape,
         .result = 0,
         .heading = "≪このソフトウェアについて≫"},
        {.japanese = true,
         .key = Qt::Key_Return,
         .result = 1,
         .heading = "≪このソフトウェアについて≫"},
        {.japanese = false, .key = Qt::Key_Escape, .result = 0, .heading = "== About =="},
    };
    // Read once; label 1003 must match this line exactly in both languages.
    const QString version = QString::fromStdString(AppVersion_AboutLine());
    EXPECT_TRUE(version.startsWith(QStringLiteral("version.0.7.1.2 - "))) << version.toStdString();
    for (const Case& c : cases) {
        UiText_SetJapaneseMode(c.japanese);
        modal::Answer([&](QWidget* dialog) {
            modal::Watchdog(dialog);
            EXPECT_EQ(LabelText(dialog, 1001), QString::fromUtf8(c.heading));
            EXPECT_EQ(LabelText(dialog, 1002), QStringLiteral("murmel Noise"));
            // The text of label 1075 is only required to be non-empty.
            EXPECT_FALSE(LabelText(dialog, 1075).isEmpty());
            EXPECT_EQ(LabelText(dialog, 1003), version);
            EXPECT_EQ(LabelText(dialog, 1000), QStringLiteral("beta test"));
            // No caption bar and no Cancel button: Ok is the only button.
            EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), 1);
            EXPECT_NE(FindControl(dialog, 1), nullptr);
            ExpectTextsFit(dialog);
            GrabForReview(dialog, c.japanese ? QStringLiteral("DLG_ABOUT_ja")
                                             : QStringLiteral("DLG_ABOUT_en"));
            QTest::keyClick(dialog, c.key);
        });
        // AboutDialog_Run returns when the key from the table closes the dialog; its result tells
        // Ok from Escape.
        EXPECT_EQ(AboutDialog_Run(nullptr), c.result);
    }
}

// A mouse click on Ok ends with 1, the same as Return in the table above.
TEST_F(MessageDialogTest, AboutOkButtonEndsWithOne) {
    modal::Answer([&](QWidget* dialog) {
        modal::Watchdog(dialog);
        auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, 1));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(AboutDialog_Run(nullptr), 1);
}

} // namespace
