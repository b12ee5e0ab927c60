// The road of one Build, in one process with the real widgets: the editor opened from the
// menu, a design typed into its controls, Build, the current sample's bytes against the
// builder, the waveform repainted, the left button held on it and the mixed output (volume
// 104/128 with the alternating offset), the release of 100 ms and the silence after it; then
// Save, Initialize and Load of the design; then Config to another format, the sample rebuilt
// for it and heard in it. The sound stream runs on the test back-end, whose buffers the test
// fills itself, so every output byte is known.
#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/design/noise_builder.h"
#include "engine/output/sound_stream.h"
#include "engine/output/voice_mixer.h"
#include "engine/sources/voice_build.h"
#include "engine/view/current_sample.h"
#include "gui/draw/draw.h"
#include "gui/shell/config_dialog.h"
#include "gui/view/view.h"
#include "tests/gui/test_design_dialog_fixture.h"
#include "tests/support/reference_mixer.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_test_backend.h"

namespace designtest {
namespace {

constexpr int kSampleCount = 8820;   // 0.2 s
constexpr int kReleaseFrames = 4410; // 100 ms at 44100 Hz
constexpr int kFadeFrames = 441;     // its last 10 ms

// The design the test types, as the editor must read it back (and clamp it).
NoiseDesign TypedDesign() {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.sample_count = kSampleCount;
    NoiseUnit& first = design.units[0];
    first.points = {{0, 100}, {150, 60}, {50, 0}};
    first.main_osc = {NOISE_WAVE_SAW, 330.5f, 80.0f, 25.0f, 0};
    first.freq_osc = {NOISE_WAVE_SINE, 3.0f, 20.0f, 0.0f, 0};
    first.pan = -30;
    NoiseUnit& second = design.units[1];
    second.enabled = 1;
    second.points = {{0, 50}, {100, 50}, {100, 0}};
    second.main_osc = {NOISE_WAVE_RANDOM, 2000.0f, 30.0f, 0.0f, 1};
    second.pan = 45;
    NoiseDesign_Clamp(&design);
    return design;
}

void ExpectSameUnit(const NoiseUnit& a, const NoiseUnit& b, int index) {
    SCOPED_TRACE("unit " + std::to_string(index + 1));
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.pan, b.pan);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t p = 0; p < a.points.size(); ++p) {
        EXPECT_EQ(a.points[p].time_ms, b.points[p].time_ms) << "point " << p;
        EXPECT_EQ(a.points[p].volume_pct, b.points[p].volume_pct) << "point " << p;
    }
    const NoiseOscillator* left[] = {&a.main_osc, &a.freq_osc, &a.volume_osc};
    const NoiseOscillator* right[] = {&b.main_osc, &b.freq_osc, &b.volume_osc};
    for (int o = 0; o < 3; ++o) {
        EXPECT_EQ(left[o]->type, right[o]->type) << "oscillator " << o;
        EXPECT_EQ(left[o]->frequency_hz, right[o]->frequency_hz) << "oscillator " << o;
        EXPECT_EQ(left[o]->volume_pct, right[o]->volume_pct) << "oscillator " << o;
        EXPECT_EQ(left[o]->offset_pct, right[o]->offset_pct) << "oscillator " << o;
        EXPECT_EQ(left[o]->reverse, right[o]->reverse) << "oscillator " << o;
    }
}

// One 16-bit output sample of a lone play at the mixer's default volume and centre pan: the
// source sample scaled by 104/128 in float and truncated, raised by 256 on the frames that get
// the alternating offset, clipped.
int32_t Mixed16(int32_t raw, bool offset) {
    int32_t value = static_cast<int32_t>(104.0f * static_cast<float>(raw) / 128.0f);
    value = std::clamp(value, -32767, 32767);
    if (offset && value < 32511) value += 256;
    return std::clamp(value, -32766, 32766);
}

