// The copy-unit dialog: two lists of unit numbers; Ok does the copy before the dialog ends.
#include "gui/design/dialogs/copy_unit_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "gui/shell/settings_window.h"
#include "ui_DLG_NOISE_COPY.h"

bool CopyUnitDialog_Run(QWidget* owner, int32_t current_unit,
                        const std::function<void(int32_t from, int32_t to)>& copy) {
    QDialog dialog(owner);
    Ui::DlgNoiseCopy ui;
    ui.setupUi(&dialog);
    dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(ui.okButton, &QPushButton::clicked, &dialog, [&dialog, &ui, &copy]() {
        copy(ui.comboFrom->currentIndex(), ui.comboTo->currentIndex());
        dialog.accept();
    });
    QObject::connect(ui.cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    const QStringList numbers{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                              QStringLiteral("4")};
    ui.comboFrom->addItems(numbers);
    ui.comboTo->addItems(numbers);
    ui.comboFrom->setCurrentIndex(current_unit);
    ui.comboTo->setCurrentIndex(current_unit);
    // Centred with the size the filled lists give it. Modal before CenterWindow shows it: Qt
    // fixes a window's modality when it is shown.
    dialog.setModal(true);
    CenterWindow(&dialog);
    return dialog.exec() == QDialog::Accepted;
}
