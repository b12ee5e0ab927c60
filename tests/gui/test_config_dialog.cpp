// The Config dialog and command: the buffer field's parse and limits, showing and reading a
// record, the labels of both languages, Default then Ok, Cancel, the restart of the stream in
// the new format with the current sample rebuilt for it, and a restart that fails.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/output/voice_mixer.h"
#include "engine/shell/app_config.h"
#include "engine/shell/ui_text_table.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/view/current_sample.h"
#include "gui/shell/app_main.h"
#include "gui/shell/config_dialog.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/ui_text.h"
#include "gui/view/view.h"
#include "tests/gui/app_fixture.h"
#include "tests/gui/modal_answer.h"
#include "tests/support/stream_test_backend.h"
#include "tests/support/test_files.h"

namespace {

constexpr const char* kBufferLimitsText = "Sound Buffer :\r\nmin 0.01sec / max 1.00sec";

struct Shown {
    QWidget* owner;
    std::string text;
    std::string caption;
};
std::vector<Shown> g_messages;        // ShowMessage
std::vector<Shown> g_system_messages; // SystemMessage
void RecordMessage(QWidget* owner, const char* text, const char* caption) {
    g_messages.push_back({owner, text, caption});
}
void RecordSystemMessage(QWidget* owner, const char* text, const char* caption) {
    g_system_messages.push_back({owner, text, caption});
}

QComboBox* List(QWidget* dialog, int id) {
    auto* list = qobject_cast<QComboBox*>(FindControl(dialog, id));
    EXPECT_NE(list, nullptr) << "no list " << id;
    return list;
}
QLineEdit* BufferEdit(QWidget* dialog) {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, 1118));
    EXPECT_NE(edit, nullptr);
    return edit;
}
void Click(QWidget* dialog, int id) {
    auto* button = qobject_cast<QPushButton*>(FindControl(dialog, id));
    ASSERT_NE(button, nullptr) << "no button " << id;
    button->click();
}
std::string Text(QWidget* dialog, int id) {
    QWidget* control = FindControl(dialog, id);
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
    if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(control)) return button->text().toStdString();
    ADD_FAILURE() << "no text control " << id;
    return {};
}
std::vector<std::string> Entries(QWidget* dialog, int id) {
    std::vector<std::string> entries;
    QComboBox* list = List(dialog, id);
    if (list == nullptr) return entries;
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(list->itemText(i).toStdString());
    return entries;
}
std::string Current(QWidget* dialog, int id) {
    QComboBox* list = List(dialog, id);
    return list != nullptr ? list->currentText().toStdString() : std::string();
}
void Choose(QWidget* dialog, int id, const char* entry) {
    QComboBox* list = List(dialog, id);
    ASSERT_NE(list, nullptr);
    const int index = list->findText(QString::fromUtf8(entry));
    ASSERT_GE(index, 0) << entry;
    list->setCurrentIndex(index);
}

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

AppConfig Config(int32_t rate, int32_t bits, int32_t channels, float seconds, int32_t device) {
    AppConfig config;
    AppConfig_SetDefaults(&config);
    config.samples_per_second = rate;
    config.bits_per_sample = bits;
    config.channels = channels;
    config.buffer_seconds = seconds;
    config.device = device;
    return config;
}

// config.bin as it must be on disk: the magic and the eight little-endian fields.
std::vector<uint8_t> ConfigFileBytes(const AppConfig& c) {
    std::vector<uint8_t> bytes;
    testfiles::PutText(&bytes, "qvk_config050504");
    testfiles::PutU32(&bytes, c.samples_per_second);
    testfiles::PutU32(&bytes, c.bits_per_sample);
    testfiles::PutU32(&bytes, c.channels);
    testfiles::PutU32(&bytes, Bits(c.buffer_seconds));
    testfiles::PutU32(&bytes, c.device);
    testfiles::PutU32(&bytes, c.reserved_samples_per_second);
    testfiles::PutU32(&bytes, c.reserved_bits_per_sample);
    testfiles::PutU32(&bytes, c.reserved_channels);
    return bytes;
}

struct Format {
    int32_t channels = 0, rate = 0, bits = 0, frames = 0;
    bool open = false;
};
Format StreamFormat() {
    Format f;
    f.open = SoundStream_GetFormat(&f.channels, &f.rate, &f.bits, &f.frames);
    return f;
}

