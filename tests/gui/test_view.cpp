// The main view: the waveform of 8-bit and 16-bit sounds, grid and centre line, scroll bar,
// position readout and frame-rate display at pixel level; click-and-hold to play with the
// release; the mouse input state and grab; DrawNumber.
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/design/noise_builder.h"
#include "engine/shell/frame_clock.h"
#include "engine/view/current_sample.h"
#include "gui/draw/draw.h"
#include "gui/view/view.h"
#include "gui/view/view_widget.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_test_backend.h"

namespace {

constexpr uint32_t kBackground = 0x606060, kWave = 0xA0A0A0, kGrid = 0xFFA0A0;

uint32_t g_now = 0;
uint32_t FakeTick() {
    return g_now;
}
void FakeSleep(uint32_t milliseconds) {
    g_now += milliseconds;
}

bool Sounds(const std::vector<int16_t>& samples) {
    for (int16_t s : samples)
        if (s != 0 && s != 256) return true; // beyond the mixer's idle offset
    return false;
}

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PitchTable_Initialize();
        ASSERT_TRUE(OpenTestStream(2, 44100, 16));
        ASSERT_TRUE(Draw_Startup(nullptr, nullptr));
        ASSERT_TRUE(Draw_CreateScreen(nullptr, 1920, 272, 1));
        ASSERT_TRUE(Draw_LoadBitmap("BMP_TENKEY", 15, 0));
        ASSERT_TRUE(Draw_LoadBitmap("BMP_SCROLL_H", 3, 0));
        tenkey_ = *Draw_SlotImage(15);
        scroll_ = *Draw_SlotImage(3);
        g_now = 100000;
        FrameClock_SetForTests(FakeTick, FakeSleep);
        Input_Reset();
        Input_NextFrame();
        CurrentSample_Initialize();
        View_Initialize();
        View_SetCursorForTests(true, -1000, -1000);
        widget_.resize(320, 272);
    }
    void TearDown() override {
        if (Input_LeftHeld()) Input_RecordButton(&widget_, INPUT_LEFT_UP);
        if (Input_RightHeld()) Input_RecordButton(&widget_, INPUT_RIGHT_UP);
        View_SetCursorForTests(false, 0, 0);
        FrameClock_SetForTests(nullptr, nullptr);
        CurrentSample_Release();
        SoundStream_Release();
        SoundStream_UseTestBackend(false);
        Draw_Shutdown(nullptr);
    }

    // Makes the current sample `frames` frames of the given format; `value(i, channel)` gives
    // each sample (unsigned byte or signed 16-bit).
    void SetSound(int bits, int channels, int rate, int frames,
                  const std::function<int(int, int)>& value) {
        PcmBuffer* pcm = CurrentSample_Pcm();
        ASSERT_NE(pcm, nullptr);
        *pcm = PcmBuffer{};
        pcm->channels = channels;
        pcm->samples_per_second = rate;
        pcm->bits_per_sample = bits;
        pcm->body_count = frames;
        pcm->data.resize(size_t(frames) * channels * bits / 8);
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                const int v = value(i, c);
                if (bits == 8) {
                    pcm->data[size_t(i) * channels + c] = uint8_t(v);
                } else {
                    const size_t at = (size_t(i) * channels + c) * 2;
                    pcm->data[at] = uint8_t(v & 0xFF);
                    pcm->data[at + 1] = uint8_t((v >> 8) & 0xFF);
                }
            }
        }
        CurrentSample_Rebuild();
    }

    void Update(int x, int y, bool force = false) {
        View_SetCursorForTests(true, x, y);
        View_Update(&widget_, force);
    }
    void Press(int x, int y) {
        Input_RecordButton(&widget_, INPUT_LEFT_DOWN);
        Update(x, y);
    }
    void Release(int x, int y) {
        Input_RecordButton(&widget_, INPUT_LEFT_UP);
        Update(x, y);
    }

    uint32_t Work(int x, int y) const { return Draw_WorkImage()->pixel(x, y) & 0xFFFFFF; }

    // The 8 x 8 block at (x, y) shows glyph cell `cell` of the digit row over `background`.
    void ExpectGlyph(int x, int y, int cell, uint32_t background) const {
        for (int dy = 0; dy < 8; ++dy) {
            for (int dx = 0; dx < 8; ++dx) {
                const uint32_t glyph = tenkey_.pixel(8 * cell + dx, 96 + dy) & 0xFFFFFF;
                ASSERT_EQ(Work(x + dx, y + dy), glyph != 0 ? glyph : background)
                    << "cell " << cell << " at " << x + dx << "," << y + dy;
            }
        }
    }
    void ExpectBlank(int x, int y, uint32_t background) const {
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                ASSERT_EQ(Work(x + dx, y + dy), background) << x + dx << "," << y + dy;
    }
    // The readout: six cells at (8, 8); 'b' blank, '-' minus, digits.
    void ExpectReadout(const char* cells) const {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            if (cells[k] == 'b')
                ExpectBlank(8 + 8 * k, 8, kBackground);
            else
                ExpectGlyph(8 + 8 * k, 8, cells[k] == '-' ? 10 : cells[k] - '0', kBackground);
        }
    }

    // Rows of column x drawn in the wave colour (the centre row counted as wave).
    int WaveTop(int x) const {
        int top = 256;
        while (top > 0 && (Work(x, top - 1) == kWave || (top - 1 == 128)))
            --top;
        return top;
    }

    ViewWidget widget_;
    QImage tenkey_;
    QImage scroll_;
};

