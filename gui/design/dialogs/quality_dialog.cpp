// The build quality dialog: three lists chosen from the record, read back on Ok.
#include "gui/design/dialogs/quality_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "engine/design/noise_design.h"
#include "gui/shell/settings_window.h"
#include "ui_DLG_NOISE_QUALITY.h"

namespace {

// The list entries in their order, with the value each one stands for.
constexpr int32_t kChannelValues[] = {1, 2};
constexpr int32_t kBitValues[] = {8, 16};
constexpr int32_t kRateValues[] = {11025, 22050, 44100};

// The value of the selected entry; 0 when nothing is selected.
template <size_t N> int32_t SelectedValue(const QComboBox* list, const int32_t (&values)[N]) {
    const int index = list->currentIndex();
    return index >= 0 && index < static_cast<int>(N) ? values[index] : 0;
}

} // namespace

bool QualityDialog_Run(QWidget* owner, BuildQuality* quality) {
    if (quality == nullptr) return false;
    QDialog dialog(owner);
    Ui::DlgNoiseQuality ui;
    ui.setupUi(&dialog);
    dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(ui.okButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(ui.cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    ui.comboChannel->addItems({QStringLiteral("mono"), QStringLiteral("stereo")});
    ui.comboBits->addItems({QStringLiteral("8bit"), QStringLiteral("16bit")});
    ui.comboRate->addItems(
        {QStringLiteral("11025Hz"), QStringLiteral("22050Hz"), QStringLiteral("44100Hz")});
    ui.comboChannel->setCurrentIndex(quality->channels == 2 ? 1 : 0);
    ui.comboBits->setCurrentIndex(quality->bits_per_sample == 8 ? 0 : 1);
    int rate_index = 0; // any rate other than the three shows as 11025 Hz
    if (quality->samples_per_second == 22050) rate_index = 1;
    if (quality->samples_per_second == 44100) rate_index = 2;
    ui.comboRate->setCurrentIndex(rate_index);
    // Centred with the size the filled lists give it. Modal before CenterWindow shows it: Qt
    // fixes a window's modality when it is shown.
    dialog.setModal(true);
    CenterWindow(&dialog);

    if (dialog.exec() != QDialog::Accepted) return false;
    BuildQuality chosen{0, 0, 0};
    chosen.channels = SelectedValue(ui.comboChannel, kChannelValues);
    chosen.bits_per_sample = SelectedValue(ui.comboBits, kBitValues);
    chosen.samples_per_second = SelectedValue(ui.comboRate, kRateValues);
    *quality = chosen;
    return true;
}