// Runs ConfigDialog_Run over `record` with no owner; `answer` works the open dialog.
int RunDialog(AppConfig* record, std::function<void(QWidget*)> answer) {
    modal::Answer([answer](QWidget* dialog) {
        modal::Watchdog(dialog);
        answer(dialog);
    });
    return ConfigDialog_Run(nullptr, record);
}

class ConfigDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_messages.clear();
        g_system_messages.clear();
        ShowMessage_SetHandlerForTests(RecordMessage);
        SystemMessage_SetHandlerForTests(RecordSystemMessage);
    }
    void TearDown() override {
        UiText_SetJapaneseMode(false);
        ShowMessage_SetHandlerForTests(nullptr);
        SystemMessage_SetHandlerForTests(nullptr);
    }
};

// The buffer field: "%f"-style parse of at most 9 characters, then the limits 0.01 .. 1.0.
TEST_F(ConfigDialogTest, BufferParseAndLimits) {
    struct Row {
        const char* text;
        bool accepted;
        float seconds; // when accepted
    };
    const Row rows[] = {
        {.text = "0.01", .accepted = true, .seconds = 0.01f},
        {.text = "1", .accepted = true, .seconds = 1.0f},
        {.text = "1.00", .accepted = true, .seconds = 1.0f},
        {.text = "0.009", .accepted = false, .seconds = 0},
        {.text = "1.01", .accepted = false, .seconds = 0},
        {.text = "", .accepted = false, .seconds = 0}, // nothing converted before the end: stays 0
        {.text = "   ", .accepted = false, .seconds = 0}, // blanks only: likewise
        {.text = "abc", .accepted = true, .seconds = 0.1f},
        {.text = "sec", .accepted = true, .seconds = 0.1f},
        {.text = "-0.5", .accepted = false, .seconds = 0},
        {.text = " 0.25", .accepted = true, .seconds = 0.25f},
        {.text = "0.3sec", .accepted = true, .seconds = 0.3f},
        {.text = ".5", .accepted = true, .seconds = 0.5f},
        {.text = "5e-2", .accepted = true, .seconds = 0.05f},
        {.text = "1e9", .accepted = false, .seconds = 0},
        {.text = "0.0100000009", .accepted = true, .seconds = 0.01f}, // read as "0.0100000"
        {.text = "0.00999999", .accepted = false, .seconds = 0},      // read as "0.0099999"
        // Only the decimal form begins with a number: these are taken as 0.1.
        {.text = "nan", .accepted = true, .seconds = 0.1f},
        {.text = "inf", .accepted = true, .seconds = 0.1f},
        // "0" then an "x": 0, below the limit.
        {.text = "0x1p-2", .accepted = false, .seconds = 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("text \"") + row.text + "\"");
        g_system_messages.clear();
        AppConfig record = Config(22050, 8, 1, 0.5f, 0);
        const AppConfig before = record;
        bool stayed_open = false;
        const int result = RunDialog(&record, [&](QWidget* dialog) {
            BufferEdit(dialog)->setText(QString::fromUtf8(row.text));
            Click(dialog, 1);
            stayed_open = dialog->isVisible();
            if (stayed_open) Click(dialog, 2);
        });
        if (row.accepted) {
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(stayed_open);
            EXPECT_TRUE(g_system_messages.empty());
            EXPECT_EQ(Bits(record.buffer_seconds), Bits(row.seconds)) << record.buffer_seconds;
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(stayed_open);
            ASSERT_EQ(g_system_messages.size(), 1u);
            EXPECT_EQ(g_system_messages[0].text, kBufferLimitsText);
            EXPECT_EQ(g_system_messages[0].caption, "error");
            EXPECT_NE(g_system_messages[0].owner, nullptr); // owned by the dialog
            EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
        }
    }
}

// Scanning the same text gives the same answer in the C library's sense, whatever the locale.
TEST_F(ConfigDialogTest, ScanBufferResults) {
    float seconds = -1.0f;
    EXPECT_EQ(ConfigDialog_ScanBuffer("", &seconds), -1);
    EXPECT_EQ(ConfigDialog_ScanBuffer(" \t", &seconds), -1);
    EXPECT_EQ(ConfigDialog_ScanBuffer("x1", &seconds), 0);
    EXPECT_EQ(ConfigDialog_ScanBuffer("+.", &seconds), 0);
    EXPECT_EQ(seconds, -1.0f); // untouched by the refusals
    EXPECT_EQ(ConfigDialog_ScanBuffer("+2.5e", &seconds), 1);
    EXPECT_EQ(seconds, 2.5f);
    EXPECT_EQ(ConfigDialog_ScanBuffer("1e99", &seconds), 1);
    EXPECT_TRUE(std::isinf(seconds));
}