TEST_F(ViewTest, EmptySampleShowsBackgroundAndInactiveBarWithoutReadout) {
    Update(100, 100, true);
    for (int y = 20; y < 256; y += 3)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(Work(x, y), kBackground) << x << "," << y;
    ExpectReadout("bbbbbb"); // samples per second 0: no readout
    // Inactive scroll bar: plain arrows, the track without thumb.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(Work(x, 256 + y), scroll_.pixel(x, y) & 0xFFFFFF);
            ASSERT_EQ(Work(304 + x, 256 + y), scroll_.pixel(16 + x, y) & 0xFFFFFF);
        }
    }
    for (int x = 16; x < 304; ++x)
        ASSERT_EQ(Work(x, 264), scroll_.pixel(48 + (x - 16) % 128, 8) & 0xFFFFFF);
    // The frame rate: label at right - 44, "0" in the second cell.
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 24; ++dx) {
            const uint32_t label = tenkey_.pixel(112 + dx, 96 + dy) & 0xFFFFFF;
            ASSERT_EQ(Work(276 + dx, 2 + dy), label != 0 ? label : kBackground);
        }
    ExpectBlank(300, 2, kBackground);
    ExpectGlyph(308, 2, 0, kBackground);
}

TEST_F(ViewTest, SixteenBitColumnsRunFromTheFirstChannelsSampleToTheBottom) {
    // Frame i: first channel (i % 200 - 100) * 256, second channel full scale (ignored).
    SetSound(16, 2, 44100, 1000,
             [](int i, int c) { return c == 0 ? (i % 200 - 100) * 256 : -32768; });
    Update(-1000, -1000, true);
    for (int x = 0; x < 320; ++x) {
        SCOPED_TRACE(x);
        const int top = 128 - (x % 200 - 100);
        if (x >= 60 && top > 20) { // clear of the readout
            ASSERT_EQ(Work(x, top - 1), top - 1 == 128 ? kGrid : kBackground);
        }
        ASSERT_EQ(WaveTop(x), top == 129 ? 128 : top); // the centre row joins the wave
        ASSERT_EQ(Work(x, 255), kWave);
        ASSERT_EQ(Work(x, 128), kGrid); // centre line over the wave
    }
}

