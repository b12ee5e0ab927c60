// The user guide's window.
#include "gui/shell/help.h"

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "engine/shell/ui_text_table.h"

namespace {

QPointer<QDialog> g_guide;

} // namespace

void Help_ShowGuide(QWidget* owner) {
    if (g_guide == nullptr) {
        // Owned by the main window when there is one, so that it goes with the program; it
        // stays open beside the other windows.
        auto* dialog = new QDialog(owner);
        dialog->setObjectName(QStringLiteral("UserGuide"));
        dialog->setAttribute(Qt::WA_DeleteOnClose, true);
        dialog->setWindowTitle(QString::fromUtf8(UiText_Pick("User Guide", "ユーザーガイド")));
        auto* layout = new QVBoxLayout(dialog);
        auto* browser = new QTextBrowser(dialog);
        browser->setObjectName(QStringLiteral("guideText"));
        browser->setOpenExternalLinks(true);
        QFile file(QStringLiteral(":/doc/user-guide.md"));
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                            : QStringLiteral("user-guide.md");
        browser->setMarkdown(text);
        layout->addWidget(browser);
        dialog->resize(720, 640);
        g_guide = dialog;
    }
    g_guide->show();
    g_guide->raise();
    g_guide->activateWindow();
}

QWidget* Help_GuideWindow() {
    return g_guide.data();
}
