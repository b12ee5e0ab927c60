// The Config command and DLG_CONFIG.
//
// Sections: the current settings; the buffer field's scan; the dialog (show a record, read the
// controls back, Default, Ok); the command.
#include "gui/shell/config_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "engine/output/sound_stream.h"
#include "engine/shell/number_text.h"
#include "engine/shell/sound_settings.h"
#include "engine/shell/ui_text_table.h"
#include "engine/view/current_sample.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/settings_window.h"
#include "gui/shell/ui_text.h"
#include "ui_DLG_CONFIG.h"

namespace {

AppConfig MakeDefaults() {
    AppConfig config;
    AppConfig_SetDefaults(&config);
    return config;
}

AppConfig g_current = MakeDefaults();

// The stream the Config command opens: 16 play slots of 2 tones, as at start-up.
constexpr int32_t kPlaySlots = 16;
constexpr int32_t kTonesPerSlot = 2;

// The buffer field: its text is read up to 9 characters; the length is accepted from 0.01 to
// 1.0 s, both compared as floats and both allowed.
constexpr int kBufferTextMax = 9;
constexpr float kBufferMinSeconds = 0.01f;
constexpr float kBufferMaxSeconds = 1.0f;
constexpr float kBufferFallbackSeconds = 0.1f; // a text that does not begin with a number
constexpr const char* kBufferLimitsText = "Sound Buffer :\r\nmin 0.01sec / max 1.00sec";

// The list entries; the list index is what is stored and read back.
constexpr const char* kDeviceEntries[] = {"wave mapper", "direct sound"};
constexpr const char* kBitsEntries[] = {"8bit", "16bit"};
constexpr const char* kRateEntries[] = {"11025Hz", "22050Hz", "44100Hz"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A float as "%0.2f" writes it, with "." as the decimal point whatever the locale says.
QString FormatSeconds(float seconds) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(seconds),
                                      std::chars_format::fixed, 2);
    return QString::fromLatin1(text, result.ec == std::errc() ? result.ptr - text : 0);
}