TEST_F(ViewTest, EightBitColumnsStandOnTheBottomEdge) {
    // Frame i: byte i % 256 on the first channel, mono; 0 draws nothing, 255 almost all.
    SetSound(8, 1, 22050, 1000, [](int i, int) { return i % 256; });
    Update(-1000, -1000, true);
    EXPECT_EQ(Work(0, 255), kBackground); // byte 0: top at the bottom, empty column
    for (int x = 1; x < 256; ++x) {
        SCOPED_TRACE(x);
        if (x == 220) continue; // a grid column at 22050 Hz
        const int top = 256 - x;
        if (top > 20 && top != 129) {
            ASSERT_EQ(Work(x, top - 1), kBackground);
        }
        if (top != 128) {
            ASSERT_EQ(Work(x, top), kWave);
        }
        ASSERT_EQ(Work(x, 255), kWave);
    }
}

TEST_F(ViewTest, SilenceFillsTheLowerHalfInBothBitDepths) {
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        SetSound(bits, 1, 44100, 500, [bits](int, int) { return bits == 8 ? 128 : 0; });
        Update(-1000, -1000, true);
        for (int x = 0; x < 320; x += 7) {
            ASSERT_EQ(Work(x, 127), kBackground) << x;
            ASSERT_EQ(Work(x, 128), kGrid) << x;
            ASSERT_EQ(Work(x, 129), kWave) << x;
            ASSERT_EQ(Work(x, 255), kWave) << x;
        }
    }
}

TEST_F(ViewTest, TheLastFrameIsNeverDrawnAndTheRestOfTheViewStaysEmpty) {
    SetSound(16, 1, 44100, 100, [](int, int) { return 0x4000; });
    Update(-1000, -1000, true);
    EXPECT_EQ(Work(98, 200), kWave);
    EXPECT_EQ(Work(99, 200), kBackground); // frame 99 of 100
    EXPECT_EQ(Work(200, 200), kBackground);
    EXPECT_EQ(Work(200, 128), kGrid); // the centre line crosses the whole view
}

