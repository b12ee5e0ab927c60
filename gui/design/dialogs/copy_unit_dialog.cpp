// The copy-unit dialog: two lists of unit numbers; Ok does the copy before the dialog ends.
#include "gui/design/dialogs/copy_unit_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "engine/design/noise_design.h"
#include "gui/design/dialogs/design_dialog.h"
#include "gui/shell/settings_window.h"
#include "ui_DLG_NOISE_COPY.h"

namespace {

// Copies unit `from` onto unit `to` and brings the To unit into view. Indexes outside the
// design's units copy nothing.
void CopyUnit(int from, int to) {
    NoiseDesign* design = DesignDialog_Design();
    if (design == nullptr) return;
    const int count = static_cast<int>(design->units.size());
    if (from < 0 || from >= count || to < 0 || to >= count) return;
    // Onto itself the copy changes nothing; only the display follows.
    NoiseUnit_CopyInto(&design->units[to], &design->units[from]);
    DesignDialog_SelectTab(to);
    DesignDialog_ShowUnit(to);
    DesignDialog_RefreshTabIcons();
}

} // namespace

bool CopyUnitDialog_Run(QWidget* owner, int32_t current_unit) {
    QDialog dialog(owner);
    Ui::DlgNoiseCopy ui;
    ui.setupUi(&dialog);
    dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(ui.okButton, &QPushButton::clicked, &dialog, [&dialog, &ui]() {
        CopyUnit(ui.comboFrom->currentIndex(), ui.comboTo->currentIndex());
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
