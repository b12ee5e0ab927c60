// Relabelling of dialogs and menus from the text tables.
//
// Sections: finding a control by its id; setting a control's text; ApplyDialogText;
// ApplyMenuText.
#include "gui/shell/ui_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>
#include <QWidget>

#include "engine/shell/ui_text_table.h"

namespace {

// Every numbered control of the Designer files carries its number in this dynamic property.
constexpr const char* kControlIdProperty = "controlId";
// Menu positions looked at and the longest item text read, as the menu text access reads
// them into a 32-character buffer.
constexpr int kMenuPositions = 12;
constexpr int kMenuTextMax = 31;

// Sets the visible text of a control of whatever kind it is: labels and buttons (push
// buttons, check boxes) show `text`, group boxes their title, edit fields their content.
void SetControlText(QWidget* control, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (control->metaObject()->indexOfProperty("text") >= 0) {
        control->setProperty("text", text);
    } else if (control->isWindow()) {
        control->setWindowTitle(text);
    }
}

const char* CurrentColumn(const UiText& row) {
    return UiText_Pick(row.english, row.japanese);
}
const char* OtherColumn(const UiText& row) {
    return UiText_JapaneseMode() ? row.english : row.japanese;
}

} // namespace

QWidget* FindControl(QWidget* dialog, int id) {
    if (dialog == nullptr) return nullptr;
    const QList<QWidget*> widgets = dialog->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QVariant value = widget->property(kControlIdProperty);
        if (value.isValid() && value.toInt() == id) return widget;
    }
    return nullptr;
}

void ApplyDialogText(QWidget* dialog) {
    for (const UiText& row : kDialogTexts) {
        QWidget* control = FindControl(dialog, row.control_id);
        if (control == nullptr) continue;
        SetControlText(control, QString::fromUtf8(CurrentColumn(row)));
    }
}

void ApplyMenuText(QWidget* menu) {
    if (menu == nullptr) return;
    if (qobject_cast<QMenuBar*>(menu) == nullptr && qobject_cast<QMenu*>(menu) == nullptr) return;
    // The action list is copied: relabelling does not change it, but a submenu's own pass
    // must not disturb this one.
    const QList<QAction*> items = menu->actions();
    for (int position = 0; position < kMenuPositions; ++position) {
        if (position >= items.size()) break;
        QAction* item = items[position];
        if (item->isSeparator()) continue;
        const QString text = item->text().left(kMenuTextMax);
        if (text.isEmpty()) continue;
        const UiText* match = nullptr;
        for (const UiText& row : kMenuTexts) {
            if (text == QString::fromUtf8(OtherColumn(row))) {
                match = &row;
                break;
            }
        }
        if (match == nullptr) continue;
        // Only the text changes: the action keeps its command id property and its submenu.
        item->setText(QString::fromUtf8(CurrentColumn(*match)));
        if (QMenu* popup = item->menu()) ApplyMenuText(popup);
    }
}