// Every record shows as list entries and "%0.2f"; Ok reads the controls back into a record
// whose reserved fields are the first entries.
TEST_F(ConfigDialogTest, ShowsRecordAndReadsItBack) {
    struct Row {
        AppConfig shown;
        const char *device, *channels, *bits, *rate, *buffer;
        AppConfig read;
    };
    const Row rows[] = {
        {.shown = Config(22050, 8, 1, 0.25f, 0),
         .device = "wave mapper",
         .channels = "mono",
         .bits = "8bit",
         .rate = "22050Hz",
         .buffer = "0.25",
         .read = Config(22050, 8, 1, 0.25f, 0)},
        {.shown = Config(44100, 16, 2, 0.1f, 1),
         .device = "direct sound",
         .channels = "stereo",
         .bits = "16bit",
         .rate = "44100Hz",
         .buffer = "0.10",
         .read = Config(44100, 16, 2, 0.1f, 1)},
        // Values no entry stands for: rate 11025, 16 bits, mono, direct sound.
        {.shown = Config(48000, 12, 3, 0.125f, 7),
         .device = "direct sound",
         .channels = "mono",
         .bits = "16bit",
         .rate = "11025Hz",
         .buffer = "0.12",
         .read = Config(11025, 16, 1, 0.12f, 1)},
    };
    for (const Row& row : rows) {
        AppConfig record = row.shown;
        std::string device, channels, bits, rate, buffer;
        const int result = RunDialog(&record, [&](QWidget* dialog) {
            device = Current(dialog, 1120);
            channels = Current(dialog, 1114);
            bits = Current(dialog, 1115);
            rate = Current(dialog, 1116);
            buffer = BufferEdit(dialog)->text().toStdString();
            Click(dialog, 1);
        });
        EXPECT_EQ(device, row.device);
        EXPECT_EQ(channels, row.channels);
        EXPECT_EQ(bits, row.bits);
        EXPECT_EQ(rate, row.rate);
        EXPECT_EQ(buffer, row.buffer);
        ASSERT_EQ(result, 1);
        AppConfig expected = row.read;
        expected.reserved_samples_per_second = 11025;
        expected.reserved_bits_per_sample = 8;
        expected.reserved_channels = 1;
        EXPECT_EQ(testfiles::ToHex(ConfigFileBytes(record)),
                  testfiles::ToHex(ConfigFileBytes(expected)));
    }
}

