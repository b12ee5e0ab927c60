// Menu keys from the shortcut table, and the list of them.
#include "gui/shell/shortcuts.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "engine/shell/ui_text_table.h"

namespace {

// Turns one key name from the table into the text a menu shows: it is read in Qt's portable form
// and written back in the platform's native form.
QString KeyText(const std::string& key) {
    // Keys that are no key sequence of their own ("Ctrl+Wheel") are shown as written.
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdString(key), QKeySequence::PortableText);
    // Only the first key of the parsed sequence is checked for being unknown.
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
        return QString::fromStdString(key);
    return sequence.toString(QKeySequence::NativeText);
}

} // namespace

// Joins the display text of each key the row lists with ", ", so keys "Ctrl+B" and "F5" give
// "Ctrl+B, F5"; a row with no keys gives an empty string.
QString Shortcuts_Text(const ShortcutRow& row) {
    QStringList keys;
    for (const std::string& key : Shortcut_AllKeys(row))
        keys << KeyText(key);
    return keys.join(QStringLiteral(", "));
}

void Shortcuts_Bind(QWidget* window, ShortcutWindow which) {
    // Actions without a "commandId" property, or whose id has no row for this window, are left as
    // they are.
    for (QAction* action : window->findChildren<QAction*>()) {
        const QVariant id = action->property("commandId");
        if (!id.isValid()) continue;
        const ShortcutRow* row = Shortcut_Find(which, id.toInt());
        if (row == nullptr) continue;
        QList<QKeySequence> bound;
        for (const std::string& key : Shortcut_Split(row->bound))
            bound << QKeySequence::fromString(QString::fromStdString(key),
                                              QKeySequence::PortableText);
        // Replaces whatever keys the action had, so a row with an empty bound list clears them.
        action->setShortcuts(bound);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(false);
        window->addAction(action);
        // A menu shows one key of its own; with more than one, the item names them all
        // after a tab, which the menu shows in the key column.
        if (bound.size() + Shortcut_Split(row->also).size() > 1 || bound.isEmpty())
            action->setText(action->text().section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') +
                            Shortcuts_Text(*row));
    }
}

void Shortcuts_ShowList(QWidget* owner) {
    // The dialog lives on the stack and owns the layout, table, items and buttons created below,
    // so all of them go when this function returns.
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("Shortcuts"));
    dialog.setWindowTitle(QString::fromUtf8(UiText_Pick("Shortcuts", "ショートカット一覧")));
    auto* layout = new QVBoxLayout(&dialog);
    // One row per table entry, in the table's order, with window, command and keys columns.
    auto* table = new QTableWidget(kShortcutRows, 3, &dialog);
    table->setHorizontalHeaderLabels({QString::fromUtf8(UiText_Pick("Window", "ウィンドウ")),
                                      QString::fromUtf8(UiText_Pick("Command", "コマンド")),
                                      QString::fromUtf8(UiText_Pick("Keys", "キー"))});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int32_t i = 0; i < kShortcutRows; ++i) {
        const ShortcutRow& row = kShortcuts[i];
        // Any window other than the main one is labelled as the noise design window.
        const char* window = row.window == ShortcutWindow::kMain
                                 ? UiText_Pick("Main window", "メインウィンドウ")
                                 : UiText_Pick("Design Noise", "ノイズデザイン");
        table->setItem(i, 0, new QTableWidgetItem(QString::fromUtf8(window)));
        table->setItem(
            i, 1, new QTableWidgetItem(QString::fromUtf8(UiText_Pick(row.english, row.japanese))));
        table->setItem(i, 2, new QTableWidgetItem(Shortcuts_Text(row)));
    }
    // Columns are sized to their contents first; the keys column then takes the remaining width.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumSize(520, 420);
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button emits rejected, which ends exec below.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}
