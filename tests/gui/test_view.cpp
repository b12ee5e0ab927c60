// The main view: the waveform of 8-bit and 16-bit sounds, grid and centre line, scroll bar,
// position readout and frame-rate display at pixel level; click-and-hold to play with the
// release; the mouse input state and grab; DrawNumber; wheel scrolling, zoom and its min/max
// overview, Home and End; frames requested by events and run from the frame timer.
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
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

bool Sounds(const std::vector<int16_t>& samples) {
    for (int16_t s : samples)
        if (s != 0 && s != 256) return true; // beyond the mixer's idle offset
    return false;
}

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(OpenTestStream(2, 44100, 16));
        ASSERT_TRUE(Draw_Startup(nullptr, nullptr));
        ASSERT_TRUE(Draw_CreateScreen(nullptr, 1920, 272, 1));
        ASSERT_TRUE(Draw_LoadBitmap("BMP_TENKEY", 15, 0));
        ASSERT_TRUE(Draw_LoadBitmap("BMP_SCROLL_H", 3, 0));
        tenkey_ = *Draw_SlotImage(15);
        scroll_ = *Draw_SlotImage(3);
        g_now = 100000;
        FrameClock_SetForTests(FakeTick);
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
        FrameClock_SetForTests(nullptr);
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

    // One wheel event over the view at (x, 100); `ctrl` zooms. The view's frame follows.
    void Wheel(int x, int delta, bool ctrl) {
        QWheelEvent event(QPointF(x, 100), QPointF(x, 100), QPoint(), QPoint(0, delta),
                          Qt::NoButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        EXPECT_TRUE(View_HandleWheel(&widget_, &event));
    }
    bool Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return View_HandleKey(&widget_, &event);
    }
    // The view's rows of the work surface, columns 0 .. width - 1.
    QImage ViewImage() const { return Draw_WorkImage()->copy(0, 0, widget_.width(), 256); }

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
        for (int k = 0; cells[k] != '\0'; ++k) {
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
        {.rate = 44100, .columns = {441, 882}},
        {.rate = 22050, .columns = {220, 440, 660, 880}},
        {.rate = 11025, .columns = {110, 220, 330, 440, 550, 660, 770, 880, 990}},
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
        {.rate = 44100, .mouse_x = 5, .cells = "bbbbb5"},
        {.rate = 44100, .mouse_x = 0, .cells = "bbbbb0"},
        {.rate = 11025, .mouse_x = 5, .cells = "bbbb20"},
        {.rate = 22050, .mouse_x = 300, .cells = "bbb600"},
        {.rate = 44100, .mouse_x = -12, .cells = "bbb-12"},
        {.rate = 44100, .mouse_x = -3, .cells = "bbbb-3"},
        {.rate = 11025, .mouse_x = 300000, .cells = "999999"}, // 1200000 capped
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

// Frame i: +(i % 100) on even frames, -(i % 100) on odd ones (16-bit, in steps of 256), so
// column c at two frames a column spans -((2c + 1) % 100) to 2c % 100.
int Zigzag(int i, int) {
    return (i % 2 ? -1 : 1) * (i % 100) * 256;
}

TEST_F(ViewTest, CtrlWheelZoomsOutToAMinMaxOverviewAndBackToTheExactView) {
    SetSound(16, 1, 44100, 4000, Zigzag);
    Update(-1000, -1000, true);
    const QImage exact = ViewImage();
    EXPECT_EQ(View_ZoomShift(), 0);
    Wheel(0, -120, true); // towards the user: out
    EXPECT_EQ(View_ZoomShift(), 1);
    Update(-1000, -1000, true);
    for (int x = 0; x < 320; ++x) {
        SCOPED_TRACE(x);
        const int top = 128 - (2 * x) % 100;
        const int bottom = 128 + (2 * x + 1) % 100; // last row of the column, included
        if (x % 220 == 0 && x > 0) continue;        // grid at 100 ms / 2 = 220.5 px
        if (top > 20 || x > 60) {
            ASSERT_EQ(Work(x, top - 1), kBackground);
        }
        for (int y = top; y <= bottom; ++y) {
            if (y == 128) continue; // the centre line crosses the wave
            ASSERT_EQ(Work(x, y), kWave) << y;
        }
        ASSERT_EQ(Work(x, bottom + 1), kBackground);
        ASSERT_EQ(Work(x, 255), kBackground); // a range, not filled to the bottom
    }
    Wheel(0, 120, true); // back in
    EXPECT_EQ(View_ZoomShift(), 0);
    Update(-1000, -1000, true);
    EXPECT_EQ(ViewImage(), exact);
    Wheel(0, 120, true); // 1:1 is the closest
    EXPECT_EQ(View_ZoomShift(), 0);
}

TEST_F(ViewTest, ZoomingKeepsTheFrameUnderTheMouseAndStopsWhenTheSoundFits) {
    SetSound(8, 1, 44100, 100000, [](int i, int) { return i % 256; });
    // Scrolled to column 8000 at 1:1; the mouse at x = 200 is over frame 8200.
    for (int notch = 0; notch < 100; ++notch)
        Wheel(100, -120, false);
    Update(-1000, -1000, true);
    ASSERT_EQ(View_Position(), 8000);
    Wheel(200, -120 * 3, true); // three notches at once: eight frames a column
    EXPECT_EQ(View_ZoomShift(), 3);
    EXPECT_EQ(View_Position(), 8200 / 8 - 200); // frame 8200 is still under x = 200
    // Out as far as it goes: 100000 frames fit 320 columns at 512 frames a column.
    for (int notch = 0; notch < 20; ++notch)
        Wheel(200, -120, true);
    EXPECT_EQ(View_ZoomShift(), 9);
    EXPECT_EQ(View_Position(), 0);
    Update(-1000, -1000, true);
    // 196 columns of sound, then the empty view; each full column holds the bytes 0 to 255.
    EXPECT_EQ(Work(194, 1), kWave);
    EXPECT_EQ(Work(194, 0), kBackground);
    EXPECT_EQ(Work(195, 97), kWave); // the last 160 frames: 0 to 159
    EXPECT_EQ(Work(195, 96), kBackground);
    EXPECT_EQ(Work(195, 255), kWave);
    EXPECT_EQ(Work(196, 255), kBackground);
}

TEST_F(ViewTest, ZoomedReadoutShowsTheFrameUnderTheMouse) {
    SetSound(8, 1, 11025, 100000, [](int, int) { return 1; });
    Wheel(0, -360, true); // eight frames a column, from the start
    ASSERT_EQ(View_ZoomShift(), 3);
    Update(50, 100, true);
    ExpectReadout("bb1600"); // column 50 starts at frame 400, 4/44100 s each
    Wheel(50, -120, false);  // a quarter of the view on
    ASSERT_EQ(View_Position(), 80);
    Update(50, 100, true);
    ExpectReadout("bb4160");
    Update(-3, 100, true);
    ExpectReadout("bb2464"); // column 77
}

TEST_F(ViewTest, WheelScrollsAQuarterOfTheViewAndHomeAndEndJumpToTheEnds) {
    SetSound(16, 1, 44100, 10000, Zigzag);
    Update(-1000, -1000, true);
    Wheel(100, -120, false); // towards the user: later frames
    EXPECT_EQ(View_Position(), 80);
    Wheel(100, 240, false);
    EXPECT_EQ(View_Position(), 0); // not before the start
    EXPECT_TRUE(Key(Qt::Key_End));
    EXPECT_EQ(View_Position(), 10000 - 320);
    Update(10, 100, true);
    ExpectReadout("bb9690");
    Wheel(100, -120, false);
    EXPECT_EQ(View_Position(), 10000 - 320); // not past the end
    EXPECT_TRUE(Key(Qt::Key_Home, Qt::KeypadModifier));
    EXPECT_EQ(View_Position(), 0);
    EXPECT_FALSE(Key(Qt::Key_End, Qt::ControlModifier)); // left to the window's shortcuts
    EXPECT_FALSE(Key(Qt::Key_A));
    // Zoomed out: End shows the last columns.
    Wheel(0, -240, true);
    ASSERT_EQ(View_ZoomShift(), 2);
    EXPECT_TRUE(Key(Qt::Key_End));
    EXPECT_EQ(View_Position(), 2500 - 320);
    // The scroll bar counts columns: thumb 288 * 320 / 2500 = 36 pixels at offset
    // 288 * 2180 / 2500 = 251, drawn from x = 267 to 302.
    Update(-1000, -1000, true);
    EXPECT_EQ(Work(300, 264), scroll_.pixel(48 + 300 - 267, 16 + 8) & 0xFFFFFF);
    EXPECT_EQ(Work(264, 264), scroll_.pixel(48 + (264 - 16) % 128, 8) & 0xFFFFFF);
}

// A ten-minute sound: the whole of it fits the view after enough steps out, the readout shows
// its frames with eight digits, and the thumb stays 16 pixels.
TEST_F(ViewTest, ATenMinuteSoundZoomsOutWholeAndKeepsItsReadout) {
    PcmBuffer* pcm = CurrentSample_Pcm();
    ASSERT_NE(pcm, nullptr);
    *pcm = PcmBuffer{};
    pcm->channels = 1;
    pcm->samples_per_second = 44100;
    pcm->bits_per_sample = 8;
    pcm->body_count = 600 * 44100;
    pcm->data.assign(size_t(pcm->body_count), 100);
    pcm->data[size_t(200) * 131072 + 5] = 255; // a peak in column 200 when all of it shows
    Update(-1000, -1000, true);                // the scroll bar learns the length in this redraw
    Update(-1000, -1000, true);
    // 1:1: the thumb at the start keeps its minimum length.
    EXPECT_EQ(Work(16 + 8, 264), scroll_.pixel(48 + 8, 16 + 8) & 0xFFFFFF);
    EXPECT_EQ(Work(16 + 16, 264), scroll_.pixel(48 + 16, 8) & 0xFFFFFF);
    for (int notch = 0; notch < 17; ++notch)
        Wheel(0, -120, true);
    ASSERT_EQ(View_ZoomShift(), 17);
    Update(100, 100, true);
    // Column 100 starts at frame 100 * 131072: eight cells from x = 8 (grid lines at x = 33
    // and 67 show through the glyphs' transparent pixels).
    const char* digits = "13107200";
    for (int k = 0; k < 8; ++k) {
        const int cell = digits[k] - '0';
        for (int dy = 0; dy < 8; ++dy) {
            for (int dx = 0; dx < 8; ++dx) {
                const uint32_t glyph = tenkey_.pixel(8 * cell + dx, 96 + dy) & 0xFFFFFF;
                const uint32_t shown = Work(8 + 8 * k + dx, 8 + dy);
                if (glyph != 0) {
                    ASSERT_EQ(shown, glyph) << k << " " << dx << "," << dy;
                } else {
                    ASSERT_TRUE(shown == kBackground || shown == kGrid) << k;
                }
            }
        }
    }
    ExpectBlank(0, 8, kBackground); // nothing left of the eight cells
    // 202 columns of the row of byte 100; column 200 reaches up to the peak.
    EXPECT_EQ(Work(200, 2), kWave);
    EXPECT_EQ(Work(199, 2), kBackground);
    EXPECT_EQ(Work(150, 156), kWave);
    EXPECT_EQ(Work(150, 155), kBackground);
    EXPECT_EQ(Work(150, 157), kBackground);
    EXPECT_EQ(Work(202, 156), kBackground);
}

TEST_F(ViewTest, ManyRequestsBecomeOneFrameFromTheTimerWithoutWaitingInTheCaller) {
    SetSound(16, 1, 44100, 4000, Zigzag);
    Update(-1000, -1000, true); // the clock's first frame, at g_now
    const uint32_t frames = View_FramesRun();
    const DrawRect spot{200, 20, 201, 21};
    Draw_Fill(&spot, Draw_NativeColour(DrawRgb(0, 255, 0)));
    // 200 events within the frame: each only asks, none runs a frame or waits for one.
    for (int i = 0; i < 200; ++i)
        View_RequestUpdate(&widget_, i == 123);
    EXPECT_EQ(View_FramesRun(), frames);
    // The test clock stands still: the next slot is 20 ms away however long the loop runs.
    QTest::qWait(60);
    EXPECT_EQ(View_FramesRun(), frames);
    EXPECT_EQ(Work(200, 20), 0x00FF00u);
    g_now += 20;
    EXPECT_TRUE(QTest::qWaitFor([&]() { return View_FramesRun() != frames; }, 5000));
    QTest::qWait(30);
    EXPECT_EQ(View_FramesRun(), frames + 1); // one frame for all of them
    EXPECT_EQ(Work(200, 20), kBackground);   // redrawn: one request forced it
    EXPECT_EQ(FrameClock_LastFrame(), g_now);
}

TEST_F(ViewTest, AClickWithinOneFramePlaysAndStopsOnTheNextFrame) {
    SetSound(16, 1, 44100, 4410, [](int i, int) { return (i % 50) * 500; });
    Update(100, 100);
    // Press and release both come before the next frame.
    Input_RecordButton(&widget_, INPUT_LEFT_DOWN);
    Input_RecordButton(&widget_, INPUT_LEFT_UP);
    Update(100, 100);
    EXPECT_NE(CurrentSample_PlayId(), 0);
    // No more events: the view asks for the frame that ends the play itself.
    g_now += 20;
    EXPECT_TRUE(QTest::qWaitFor([]() { return CurrentSample_PlayId() == 0; }, 5000));
    // A quick click on the right arrow scrolls once.
    SetSound(16, 1, 44100, 4410, [](int i, int) { return (i % 50) * 500; });
    Update(310, 262);
    Input_RecordButton(&widget_, INPUT_LEFT_DOWN);
    Input_RecordButton(&widget_, INPUT_LEFT_UP);
    Update(310, 262);
    EXPECT_EQ(View_Position(), 100);
    EXPECT_EQ(CurrentSample_PlayId(), 0);
}

TEST_F(ViewTest, AButtonEventPlaysAtOnceAndItsDrawingWaitsForTheFrame) {
    SetSound(16, 1, 44100, 4410, [](int i, int) { return (i % 50) * 500; });
    Update(100, 100, true); // the clock's frame at g_now: the next slot is 20 ms away
    const uint32_t frames = View_FramesRun();
    Input_RecordButton(&widget_, INPUT_LEFT_DOWN);
    View_RequestUpdate(&widget_, false); // as the window passes the press on
    EXPECT_NE(CurrentSample_PlayId(), 0);
    EXPECT_EQ(View_FramesRun(), frames);
    Input_RecordButton(&widget_, INPUT_LEFT_UP);
    View_RequestUpdate(&widget_, false);
    EXPECT_EQ(CurrentSample_PlayId(), 0); // into its release
    EXPECT_EQ(View_FramesRun(), frames);
    g_now += 20;
    EXPECT_TRUE(QTest::qWaitFor([&]() { return View_FramesRun() != frames; }, 5000));
    // A key or a mouse move with the buttons as they were handles no input at once.
    Input_RecordButton(&widget_, INPUT_LEFT_DOWN);
    Input_NextFrame();
    View_RequestUpdate(&widget_, true);
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    Input_RecordButton(&widget_, INPUT_LEFT_UP);
}

} // namespace