// Default puts the defaults into the controls only; Cancel then leaves the record.
TEST_F(ConfigDialogTest, DefaultShowsDefaultsAndCancelKeepsRecord) {
    AppConfig record = Config(11025, 8, 1, 0.75f, 0);
    const AppConfig before = record;
    std::string shown;
    const int result = RunDialog(&record, [&](QWidget* dialog) {
        Click(dialog, 1122);
        shown = Current(dialog, 1120) + "|" + Current(dialog, 1114) + "|" + Current(dialog, 1115) +
                "|" + Current(dialog, 1116) + "|" + BufferEdit(dialog)->text().toStdString();
        Click(dialog, 2);
    });
    EXPECT_EQ(shown, "direct sound|stereo|16bit|44100Hz|0.10");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

// Every numbered control exists; the labels come from the text table (rows 1-9 and 14-15) in
// the mode's language, the channel entries by mode, the other entries always English.
TEST_F(ConfigDialogTest, LabelsInBothLanguages) {
    struct Expected {
        bool japanese;
        std::vector<std::pair<int, std::string>> texts;
        std::vector<std::string> channels;
    };
    const Expected languages[] = {
        {.japanese = false,
         .texts = {{1102, "== Unit Config =="},
                   {1110, "Operation Sound"},
                   {1111, "Channel"},
                   {1112, "Bit/Sample"},
                   {1113, "Sample/Second"},
                   {1121, "Device"},
                   {1117, "Buffer"},
                   {1119, "sec"},
                   {1122, "Default"},
                   {1, "Ok"},
                   {2, "Cancel"}},
         .channels = {"mono", "stereo"}},
        {.japanese = true,
         .texts = {{1102, "≪波形の設定≫"},
                   {1110, "編集音質"},
                   {1111, "チャンネル"},
                   {1112, "サンプルビット"},
                   {1113, "秒間サンプル"},
                   {1121, "デバイス"},
                   {1117, "バッファ"},
                   {1119, "秒"},
                   {1122, "初期値"},
                   {1, "Ok"},
                   {2, "Cancel"}},
         .channels = {"モノラル", "ステレオ"}},
    };
    for (const Expected& language : languages) {
        SCOPED_TRACE(language.japanese ? "Japanese" : "English");
        UiText_SetJapaneseMode(language.japanese);
        AppConfig record = Config(44100, 16, 2, 0.1f, 1);
        RunDialog(&record, [&](QWidget* dialog) {
            EXPECT_EQ(dialog->objectName().toStdString(), "DLG_CONFIG");
            EXPECT_TRUE(dialog->isModal());
            for (const auto& [id, text] : language.texts)
                EXPECT_EQ(Text(dialog, id), text) << "control " << id;
            EXPECT_EQ(Entries(dialog, 1114), language.channels);
            EXPECT_EQ(Entries(dialog, 1120),
                      (std::vector<std::string>{"wave mapper", "direct sound"}));
            EXPECT_EQ(Entries(dialog, 1115), (std::vector<std::string>{"8bit", "16bit"}));
            EXPECT_EQ(Entries(dialog, 1116),
                      (std::vector<std::string>{"11025Hz", "22050Hz", "44100Hz"}));
            EXPECT_NE(FindControl(dialog, 1118), nullptr);
            // Nothing is cut off: every label is as wide as its relabelled text needs.
            for (QLabel* label : dialog->findChildren<QLabel*>())
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            Click(dialog, 2);
        });
    }
}

// The whole program in this process: the Config command through the main window.
// The runtime folder of the instance guard, one for the whole test program: the guard keeps
// the folder it first finds.
const std::string& RuntimeFolder() {
    static testfiles::TempDir folder;
    return folder.path();
}

class ConfigCommandTest : public ConfigDialogTest {
  protected:
    void TearDown() override {
        if (started_) App_Shutdown();
        SoundStream_SetAlsaDeviceName(nullptr);
        SoundStream_UseTestBackend(false);
        ConfigDialogTest::TearDown();
    }
    void Start(bool japanese = false) {
        ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
        if (japanese) apptest::MarkJapanese(exe_);
        if (HasFatalFailure()) return;
        setenv("XDG_RUNTIME_DIR", RuntimeFolder().c_str(), 1);
        apptest::StartInProcess(exe_.path(), "", &started_, &window_);
    }
    std::string ConfigFile() const { return exe_.File("qvn_temp/config.bin"); }
    // Runs the command from the main window; `answer` works the dialog.
    void RunConfig(std::function<void(QWidget*)> answer) {
        modal::Answer([answer](QWidget* dialog) {
            modal::Watchdog(dialog);
            answer(dialog);
        });
        window_->RunCommand(CMD_CONFIG);
    }
    // A sound in the current sample: an 8-bit mono 22050 Hz ramp, rebuilt for the stream.
    std::vector<uint8_t> LoadRamp() {
        PcmBuffer pcm;
        EXPECT_TRUE(PcmBuffer_CreateSilent(&pcm, 1, 22050, 8, 2000));
        for (int i = 0; i < 2000; ++i)
            pcm.data[i] = static_cast<uint8_t>(i * 3);
        const std::string path = exe_.File("ramp.wav");
        EXPECT_TRUE(PcmBuffer_WriteWav(path.c_str(), &pcm, "test "));
        EXPECT_TRUE(CurrentSample_LoadWav(path.c_str()));
        CurrentSample_Rebuild();
        return pcm.data;
    }

    testfiles::TempDir exe_;
    bool started_ = false;
    MainWindow* window_ = nullptr;
};

// Ok restarts the stream in the chosen format, saves config.bin byte for byte and rebuilds
// the current sample's tone in the new format; the playing sample was stopped first.
TEST_F(ConfigCommandTest, OkRestartsStreamInNewFormatAndRebuildsSample) {
    Start();
    const std::vector<uint8_t> ramp = LoadRamp();
    ASSERT_EQ(CurrentSample_Voice()->tones.size(), 1u);
    // 44100 Hz 16-bit stereo: twice the frames, four bytes each.
    EXPECT_EQ(CurrentSample_Voice()->tones[0].samples.size(), ramp.size() * 2 * 4);
    CurrentSample_Play();
    ASSERT_NE(CurrentSample_PlayId(), 0);

    int32_t play_id_in_dialog = -1;
    RunConfig([&](QWidget* dialog) {
        play_id_in_dialog = CurrentSample_PlayId();
        EXPECT_EQ(dialog->parentWidget(), window_);
        Choose(dialog, 1114, "mono");
        Choose(dialog, 1115, "8bit");
        Choose(dialog, 1116, "22050Hz");
        BufferEdit(dialog)->setText("0.05");
        Click(dialog, 1);
    });
    EXPECT_EQ(play_id_in_dialog, 0);
    EXPECT_TRUE(g_messages.empty());

    AppConfig expected = Config(22050, 8, 1, 0.05f, 1);
    expected.reserved_samples_per_second = 11025;
    expected.reserved_bits_per_sample = 8;
    expected.reserved_channels = 1;
    EXPECT_EQ(testfiles::ToHex(testfiles::ReadFile(ConfigFile())),
              testfiles::ToHex(ConfigFileBytes(expected)));
    EXPECT_EQ(std::memcmp(AppConfig_Current(), &expected, sizeof expected), 0);

    const Format format = StreamFormat();
    EXPECT_TRUE(format.open);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.rate, 22050);
    EXPECT_EQ(format.bits, 8);
    EXPECT_EQ(format.frames, 1102); // 22050 x 0.05f truncated
    EXPECT_NE(SoundStream_GetSdlDevice(), 0u);
    // The sound's own format now: the tone holds its bytes as they are.
    ASSERT_EQ(CurrentSample_Voice()->tones.size(), 1u);
    EXPECT_EQ(CurrentSample_Voice()->tones[0].samples, ramp);
}