class ConfigDialog : public QDialog {
  public:
    ConfigDialog(QWidget* owner, AppConfig* record) : QDialog(owner), record_(record) {
        ui_.setupUi(this);
        connect(ui_.okButton, &QPushButton::clicked, this, &ConfigDialog::OnOk);
        connect(ui_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
        connect(ui_.defaultButton, &QPushButton::clicked, this, &ConfigDialog::OnDefault);

        // Modal before CenterWindow shows it: Qt fixes a window's modality when it is shown.
        setModal(true);
        layout()->activate();
        CenterWindow(this);
        ApplyDialogText(this);

        for (const char* entry : kDeviceEntries)
            ui_.deviceList->addItem(QString::fromUtf8(entry));
        ui_.channelList->addItem(QString::fromUtf8(UiText_Pick("mono", "モノラル")));
        ui_.channelList->addItem(QString::fromUtf8(UiText_Pick("stereo", "ステレオ")));
        for (const char* entry : kBitsEntries)
            ui_.bitsList->addItem(QString::fromUtf8(entry));
        for (const char* entry : kRateEntries)
            ui_.rateList->addItem(QString::fromUtf8(entry));
        ShowRecord(*record_);
        AlignColumns();

        // The relabelled texts and the filled lists may have changed the dialog's fixed size:
        // centre it again with the size it now has. Labels inside the group box reach the
        // dialog's layout through posted layout requests, so those are handled first.
        const QSize centred_size = size();
        QCoreApplication::sendPostedEvents(ui_.soundGroup, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
        layout()->activate();
        if (size() != centred_size) CenterWindow(this);
    }

  private:
    // The labels inside the group box and those below it take one width, and the rows below
    // start where the group's rows start, so that the lists line up in one column.
    void AlignColumns() {
        QLabel* const labels[] = {ui_.channelLabel, ui_.bitsLabel, ui_.rateLabel, ui_.deviceLabel,
                                  ui_.bufferLabel};
        int label_width = 0;
        for (QLabel* label : labels)
            label_width = std::max(label_width, label->sizeHint().width());
        for (QLabel* label : labels)
            label->setMinimumWidth(label_width);
        const QMargins frame = ui_.soundGroup->contentsMargins();
        const QMargins rows = ui_.soundGroup->layout()->contentsMargins();
        ui_.outputLayout->setContentsMargins(frame.left() + rows.left(), 0,
                                             frame.right() + rows.right(), 0);
    }

    void ShowRecord(const AppConfig& record) {
        ui_.deviceList->setCurrentIndex(record.device != 0 ? 1 : 0);
        ui_.channelList->setCurrentIndex(record.channels == 2 ? 1 : 0);
        ui_.bitsList->setCurrentIndex(record.bits_per_sample == 8 ? 0 : 1);
        int rate_entry = 0;
        if (record.samples_per_second == 22050) rate_entry = 1;
        if (record.samples_per_second == 44100) rate_entry = 2;
        ui_.rateList->setCurrentIndex(rate_entry);
        // The reserved format fields have no controls in this dialog: nothing shows them.
        ui_.bufferEdit->setText(FormatSeconds(record.buffer_seconds));
    }

    // Every field starts at 0; a list without a selection leaves its field so.
    AppConfig ReadRecord() const {
        AppConfig record = {};
        static constexpr int32_t kDevices[] = {0, 1};
        static constexpr int32_t kChannels[] = {1, 2};
        static constexpr int32_t kBits[] = {8, 16};
        static constexpr int32_t kRates[] = {11025, 22050, 44100};
        const auto pick = [](const QComboBox* list, const int32_t* values, int count) {
            const int index = list->currentIndex();
            return index >= 0 && index < count ? values[index] : 0;
        };
        record.device = pick(ui_.deviceList, kDevices, 2);
        record.channels = pick(ui_.channelList, kChannels, 2);
        record.bits_per_sample = pick(ui_.bitsList, kBits, 2);
        record.samples_per_second = pick(ui_.rateList, kRates, 3);
        // The reserved selectors are absent: they read as their first entries.
        record.reserved_samples_per_second = kRates[0];
        record.reserved_bits_per_sample = kBits[0];
        record.reserved_channels = kChannels[0];

        const QByteArray text = ui_.bufferEdit->text().left(kBufferTextMax).toUtf8();
        float seconds = 0.0f;
        const int32_t scanned = ConfigDialog_ScanBuffer(text.constData(), &seconds);
        if (scanned == 1) {
            record.buffer_seconds = seconds;
        } else if (scanned == 0) {
            record.buffer_seconds = kBufferFallbackSeconds;
        }
        return record;
    }

    void OnDefault() {
        AppConfig defaults;
        AppConfig_SetDefaults(&defaults);
        ShowRecord(defaults);
    }

    void OnOk() {
        const AppConfig record = ReadRecord();
        // Written so that a value that is not a number is refused as well.
        if (!(record.buffer_seconds >= kBufferMinSeconds &&
              record.buffer_seconds <= kBufferMaxSeconds)) {
            SystemMessage(this, kBufferLimitsText, "error");
            return;
        }
        *record_ = record;
        accept();
    }

    Ui::DLG_CONFIG ui_;
    AppConfig* record_;
};

} // namespace

AppConfig* AppConfig_Current() {
    return &g_current;
}

void AppConfig_SetCurrent(const AppConfig* config) {
    if (config != nullptr) g_current = *config;
}

int32_t ConfigDialog_ScanBuffer(const char* text, float* seconds) {
    if (text == nullptr) return -1;
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    if (*p == '\0') return -1;

    // Only the decimal form: "nan", "inf" and hexadecimal numbers, which the C library's
    // scanner would also take, do not begin with a number here. Converted as the C library
    // converts it (too large: infinity; too small: 0), with "." as the decimal point whatever
    // the locale says.
    std::string number;
    if (!NumberText_ScanDecimal(p, &number)) return 0;
    *seconds = NumberText_ToFloat(number);
    return 1;
}

int ConfigDialog_Run(QWidget* owner, AppConfig* config) {
    if (config == nullptr) return 0;
    ConfigDialog dialog(owner, config);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

void ConfigCommand_Run(QWidget* owner) {
    // The stream is about to close: nothing may go on reading the current sample's tones.
    CurrentSample_Stop(true);
    AppConfig working = g_current;
    if (ConfigDialog_Run(owner, &working) == 0) return;

    // The old device may finish closing while the new one opens.
    if (!SoundStream_ReleaseForRestart()) {
        // The stream was not open (nothing opened at an earlier Ok): only a new start brings
        // it back.
        ShowMessage(owner, "release active tone", "error");
        return;
    }
    char path[kPathMax] = {};
    const bool have_path = FormatPath(path, "%s/%s", SmallFiles_Folder(), "config.bin");
    // New settings that do not open are neither kept nor saved: the settings that played
    // before open again (or, when they fail now too, the defaults, then the other device).
    const SoundSettingsResult sound =
        SoundSettings_Open(working, &g_current, owner, kPlaySlots, kTonesPerSlot);
    if (sound.choice == SOUND_SETTINGS_NONE) {
        ShowMessage(owner, "initialize active tone", "error");
        return;
    }
    if (sound.choice == SOUND_SETTINGS_CHOSEN) {
        // A failed write is not reported (the settings still apply to this run).
        if (have_path) AppConfig_Save(path, &working);
        g_current = working;
    } else {
        g_current = sound.used;
    }
    CurrentSample_Rebuild();
    if (sound.choice != SOUND_SETTINGS_CHOSEN) {
        const std::string text =
            SoundSettings_ConfigMessage(have_path ? path : nullptr, working, sound);
        ShowMessage(owner, text.c_str(), "error");
    }
}