// Runs the event loop until `condition` holds, for up to 5 s.
template <typename Condition> bool WaitUntilTrue(Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

int16_t Sample16(const std::vector<uint8_t>& data, size_t index) {
    return static_cast<int16_t>(data[index * 2] | (data[index * 2 + 1] << 8));
}

class EndToEndTest : public DesignDialogTest {
  protected:
    void SetUp() override {
        DesignDialogTest::SetUp();
        SoundStream_UseTestBackend(true);
    }
    void TearDown() override {
        View_SetCursorForTests(false, 0, 0);
        DesignDialogTest::TearDown();
        SoundStream_UseTestBackend(false);
    }
    // Types `text` into an edit as a person does: select everything, then the keys.
    static void Key(int id, const char* text) {
        QLineEdit* edit = Edit(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromUtf8(text));
        ASSERT_EQ(edit->text().toStdString(), text) << id;
    }
    static void Pick(int id, const char* entry) {
        QComboBox* list = Combo(id);
        ASSERT_NE(list, nullptr) << id;
        const int index = list->findText(QString::fromUtf8(entry));
        ASSERT_GE(index, 0) << entry;
        list->setCurrentIndex(index);
    }
    void TriggerMenu(int command) {
        for (QAction* action : window_->findChildren<QAction*>()) {
            if (action->property("commandId").toInt() == command) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << command;
    }
    // The pixel of the view at (x, y) in the presented work surface.
    static QColor ViewPixel(int x, int y) { return QColor(Draw_WorkImage()->pixel(x, y)); }
    void PressOnWave() {
        View_SetCursorForTests(true, 100, 100);
        QTest::mousePress(window_->View(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    }
    void ReleaseOnWave() {
        QTest::mouseRelease(window_->View(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    }
};

TEST_F(EndToEndTest, FromTheEditorToTheLoudspeakerAndBack) {
    Start(false);
    ASSERT_EQ(Dialog(), nullptr);
    TriggerMenu(CMD_EDIT_NOISE);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(ViewPixel(10, 250), QColor(96, 96, 96)); // no sound yet

    // Unit 1, then unit 2, typed into the controls.
    Key(1019, "8820");
    Key(1022, "0.000");
    Key(1051, "100");
    Key(1023, "0.150");
    Key(1052, "60");
    Key(1025, "0.050");
    Key(1055, "0");
    Pick(1013, "saw");
    Key(1005, "330.5");
    Key(1007, "80.0");
    Key(1010, "25.0");
    Pick(1043, "sine");
    Key(1037, "3.0");
    Key(1039, "20.0");
    Key(1056, "-30");
    DesignDialog_SelectTab(1);
    QTest::mouseClick(Button(1021), Qt::LeftButton);
    Key(1022, "0.0");
    Key(1051, "50");
    Key(1023, "0.1");
    Key(1052, "50");
    Key(1025, "0.1");
    Key(1055, "0");
    Pick(1013, "random");
    Key(1005, "2000");
    Key(1007, "30");
    Button(1016)->click(); // Reverse
    Key(1056, "45");

    // Build: the design read back, the current sample the builder's bytes.
    QTest::mouseClick(Button(1), Qt::LeftButton);
    NoiseDesign expected = TypedDesign();
    for (int u = 0; u < 4; ++u)
        ExpectSameUnit(DesignDialog_Design()->units[u], expected.units[u], u);
    EXPECT_EQ(DesignDialog_Design()->sample_count, kSampleCount);
    std::vector<uint8_t> built;
    ASSERT_TRUE(NoiseBuilder_Build(&built, &expected, 2, 44100, 16));
    const PcmBuffer* pcm = CurrentSample_Pcm();
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->channels, 2);
    EXPECT_EQ(pcm->samples_per_second, 44100);
    EXPECT_EQ(pcm->bits_per_sample, 16);
    EXPECT_EQ(pcm->body_count, kSampleCount);
    ASSERT_EQ(pcm->data.size(), built.size());
    EXPECT_TRUE(pcm->data == built);
    // The main window repaints: the waveform fills the bottom of the view.
    EXPECT_TRUE(WaitUntilTrue([&]() { return ViewPixel(10, 250) == QColor(160, 160, 160); }));

    // Hold the left button on the waveform: the sound loops into the output.
    const uint8_t counter = VoiceMixer_TestFrameCounter(16);
    PressOnWave();
    ASSERT_NE(CurrentSample_PlayId(), 0);
    const VoiceTone& tone = CurrentSample_Voice()->tones[0];
    EXPECT_EQ(tone.samples, pcm->data); // the stream's own format: the bytes as built
    const size_t tone_bytes_before = tone.samples.size();
    ReferenceMixer reference(2, 44100, 16, 16, 2, 1, counter);
    const int32_t reference_id = reference.Start(&tone, 1, 1, 1.0f, 100, -1, -1);
    const int held_frames = kSampleCount + 1000; // past the loop's end
    const std::vector<int16_t> held = Fill16(held_frames);
    std::vector<int16_t> expected_held(held.size());
    reference.Fill(reinterpret_cast<uint8_t*>(expected_held.data()),
                   static_cast<int32_t>(expected_held.size() * 2), nullptr, 0);
    EXPECT_TRUE(held == expected_held);
    int sounding = 0;
    for (int frame = 0; frame < held_frames; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            const size_t source = static_cast<size_t>(frame % kSampleCount) * 2 + channel;
            const int32_t want = Mixed16(Sample16(pcm->data, source), OffsetAt(counter, frame));
            ASSERT_EQ(held[static_cast<size_t>(frame) * 2 + channel], want)
                << "frame " << frame << " channel " << channel;
            if (Sample16(pcm->data, source) != 0) ++sounding;
        }
    }
    EXPECT_GT(sounding, held_frames); // a sound, not silence

    // Release: 100 ms more, fading over its last 10 ms, then only the idle offset.
    ReleaseOnWave();
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    reference.Stop(reference_id, 0);
    const int after_frames = kReleaseFrames + 2000;
    const std::vector<int16_t> after = Fill16(after_frames);
    std::vector<int16_t> expected_after(after.size());
    reference.Fill(reinterpret_cast<uint8_t*>(expected_after.data()),
                   static_cast<int32_t>(expected_after.size() * 2), nullptr, 0);
    EXPECT_TRUE(after == expected_after);
    for (int frame = 0; frame < after_frames; ++frame) {
        const int64_t since_start = held_frames + frame;
        const bool offset = OffsetAt(counter, since_start);
        for (int channel = 0; channel < 2; ++channel) {
            const size_t source = static_cast<size_t>(since_start % kSampleCount) * 2 + channel;
            const int32_t full = Mixed16(Sample16(pcm->data, source), offset);
            const int32_t got = after[static_cast<size_t>(frame) * 2 + channel];
            if (frame < kReleaseFrames - kFadeFrames) {
                ASSERT_EQ(got, full) << "release frame " << frame;
            } else if (frame < kReleaseFrames) {
                ASSERT_LE(std::abs(got - (offset ? 256 : 0)), std::abs(full - (offset ? 256 : 0)))
                    << "fade frame " << frame;
            } else {
                ASSERT_EQ(got, offset ? 256 : 0) << "after the release, frame " << frame;
            }
        }
    }

    // Save, Initialize, Load: the design comes back.
    Saver().save_as = exe_.File("road.qvnoise");
    DesignDialog_RunCommand(DESIGN_CMD_SAVE);
    ASSERT_TRUE(testfiles::FileExists(Saver().save_as));
    std::string caption, text;
    AnswerQuestion(QMessageBox::Ok, &caption, &text);
    DesignDialog_RunCommand(DESIGN_CMD_INITIALIZE);
    EXPECT_EQ(DesignDialog_Design()->sample_count, 44100);
    EXPECT_EQ(DesignDialog_Design()->units[1].enabled, 0);
    Chooser().choose = Saver().save_as;
    DesignDialog_RunCommand(DESIGN_CMD_LOAD);
    EXPECT_EQ(Title(), "Design Noise [road.qvnoise]");
    EXPECT_EQ(DesignDialog_Design()->sample_count, kSampleCount);
    // A file keeps no values of "none" oscillators: they come back as 0.
    NoiseDesign saved = TypedDesign();
    for (NoiseUnit& unit : saved.units)
        for (NoiseOscillator* oscillator : {&unit.main_osc, &unit.freq_osc, &unit.volume_osc})
            if (oscillator->type == NOISE_WAVE_NONE) *oscillator = NoiseOscillator{};
    ExpectSameUnit(DesignDialog_Design()->units[0], saved.units[0], 0);
    ExpectSameUnit(DesignDialog_Design()->units[1], saved.units[1], 1);
    EXPECT_EQ(DesignDialog_Design()->units[2].enabled, 0);
    EXPECT_EQ(DesignDialog_Design()->units[3].enabled, 0);
    // Built again, the loaded design gives the same sound.
    QTest::mouseClick(Button(1), Qt::LeftButton);
    EXPECT_TRUE(CurrentSample_Pcm()->data == built);
    EXPECT_TRUE(Messages().empty());

    // Config to 22050 Hz, 8-bit mono: the stream reopens in that format and the sample's tone
    // is rebuilt for it (the sample itself stays as built).
    modal::Answer([](QWidget* dialog) {
        modal::Watchdog(dialog);
        for (const auto& [id, entry] :
             {std::pair{1114, "mono"}, std::pair{1115, "8bit"}, std::pair{1116, "22050Hz"}}) {
            auto* list = qobject_cast<QComboBox*>(FindControl(dialog, id));
            ASSERT_NE(list, nullptr) << id;
            list->setCurrentIndex(list->findText(QString::fromUtf8(entry)));
        }
        qobject_cast<QPushButton*>(FindControl(dialog, 1))->click();
    });
    TriggerMenu(CMD_CONFIG);
    int32_t channels = 0, rate = 0, bits = 0;
    ASSERT_TRUE(SoundStream_GetFormat(&channels, &rate, &bits, nullptr));
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(bits, 8);
    EXPECT_TRUE(CurrentSample_Pcm()->data == built);
    Voice fresh;
    ASSERT_TRUE(Voice_AllocateUnits(&fresh, 1));
    VoiceUnit_InitializePcm(&fresh.units[0]);
    fresh.units[0].pcm = *CurrentSample_Pcm();
    fresh.key = CurrentSample_Voice()->key;
    fresh.tuning = CurrentSample_Voice()->tuning;
    ASSERT_TRUE(Voice_BuildTones(&fresh, 1, 22050, 8));
    Voice_ComputeSteps(&fresh, 22050);
    const VoiceTone& rebuilt = CurrentSample_Voice()->tones[0];
    EXPECT_EQ(rebuilt.samples, fresh.tones[0].samples);
    EXPECT_EQ(rebuilt.body_frames, fresh.tones[0].body_frames);
    EXPECT_EQ(rebuilt.step, fresh.tones[0].step);
    EXPECT_NE(rebuilt.samples.size(), tone_bytes_before);

    // And it is heard in the new format.
    const uint8_t counter8 = VoiceMixer_TestFrameCounter(8);
    PressOnWave();
    ASSERT_NE(CurrentSample_PlayId(), 0);
    ReferenceMixer reference8(1, 22050, 8, 16, 2, 1, counter8);
    reference8.Start(&rebuilt, 1, 1, 1.0f, 100, -1, -1);
    const std::vector<uint8_t> heard = Fill8(3000);
    std::vector<uint8_t> expected_heard(heard.size());
    reference8.Fill(expected_heard.data(), static_cast<int32_t>(expected_heard.size()), nullptr, 0);
    EXPECT_TRUE(heard == expected_heard);
    EXPECT_GT(
        std::count_if(heard.begin(), heard.end(), [](uint8_t b) { return b < 127 || b > 130; }),
        1000);
    ReleaseOnWave();
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace designtest