// Default then Ok from a stored 11025 Hz 8-bit mono wave-mapper setting: the defaults with the
// reserved fields of the absent selectors, and the stream back on "direct sound".
TEST_F(ConfigCommandTest, DefaultThenOkStoresDefaults) {
    SoundStream_SetAlsaDeviceName("null");
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
    ASSERT_TRUE(testfiles::WriteFile(ConfigFile(), ConfigFileBytes(Config(11025, 8, 1, 0.5f, 0))));
    Start();
    EXPECT_EQ(SoundStream_GetSdlDevice(), 0u); // ALSA
    EXPECT_EQ(StreamFormat().rate, 11025);

    RunConfig([](QWidget* dialog) {
        EXPECT_EQ(Current(dialog, 1120), "wave mapper");
        EXPECT_EQ(BufferEdit(dialog)->text().toStdString(), "0.50");
        Click(dialog, 1122);
        Click(dialog, 1);
    });
    EXPECT_TRUE(g_messages.empty());
    const std::vector<uint8_t> expected =
        testfiles::FromHex("71 76 6B 5F 63 6F 6E 66 69 67 30 35 30 35 30 34" // magic
                           "44 AC 00 00 10 00 00 00 02 00 00 00 CD CC CC 3D"
                           "01 00 00 00 11 2B 00 00 08 00 00 00 01 00 00 00");
    EXPECT_EQ(testfiles::ToHex(testfiles::ReadFile(ConfigFile())), testfiles::ToHex(expected));
    const Format format = StreamFormat();
    EXPECT_TRUE(format.open);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.rate, 44100);
    EXPECT_EQ(format.bits, 16);
    EXPECT_EQ(format.frames, 4410);
    EXPECT_NE(SoundStream_GetSdlDevice(), 0u);
}

// Cancel, reached through the menu's Config action, leaves the settings, config.bin and the
// stream as they were (a play of its own goes on sounding: a reopened stream would have ended
// it); only the current sample has been stopped.
TEST_F(ConfigCommandTest, CancelLeavesEverything) {
    SoundStream_UseTestBackend(true);
    Start();
    LoadRamp();
    const AppConfig before = *AppConfig_Current();
    const Format format_before = StreamFormat();
    ASSERT_EQ(format_before.bits, 16);
    ASSERT_EQ(format_before.channels, 2);
    CurrentSample_Play();
    ASSERT_NE(CurrentSample_PlayId(), 0);
    // A looping tone of constant 8000 in the stream's format, played beside the sample.
    VoiceTone tone;
    tone.step = 1.0f;
    tone.body_frames = 1000;
    for (int i = 0; i < tone.body_frames * 2; ++i) {
        tone.samples.push_back(0x40);
        tone.samples.push_back(0x1F);
    }
    const int32_t play = VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1);
    ASSERT_GT(play, 0);
    const auto loudest = []() {
        std::vector<uint8_t> buffer(4410 * 4);
        EXPECT_TRUE(
            SoundStream_TestFill(buffer.data(), static_cast<int32_t>(buffer.size()), nullptr, 0));
        int loudest_sample = 0;
        for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
            const int sample = static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8);
            loudest_sample = std::max(loudest_sample, std::abs(sample));
        }
        return loudest_sample;
    };
    ASSERT_GT(loudest(), 4000);

    QAction* config_action = nullptr;
    for (QAction* action : window_->findChildren<QAction*>())
        if (action->property("commandId").toInt() == CMD_CONFIG) config_action = action;
    ASSERT_NE(config_action, nullptr);
    bool opened = false;
    modal::Answer([&](QWidget* dialog) {
        modal::Watchdog(dialog);
        opened = dialog->objectName() == "DLG_CONFIG";
        Choose(dialog, 1114, "mono");
        Choose(dialog, 1116, "11025Hz");
        BufferEdit(dialog)->setText("0.5");
        Click(dialog, 2);
    });
    config_action->trigger();

    EXPECT_TRUE(opened);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    EXPECT_FALSE(testfiles::FileExists(ConfigFile()));
    EXPECT_EQ(std::memcmp(AppConfig_Current(), &before, sizeof before), 0);
    const Format format = StreamFormat();
    EXPECT_TRUE(format.open);
    EXPECT_EQ(format.channels, format_before.channels);
    EXPECT_EQ(format.rate, format_before.rate);
    EXPECT_EQ(format.frames, format_before.frames);
    EXPECT_GT(loudest(), 4000);
    VoicePlayer_Stop(play, 1);
}