TEST_F(ViewTest, GridColumnsAreTenMillisecondsApart) {
    widget_.resize(1000, 272);
    const struct {
        int rate;
        std::vector<int> columns;
    } cases[] = {
        {44100, {441, 882}},
        {22050, {220, 440, 660, 880}},
        {11025, {110, 220, 330, 440, 550, 660, 770, 880, 990}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        SetSound(16, 1, c.rate, 5000, [](int, int) { return -0x4000; }); // wave below row 192
        Update(-1000, -1000, true);
        std::vector<int> grid;
        for (int x = 0; x < 1000; ++x) {
            if (Work(x, 40) == kGrid) {
                grid.push_back(x);
                EXPECT_EQ(Work(x, 0), kGrid) << x;
                EXPECT_EQ(Work(x, 255), kGrid) << x;
            }
        }
        EXPECT_EQ(grid, c.columns);
        EXPECT_EQ(Work(1000 - 1, 256), scroll_.pixel(16 + 15, 16 + 0) & 0xFFFFFF); // bar below
    }
}

TEST_F(ViewTest, ReadoutShowsTheFrameUnderTheMouseIn44100ths) {
    const struct {
        int rate;
        int mouse_x;
        const char* cells;
    } cases[] = {
        {44100, 5, "bbbbb5"},      {44100, 0, "bbbbb0"},   {11025, 5, "bbbb20"},
        {22050, 300, "bbb600"},    {44100, -12, "bbb-12"}, {44100, -3, "bbbb-3"},
        {11025, 300000, "999999"}, // 1200000 capped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mouse_x);
        SetSound(8, 1, c.rate, 2000, [](int, int) { return 1; }); // 1-pixel columns
        Update(c.mouse_x, 500, true);
        ExpectReadout(c.cells);
    }
}

TEST_F(ViewTest, ReadoutCountsFromTheScrollPosition) {
    SetSound(8, 1, 44100, 2000, [](int, int) { return 1; });
    Update(10, 100, true);
    // Right arrow: position 100.
    Press(310, 262);
    Release(310, 262);
    Update(10, 100, true);
    ExpectReadout("bbb110");
}

TEST_F(ViewTest, ScrollingShowsLaterFramesWhileTheGridStaysPut) {
    // Frame i has the value 100 + i % 97 (8-bit): column x shows frame x + position.
    SetSound(8, 1, 11025, 3000, [](int i, int) { return 100 + i % 97; });
    Update(-1000, -1000, true);
    EXPECT_EQ(WaveTop(150), 256 - (100 + 150 % 97));
    Press(310, 262);
    Release(310, 262);
    Update(-1000, -1000, true);
    EXPECT_EQ(WaveTop(150), 256 - (100 + 250 % 97));
    EXPECT_EQ(WaveTop(175), 256 - (100 + 275 % 97));
    EXPECT_EQ(Work(110, 20), kGrid);
    EXPECT_EQ(Work(220, 20), kGrid);
}

TEST_F(ViewTest, HoldingTheLeftButtonPlaysAndReleasingLetsTheSoundRelease) {
    SetSound(16, 1, 44100, 4410, [](int i, int) { return (i % 50) * 500; });
    Update(100, 100);
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    Press(100, 100);
    const int32_t id = CurrentSample_PlayId();
    EXPECT_NE(id, 0);
    EXPECT_TRUE(Sounds(Fill16(441)));
    for (int frame = 0; frame < 5; ++frame)
        Update(150, 300); // held, even outside the view
    EXPECT_EQ(CurrentSample_PlayId(), id);
    EXPECT_TRUE(Sounds(Fill16(441))); // looping on
    Release(150, 300);
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    // The release: 100 ms (4410 frames) more sound, then silence.
    EXPECT_TRUE(Sounds(Fill16(4000)));
    Fill16(500);
    EXPECT_FALSE(Sounds(Fill16(441)));
}

TEST_F(ViewTest, RightButtonEndsThePlayWhileTheLeftIsHeld) {
    SetSound(16, 1, 44100, 4410, [](int i, int) { return (i % 50) * 500; });
    Press(100, 100);
    ASSERT_NE(CurrentSample_PlayId(), 0);
    Input_RecordButton(&widget_, INPUT_RIGHT_DOWN);
    Update(100, 100);
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    Input_RecordButton(&widget_, INPUT_RIGHT_UP);
    Update(100, 100);
    EXPECT_EQ(CurrentSample_PlayId(), 0); // still held, but no new press
}

TEST_F(ViewTest, PressingOnTheScrollBarNeverStartsTheSound) {
    SetSound(16, 1, 44100, 44100, [](int i, int) { return (i % 50) * 500; });
    Update(100, 100);
    for (const int x : {5, 100, 310}) { // left arrow, track, right arrow
        SCOPED_TRACE(x);
        Press(x, 262);
        Update(150, 100); // dragged into the view while held
        Update(150, 100);
        Release(150, 100);
        Update(150, 100);
        EXPECT_EQ(CurrentSample_PlayId(), 0);
    }
    // An empty view area press plays.
    Press(150, 100);
    EXPECT_NE(CurrentSample_PlayId(), 0);
}

TEST_F(ViewTest, ClicksPlayNothingWithoutSampleData) {
    Press(100, 100);
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    Release(100, 100);
}

TEST_F(ViewTest, FrameRateShowsZeroInTheFirstSecondThenTheRedrawsOfTheLastSecond) {
    g_now = 1000;
    Update(-1000, -1000, true);
    ExpectBlank(300, 2, kBackground);
    ExpectGlyph(308, 2, 0, kBackground);
    for (const uint32_t t : {1100u, 1200u, 1300u, 1400u}) {
        g_now = t;
        Update(-1000, -1000, true);
    }
    Update(-1000, -1000); // nothing changed: no redraw, not counted
    ExpectGlyph(308, 2, 0, kBackground);
    g_now = 2000;
    Update(-1000, -1000, true); // the sixth redraw closes the first second
    ExpectBlank(300, 2, kBackground);
    ExpectGlyph(308, 2, 6, kBackground);
    g_now = 2500;
    Update(-1000, -1000, true);
    ExpectGlyph(308, 2, 6, kBackground);
    g_now = 5000; // one window closes, however long ago it was
    Update(-1000, -1000, true);
    ExpectGlyph(308, 2, 2, kBackground);
}

TEST_F(ViewTest, EveryFramePresentsAndRedrawsOnlyWhenNeeded) {
    widget_.resize(40, 40);
    Update(-1000, -1000, true);
    EXPECT_EQ(widget_.grab().toImage().pixel(20, 10) & 0xFFFFFF, kBackground);
    const DrawRect spot{20, 10, 21, 11};
    Draw_Fill(&spot, Draw_NativeColour(DrawRgb(0, 255, 0)));
    Update(-1000, -1000); // nothing changed: presented, not redrawn
    EXPECT_EQ(Work(20, 10), 0x00FF00u);
    EXPECT_EQ(FrameClock_LastFrame(), g_now); // paced by the frame clock
    Update(-1000, -1000, true);
    EXPECT_EQ(Work(20, 10), kBackground);
}

TEST_F(ViewTest, ButtonsGrabTheMouseUntilBothAreUp) {
    widget_.show();
    Input_RecordButton(&widget_, INPUT_LEFT_DOWN);
    EXPECT_EQ(QWidget::mouseGrabber(), &widget_);
    Input_RecordButton(&widget_, INPUT_RIGHT_DOWN);
    Input_RecordButton(&widget_, INPUT_LEFT_UP);
    EXPECT_EQ(QWidget::mouseGrabber(), &widget_); // the right button still holds it
    EXPECT_TRUE(Input_RightHeld());
    EXPECT_FALSE(Input_LeftHeld());
    Input_RecordButton(&widget_, INPUT_RIGHT_UP);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    widget_.hide();
}

TEST_F(ViewTest, PressedBitsLastOneFrame) {
    Input_RecordButton(nullptr, INPUT_LEFT_DOWN);
    Input_NextFrame();
    EXPECT_TRUE(Input_LeftPressed());
    EXPECT_TRUE(Input_LeftHeld());
    Input_NextFrame();
    EXPECT_FALSE(Input_LeftPressed());
    EXPECT_TRUE(Input_LeftHeld());
    Input_Reset();
    EXPECT_FALSE(Input_LeftHeld());
    Input_NextFrame();
    EXPECT_FALSE(Input_LeftPressed());
}

TEST_F(ViewTest, DrawNumberUsesTheLowFourBitsOfTheDigitCountAndItsClip) {
    const DrawRect all{0, 0, 320, 272};
    const DrawRect fill{0, 0, 320, 40};
    Draw_Fill(&fill, 0);
    DrawNumber(&all, 100, 20, 123, 0x12); // two digits: capped to 99
    ExpectGlyph(100, 20, 9, 0);
    ExpectGlyph(108, 20, 9, 0);
    ExpectBlank(92, 20, 0);
    DrawNumber(&all, 200, 20, 5, 0x10); // no digits at all
    ExpectBlank(200, 20, 0);
    const DrawRect clip{0, 0, 104, 272};
    DrawNumber(&clip, 40, 30, 77, 2);
    DrawNumber(&clip, 100, 30, 7, 1);
    ExpectGlyph(40, 30, 7, 0);
    // Cut at x = 104: only the glyph's first four columns.
    for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
            const uint32_t glyph = tenkey_.pixel(56 + dx, 96 + dy) & 0xFFFFFF;
            EXPECT_EQ(Work(100 + dx, 30 + dy), dx < 4 ? glyph : 0u);
        }
    }
    DrawNumber(&all, 40, 10, -5000000, 6); // a bounded form: the minus and 999999
    ExpectGlyph(32, 10, 10, 0);
    for (int k = 0; k < 6; ++k)
        ExpectGlyph(40 + 8 * k, 10, 9, 0);
}

} // namespace
