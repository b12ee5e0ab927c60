// The fixture of the Design Noise dialog's tests in the running program (history, Auto Build,
// keys, sound): the dialog's items and menus, a saved design, and the stream's capture back-end
// whose mix tells whether something played.
#pragma once

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

#include <functional>
#include <string>
#include <vector>

#include "engine/design/design_history.h"
#include "engine/design/design_json.h"
#include "engine/design/design_locks.h"
#include "engine/design/design_presets.h"
#include "engine/design/design_random.h"
#include "engine/design/design_work_copy.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/output/voice_mixer.h"
#include "engine/shell/shortcut_table.h"
#include "engine/shell/ui_text_table.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/view/current_sample.h"
#include "gui/shell/help.h"
#include "gui/shell/shortcuts.h"
#include "tests/gui/test_design_dialog_fixture.h"
#include "tests/support/stream_test_backend.h"

namespace designtest {

inline QAction* Item(const char* name) {
    QWidget* dialog = DesignDialog_Window();
    QAction* action = dialog != nullptr ? dialog->findChild<QAction*>(name) : nullptr;
    EXPECT_NE(action, nullptr) << name;
    return action;
}

inline QMenu* PresetMenu() {
    QWidget* dialog = DesignDialog_Window();
    return dialog != nullptr ? dialog->findChild<QMenu*>("menuPresets") : nullptr;
}

inline NoiseDesign Design() {
    return *DesignDialog_Design();
}

// The design file that the chooser hands to Load: the starting design with a saw at 300 Hz.
inline std::string SaveSawDesign(const testfiles::TempDir& dir) {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.units[0].main_osc = {NOISE_WAVE_SAW, 300.0f, 80.0f, 0.0f, 0};
    const std::string path = dir.File("saw.qvnoise");
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
    return path;
}

// The program started on the stream's capture back-end, so that what plays can be mixed.
class DesignExtrasTest : public DesignDialogTest {
  protected:
    void StartCapturing() {
        SoundStream_UseTestBackend(true);
        Start();
    }
    void TearDown() override {
        DesignDialogTest::TearDown();
        SoundStream_UseTestBackend(false);
        UiText_SetJapaneseMode(false);
    }
    // Mixes one buffer; true when it holds more than silence with the mixer's alternating
    // one-step offset.
    static bool MixSounds() {
        int32_t channels = 0, rate = 0, bits = 0, frames = 0;
        if (!SoundStream_GetFormat(&channels, &rate, &bits, &frames)) return false;
        std::vector<uint8_t> buffer(static_cast<size_t>(frames) * channels * bits / 8);
        EXPECT_TRUE(
            SoundStream_TestFill(buffer.data(), static_cast<int32_t>(buffer.size()), nullptr, 0));
        for (size_t i = 0; i < buffer.size(); i += bits / 8) {
            const int value = bits == 8 ? (buffer[i] - 128) * 256
                                        : static_cast<int16_t>(buffer[i] | (buffer[i + 1] << 8));
            if (value > 256 || value < 0) return true;
        }
        return false;
    }
    // Mixes `seconds` of output; true when any of it sounded.
    static bool MixSeconds(double seconds) {
        int32_t channels = 0, rate = 0, bits = 0, frames = 0;
        if (!SoundStream_GetFormat(&channels, &rate, &bits, &frames) || frames <= 0) return false;
        bool sounded = false;
        for (double done = 0.0; done < seconds; done += static_cast<double>(frames) / rate)
            sounded |= MixSounds();
        return sounded;
    }
    // Plays once: sounds now, and is silent once the sound's length has passed.
    static void ExpectPlayedOnce(const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(MixSounds()) << "plays at once";
        MixSeconds(DesignDialog_Design()->sample_count / 44100.0 + 0.3);
        EXPECT_FALSE(MixSounds()) << "played once, not looping";
    }
};

// The current sample holds the builder's bytes for the editor's design.
inline bool HoldsTheDesignsSound() {
    NoiseDesign copy = *DesignDialog_Design();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(NoiseBuilder_Build(&bytes, &copy, 2, 44100, 16));
    const PcmBuffer* pcm = CurrentSample_Pcm();
    return pcm != nullptr && !bytes.empty() && pcm->data == bytes;
}

// Empties the current sample, so that a build shows.
inline void ForgetTheSound() {
    CurrentSample_Stop(true);
    PcmBuffer* pcm = CurrentSample_Pcm();
    ASSERT_NE(pcm, nullptr);
    PcmBuffer_Release(pcm);
    pcm->body_count = 0;
}

// The offscreen platform leaves the main window active: the dialog is made the active window
// directly, as a click on it would, so that focus changes and its keys reach it.
inline void ActivateDialog() {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(DesignDialog_Window());
    QT_WARNING_POP
}

} // namespace designtest