// Config Ok with nothing changed closes the stream and opens it again on the same device and
// format; holding the left button on the waveform afterwards must play into the new stream.
// On the test back-end (every output byte known), SDL2's dummy driver (one device at a time),
// SDL2's disk driver and ALSA's null device behind its file plug-in (both record what they are
// given).
struct HoldCase {
    const char* name;
    bool test_backend;
    int32_t device;     // config.bin's device
    const char* driver; // SDL_AUDIODRIVER for direct sound
    bool recorded;      // the device writes what it plays to the recording
};

void PrintTo(const HoldCase& c, std::ostream* out) {
    *out << c.name;
}

class ConfigUnchangedOkTest : public ConfigCommandTest,
                              public ::testing::WithParamInterface<HoldCase> {
  protected:
    void TearDown() override {
        View_SetCursorForTests(false, 0, 0);
        ConfigCommandTest::TearDown();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

// The loudest 16-bit sample of a recording (or of a buffer the test back-end filled).
int Loudest16(const std::vector<uint8_t>& bytes) {
    int loudest = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        loudest = std::max(loudest, std::abs(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8)));
    return loudest;
}

TEST_P(ConfigUnchangedOkTest, HoldingTheWaveformPlaysAfterOk) {
    const HoldCase& c = GetParam();
    const std::string recording = exe_.File("recording.raw");
    if (c.test_backend) {
        SoundStream_UseTestBackend(true);
    } else if (c.device == 1) {
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    } else {
        SoundStream_SetAlsaDeviceName(("file:FILE=" + recording + ",FORMAT=raw").c_str());
    }
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
    ASSERT_TRUE(
        testfiles::WriteFile(ConfigFile(), ConfigFileBytes(Config(44100, 16, 2, 0.02f, c.device))));
    Start();
    LoadRamp();
    ASSERT_TRUE(SoundStream_IsOpen());

    // The stream runs for a while first: a recording that went on at its old length after the
    // restart would show no new sound at its end for as long.
    if (c.recorded) QTest::qWait(2000);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RunConfig([](QWidget* dialog) { Click(dialog, 1); });
        ASSERT_TRUE(g_messages.empty()) << g_messages[0].text;
        ASSERT_TRUE(SoundStream_IsOpen());
        EXPECT_EQ(SoundStream_GetSdlDevice() != 0, !c.test_backend && c.device == 1);
        const uint8_t counter = VoiceMixer_TestFrameCounter(16);

        // Hold the left button on the waveform for a while, then let go.
        View_SetCursorForTests(true, 100, 100);
        QTest::mousePress(window_->View(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        EXPECT_GT(CurrentSample_PlayId(), 0);
        if (c.test_backend) {
            std::vector<uint8_t> buffer(882 * 4);
            ASSERT_TRUE(SoundStream_TestFill(buffer.data(), static_cast<int32_t>(buffer.size()),
                                             nullptr, 0));
            EXPECT_GT(Loudest16(buffer), 8000);
        } else {
            QElapsedTimer held;
            held.start();
            // Recorded: the end of the recording, the last 20 ms written, holds the sound.
            const auto sounded = [&] {
                if (!c.recorded) return VoiceMixer_TestFrameCounter(16) != counter;
                std::vector<uint8_t> bytes = testfiles::ReadFile(recording);
                const size_t tail = 882 * 4;
                if (bytes.size() > tail) bytes.erase(bytes.begin(), bytes.end() - tail);
                return Loudest16(bytes) > 8000;
            };
            while (!sounded() && held.elapsed() < (c.recorded ? 1000 : 5000))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_TRUE(sounded()) << "nothing mixed in " << held.elapsed() << " ms";
        }
        QTest::mouseRelease(window_->View(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        EXPECT_EQ(CurrentSample_PlayId(), 0);
        // The next round's recording starts empty once the release has sounded: what it then
        // holds comes from the next stream.
        if (c.recorded) {
            QTest::qWait(300);
            ASSERT_TRUE(testfiles::WriteFile(recording, {}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigUnchangedOkTest,
                         ::testing::Values(HoldCase{.name = "test_backend",
                                                    .test_backend = true,
                                                    .device = 1,
                                                    .driver = "",
                                                    .recorded = false},
                                           HoldCase{.name = "sdl_dummy",
                                                    .test_backend = false,
                                                    .device = 1,
                                                    .driver = "dummy",
                                                    .recorded = false},
                                           HoldCase{.name = "sdl_disk",
                                                    .test_backend = false,
                                                    .device = 1,
                                                    .driver = "disk",
                                                    .recorded = true},
                                           HoldCase{.name = "alsa_null_file",
                                                    .test_backend = false,
                                                    .device = 0,
                                                    .driver = "",
                                                    .recorded = true}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) {
                             return std::string(info.param.name);
                         });

// New settings that do not open ("wave mapper" on a device that cannot open) are not kept:
// the previous ones play on, config.bin is not written, and a message says so. When nothing
// opens at all, "initialize active tone" is reported and the next Ok finds the stream closed
// ("release active tone") and starts nothing; nothing is saved either time. In Japanese mode
// only the caption is translated.
class ConfigFailedRestartTest : public ConfigCommandTest,
                                public ::testing::WithParamInterface<bool> {
  protected:
    void TearDown() override {
        SoundStream_SetTestRefusal(nullptr);
        ConfigCommandTest::TearDown();
    }
};

bool RefuseEveryOpen(const StreamParams*) {
    return true;
}

TEST_P(ConfigFailedRestartTest, FailingSettingsKeepThePreviousOnes) {
    const bool japanese = GetParam();
    const std::string caption = japanese ? "エラー" : "error";
    SoundStream_SetAlsaDeviceName("murmel_no_such_device");
    Start(japanese);
    LoadRamp();
    const AppConfig before = *AppConfig_Current();

    RunConfig([](QWidget* dialog) {
        Choose(dialog, 1120, "wave mapper");
        Choose(dialog, 1116, "22050Hz");
        Click(dialog, 1);
    });
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].owner, window_);
    EXPECT_EQ(g_messages[0].text,
              "The sound output does not open with wave mapper, 22050 Hz, 16 bit, stereo, "
              "0.10 s.\r\nThe previous settings are kept: direct sound, 44100 Hz, 16 bit, "
              "stereo, 0.10 s.\r\n" +
                  ConfigFile() + " is not changed.");
    EXPECT_EQ(g_messages[0].caption, caption);
    EXPECT_TRUE(SoundStream_IsOpen());
    EXPECT_NE(SoundStream_GetSdlDevice(), 0u);
    EXPECT_EQ(StreamFormat().rate, 44100);
    EXPECT_EQ(std::memcmp(AppConfig_Current(), &before, sizeof before), 0);
    EXPECT_FALSE(testfiles::FileExists(ConfigFile()));
    // The sample was rebuilt for the stream that plays: holding it sounds.
    ASSERT_EQ(CurrentSample_Voice()->tones.size(), 1u);
    EXPECT_EQ(CurrentSample_Voice()->tones[0].samples.size(), 2000u * 2 * 4);

    // Nothing opens at all (the test back-end refuses every open).
    SoundStream_Release();
    SoundStream_UseTestBackend(true);
    const StreamParams params = AppConfig_ToStreamParams(&before, nullptr);
    ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2));
    SoundStream_SetTestRefusal(RefuseEveryOpen);
    RunConfig([](QWidget* dialog) {
        Choose(dialog, 1115, "8bit");
        Click(dialog, 1);
    });
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[1].owner, window_);
    EXPECT_EQ(g_messages[1].text, "initialize active tone");
    EXPECT_EQ(g_messages[1].caption, caption);
    EXPECT_FALSE(SoundStream_IsOpen());
    EXPECT_EQ(std::memcmp(AppConfig_Current(), &before, sizeof before), 0);
    EXPECT_FALSE(testfiles::FileExists(ConfigFile()));

    SoundStream_SetTestRefusal(nullptr);
    RunConfig([](QWidget* dialog) {
        Choose(dialog, 1115, "8bit");
        Click(dialog, 1);
    });
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[2].owner, window_);
    EXPECT_EQ(g_messages[2].text, "release active tone");
    EXPECT_EQ(g_messages[2].caption, caption);
    EXPECT_FALSE(SoundStream_IsOpen()); // not started again
    EXPECT_FALSE(testfiles::FileExists(ConfigFile()));
}
INSTANTIATE_TEST_SUITE_P(Languages, ConfigFailedRestartTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Japanese" : "English";
                         });

// A start whose config.bin does not open (a device that is missing, values Config cannot
// choose) falls back to the defaults, then to the other device, and says which settings play;
// config.bin is left as it is, the running settings are the ones that play.
TEST_F(ConfigCommandTest, StartFallsBackWhenTheSavedSettingsDoNotOpen) {
    SoundStream_SetAlsaDeviceName("murmel_no_such_device");
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
    const std::vector<uint8_t> saved = ConfigFileBytes(Config(22050, 8, 1, 0.05f, 0));
    ASSERT_TRUE(testfiles::WriteFile(ConfigFile(), saved));
    Start();
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].owner, window_);
    EXPECT_EQ(g_messages[0].caption, "error");
    EXPECT_EQ(g_messages[0].text,
              ConfigFile() +
                  ":\r\nthe sound output does not open with the saved settings (wave mapper, "
                  "22050 Hz, 8 bit, mono, 0.05 s).\r\nThe default settings are used: direct "
                  "sound, 44100 Hz, 16 bit, stereo, 0.10 s.\r\nThe file is left as it is; "
                  "Setting - Config chooses other settings.");
    EXPECT_NE(SoundStream_GetSdlDevice(), 0u);
    EXPECT_EQ(StreamFormat().rate, 44100);
    AppConfig defaults;
    AppConfig_SetDefaults(&defaults);
    EXPECT_EQ(std::memcmp(AppConfig_Current(), &defaults, sizeof defaults), 0);
    EXPECT_EQ(testfiles::ReadFile(ConfigFile()), saved);
}

