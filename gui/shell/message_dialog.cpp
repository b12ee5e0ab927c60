// The program's message dialog (DLG_MESSAGE), the About box (DLG_ABOUT) and the plain system
// message box.
//
// Sections: the dialogs' font; ShowMessage; SystemMessage; AboutDialog_Run.
#include "gui/shell/message_dialog.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <string>

#include "engine/shell/app_version.h"
#include "engine/shell/ui_text_table.h"
#include "gui/shell/settings_window.h"
#include "gui/shell/ui_text.h"
#include "ui_DLG_ABOUT.h"
#include "ui_DLG_MESSAGE.h"

namespace {

MessageHandler g_show_message_handler = nullptr;
MessageHandler g_system_message_handler = nullptr;

// The installed sans-serif family that has Japanese glyphs, or an empty text. Gothic is the
// Japanese name for sans-serif; proportional faces ("PGothic") read better than the
// fixed-width ones, and Mincho (serif) faces are left out.
QString JapaneseSansFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
        const auto rank = [](const QString& name) {
            if (name.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive) ||
                name.contains(QStringLiteral("Serif"), Qt::CaseInsensitive) ||
                name.contains(QStringLiteral("Mono"), Qt::CaseInsensitive)) {
                return 99;
            }
            if (name.contains(QStringLiteral("PGothic"), Qt::CaseInsensitive)) return 0;
            if (name.contains(QStringLiteral("Gothic"), Qt::CaseInsensitive)) return 1;
            if (name.contains(QStringLiteral("Sans CJK JP"), Qt::CaseInsensitive)) return 2;
            if (name.contains(QStringLiteral("Sans"), Qt::CaseInsensitive)) return 3;
            return 99;
        };
        QString best;
        int best_rank = 99;
        for (const QString& name : families) {
            const int r = rank(name);
            if (r < best_rank) {
                best = name;
                best_rank = r;
            }
        }
        return best;
    }();
    return family;
}

// The dialogs' font: the interface's sans-serif font with a Japanese family behind it for the
// characters it lacks; in Japanese mode the Japanese family comes first, so a line of Japanese
// text is set in one face.
void SetDialogFont(QWidget* dialog) {
    QFont font = dialog->font();
    font.setStyleHint(QFont::SansSerif);
    const QString japanese = JapaneseSansFamily();
    if (!japanese.isEmpty()) {
        QStringList families{font.family()};
        if (UiText_JapaneseMode()) {
            families.prepend(japanese);
        } else {
            families.append(japanese);
        }
        font.setFamilies(families);
    }
    dialog->setFont(font);
}

// Qt lays out "\n" as a line break; a lone "\r" would show as a box, so "\r\n" becomes "\n".
QString MessageText(const char* text) {
    return QString::fromUtf8(text ? text : "")
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Ok ends it; Escape (reject) and the close box are ignored.
class MessageDialog : public QDialog {
  public:
    MessageDialog(QWidget* owner, const QString& text, const QString& caption) : QDialog(owner) {
        ui_.setupUi(this);
        // Modal before CenterWindow shows it: Qt fixes a window's modality when it is shown.
        setModal(true);
        SetDialogFont(this);
        ui_.messageText->setText(text);
        setWindowTitle(caption);
        connect(ui_.okButton, &QPushButton::clicked, this, &QDialog::accept);
        CenterWindow(this);
    }

    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

  private:
    Ui::DlgMessage ui_;
};

} // namespace

void ShowMessage(QWidget* owner, const char* text, const char* caption) {
    const char* shown_text = UiText_TranslateMessage(text ? text : "");
    const char* shown_caption = UiText_TranslateMessage(caption ? caption : "");
    if (g_show_message_handler != nullptr) {
        g_show_message_handler(owner, shown_text, shown_caption);
        return;
    }
    MessageDialog dialog(owner, MessageText(shown_text), QString::fromUtf8(shown_caption));
    dialog.exec();
}

void ShowMessageDetail(QWidget* owner, const char* text, const std::string& detail,
                       const char* caption) {
    std::string shown = UiText_TranslateMessage(text ? text : "");
    if (!detail.empty()) shown += "\n" + detail;
    const char* shown_caption = UiText_TranslateMessage(caption ? caption : "");
    if (g_show_message_handler != nullptr) {
        g_show_message_handler(owner, shown.c_str(), shown_caption);
        return;
    }
    MessageDialog dialog(owner, MessageText(shown.c_str()), QString::fromUtf8(shown_caption));
    dialog.exec();
}

void SystemMessage(QWidget* owner, const char* text, const char* caption) {
    if (g_system_message_handler != nullptr) {
        g_system_message_handler(owner, text ? text : "", caption ? caption : "");
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption ? caption : ""),
                    MessageText(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int AboutDialog_Run(QWidget* owner) {
    QDialog dialog(owner, Qt::Dialog | Qt::FramelessWindowHint);
    Ui::DlgAbout ui;
    ui.setupUi(&dialog);
    dialog.setModal(true);
    SetDialogFont(&dialog);
    ui.versionLine->setText(QString::fromStdString(AppVersion_AboutLine()));
    ui.statusLine->setText(QStringLiteral("beta test"));
    QObject::connect(ui.okButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    CenterWindow(&dialog);
    ApplyDialogText(&dialog);
    // Escape rejects: the dialog ends with 0.
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

void ShowMessage_SetHandlerForTests(MessageHandler handler) {
    g_show_message_handler = handler;
}

void SystemMessage_SetHandlerForTests(MessageHandler handler) {
    g_system_message_handler = handler;
}