TEST_F(ConfigCommandTest, StartWithCraftedSettingsUsesTheOtherDeviceWhenTheDefaultsFail) {
    SoundStream_SetAlsaDeviceName("null");
    setenv("SDL_AUDIODRIVER", "murmel_no_such_driver", 1);
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
    const std::vector<uint8_t> saved = ConfigFileBytes(Config(44100, 16, 64, 0.1f, 1));
    ASSERT_TRUE(testfiles::WriteFile(ConfigFile(), saved));
    Start();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].text.find(":\r\nthe saved sound settings cannot be used (64 "
                                      "channels).\r\nThe other device is used with the default "
                                      "format: wave mapper, 44100 Hz"),
              std::string::npos)
        << g_messages[0].text;
    EXPECT_TRUE(SoundStream_IsOpen());
    EXPECT_EQ(SoundStream_GetSdlDevice(), 0u); // ALSA
    EXPECT_EQ(AppConfig_Current()->device, 0);
    EXPECT_EQ(testfiles::ReadFile(ConfigFile()), saved);
}

// Nothing opens: "initialize sound" and the start ends with 1, as before.
TEST_F(ConfigCommandTest, StartWhereNothingOpensEndsWithOne) {
    SoundStream_UseTestBackend(true);
    SoundStream_SetTestRefusal(RefuseEveryOpen);
    ASSERT_EQ(std::system(("mkdir -p " + exe_.File("qvn_temp")).c_str()), 0);
    setenv("XDG_RUNTIME_DIR", RuntimeFolder().c_str(), 1);
    AppStartOptions options;
    options.executable_folder = exe_.path();
    options.run_loop = false;
    EXPECT_EQ(App_Run(options), 1);
    SoundStream_SetTestRefusal(nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    // The specified text first, then the device and the cause.
    EXPECT_EQ(g_messages[0].text.rfind("initialize sound\ndirect sound (SDL2): ", 0), 0u)
        << g_messages[0].text;
    EXPECT_FALSE(SoundStream_IsOpen());
}

} // namespace
