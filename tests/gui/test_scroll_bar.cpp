// Scroll bar: layout, the state machine frame by frame (press, auto-repeat, drag, paging,
// inactive and frozen bars) and its pixels drawn from BMP_SCROLL_H / BMP_SCROLL_V.
#include <QImage>
#include <gtest/gtest.h>

#include <vector>

#include "gui/draw/draw.h"
#include "gui/view/scroll_bar.h"
#include "gui/view/view.h"

namespace {

// Content 232 pixels wide: the track between the arrows is 200 pixels.
constexpr DrawRect kContent{0, 0, 232, 100};

class ScrollBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Input_Reset();
        Input_NextFrame();
        ScrollBar_Initialize(&bar_, 3, 0);
        ScrollBar_SetRange(&bar_, 1000);
        ScrollBar_SetSteps(&bar_, 10, 50);
    }

    // One frame as the view runs it: button state, layout, update.
    bool Frame(int x, int y, bool held, const DrawRect& content = kContent) {
        if (held && !Input_LeftHeld()) Input_RecordButton(nullptr, INPUT_LEFT_DOWN);
        if (!held && Input_LeftHeld()) Input_RecordButton(nullptr, INPUT_LEFT_UP);
        Input_NextFrame();
        ScrollBar_Layout(&bar_, &content);
        return ScrollBar_Update(&bar_, &content, x, y);
    }

    // Brings the bar to idle at `position`.
    void IdleAt(int position) {
        Frame(-100, -100, false);
        bar_.position = position;
        Frame(-100, -100, false);
        ASSERT_EQ(bar_.state, SCROLL_IDLE);
    }

    ScrollBar bar_;
};

TEST_F(ScrollBarTest, LayoutPlacesArrowsAndThumbBelowTheContent) {
    bar_.position = 500;
    ScrollBar_Layout(&bar_, &kContent);
    // Thumb length 200 * 232 / 1000 = 46, offset 200 * 500 / 1000 = 100.
    EXPECT_EQ(bar_.first_arrow.left, 0);
    EXPECT_EQ(bar_.first_arrow.top, 100);
    EXPECT_EQ(bar_.first_arrow.right, 16);
    EXPECT_EQ(bar_.first_arrow.bottom, 116);
    EXPECT_EQ(bar_.second_arrow.left, 216);
    EXPECT_EQ(bar_.second_arrow.right, 232);
    EXPECT_EQ(bar_.thumb.left, 115);
    EXPECT_EQ(bar_.thumb.right, 163);
    EXPECT_EQ(bar_.thumb.top, 100);
    EXPECT_EQ(bar_.thumb.bottom, 116);

    ScrollBar vertical;
    ScrollBar_Initialize(&vertical, 4, 1);
    ScrollBar_SetRange(&vertical, 464);
    vertical.position = 100;
    const DrawRect tall{10, 20, 110, 252}; // 232 high
    ScrollBar_Layout(&vertical, &tall);
    EXPECT_EQ(vertical.first_arrow.left, 110);
    EXPECT_EQ(vertical.first_arrow.top, 20);
    EXPECT_EQ(vertical.second_arrow.top, 236);
    EXPECT_EQ(vertical.second_arrow.bottom, 252);
    // t = 200 * 232 / 464 = 100, p = 200 * 100 / 464 = 43.
    EXPECT_EQ(vertical.thumb.top, 20 + 43 + 15);
    EXPECT_EQ(vertical.thumb.bottom, 20 + 43 + 100 + 17);
    EXPECT_EQ(vertical.thumb.right, 126);
}

TEST_F(ScrollBarTest, ZeroContentLengthGivesAZeroLengthThumbInBothOrientations) {
    for (int vertical = 0; vertical < 2; ++vertical) {
        ScrollBar bar;
        ScrollBar_Initialize(&bar, 3, vertical);
        ScrollBar_SetRange(&bar, 0);
        ScrollBar_Layout(&bar, &kContent);
        if (vertical) {
            EXPECT_EQ(bar.thumb.top, 15);
            EXPECT_EQ(bar.thumb.bottom, 17);
        } else {
            EXPECT_EQ(bar.thumb.left, 15);
            EXPECT_EQ(bar.thumb.right, 17);
        }
        EXPECT_FALSE(ScrollBar_Update(&bar, &kContent, 5, 105));
        EXPECT_EQ(bar.position, 0);
    }
}

TEST_F(ScrollBarTest, HeldArrowMovesAtOnceThenAfter21UpdatesThenEveryThird) {
    IdleAt(500);
    // Frame 0 is the press; the table lists the position after each frame.
    std::vector<int> expected;
    int position = 490;
    for (int frame = 0; frame <= 33; ++frame) {
        if (frame >= 21 && (frame - 21) % 3 == 0) position -= 10;
        expected.push_back(position);
    }
    for (int frame = 0; frame <= 33; ++frame) {
        EXPECT_TRUE(Frame(5, 105, true)) << frame;
        EXPECT_EQ(bar_.position, expected[frame]) << "frame " << frame;
        EXPECT_EQ(bar_.state, SCROLL_HOLDING_FIRST);
        EXPECT_EQ(bar_.look, 2);
    }
    // Sliding off the arrow ends the hold: back to idle, no more movement.
    EXPECT_TRUE(Frame(30, 105, true));
    EXPECT_EQ(bar_.state, SCROLL_IDLE);
    const int stopped = bar_.position;
    for (int frame = 0; frame < 30; ++frame)
        EXPECT_FALSE(Frame(5, 105, true));
    EXPECT_EQ(bar_.position, stopped);
}

TEST_F(ScrollBarTest, SecondArrowMovesForwardAndReleaseEndsTheHold) {
    IdleAt(500);
    EXPECT_TRUE(Frame(220, 105, true));
    EXPECT_EQ(bar_.position, 510);
    EXPECT_EQ(bar_.state, SCROLL_HOLDING_SECOND);
    for (int frame = 1; frame <= 21; ++frame)
        Frame(220, 105, true);
    EXPECT_EQ(bar_.position, 520);
    EXPECT_TRUE(Frame(220, 105, false)); // the release frame still reports work
    EXPECT_EQ(bar_.state, SCROLL_IDLE);
    EXPECT_FALSE(Frame(220, 105, false));
    EXPECT_EQ(bar_.look, 1); // the idle look from the next update on
}

TEST_F(ScrollBarTest, ArrowStepsClampToTheRange) {
    IdleAt(5);
    Frame(5, 105, true);
    EXPECT_EQ(bar_.position, 0);
    Frame(5, 105, false);
    Frame(5, 105, false);
    bar_.position = 765;
    Frame(220, 105, true);
    EXPECT_EQ(bar_.position, 768); // 1000 - 232
}

TEST_F(ScrollBarTest, DraggingFollowsTheMouseFromWhereTheDragStarted) {
    IdleAt(500);
    // Thumb hit area 115..163; grab it at x = 130.
    EXPECT_TRUE(Frame(130, 105, true));
    EXPECT_EQ(bar_.state, SCROLL_DRAGGING);
    EXPECT_EQ(bar_.look, 2);
    struct Step {
        int x;
        int position;
    };
    // position = 500 + (x - 130) * 1000 / 200, truncated toward zero, clamped to 0..768.
    const Step steps[] = {
        {.x = 131, .position = 505}, {.x = 137, .position = 535}, {.x = 129, .position = 495},
        {.x = 100, .position = 350}, {.x = 130, .position = 500}, {.x = 300, .position = 768},
        {.x = -200, .position = 0},  {.x = 133, .position = 515}, {.x = 130, .position = 500}};
    for (const Step& s : steps) {
        EXPECT_TRUE(Frame(s.x, 300, true)); // the mouse may leave the bar
        EXPECT_EQ(bar_.position, s.position) << "x = " << s.x;
    }
    EXPECT_TRUE(Frame(130, 105, false));
    EXPECT_EQ(bar_.state, SCROLL_IDLE);
    EXPECT_EQ(bar_.position, 500);
}

TEST_F(ScrollBarTest, DragProductsOfLongContentDoNotOverflow) {
    ScrollBar_SetRange(&bar_, 400000000);
    IdleAt(200000000);
    ScrollBar_Layout(&bar_, &kContent);
    const int grab = bar_.thumb.left + 1;
    Frame(grab, 105, true);
    ASSERT_EQ(bar_.state, SCROLL_DRAGGING);
    Frame(grab + 100, 105, true);
    // 200000000 + 100 * (400000000 - 232) / 184, clamped to the maximum.
    EXPECT_EQ(bar_.position, 400000000 - 232);
    Frame(grab - 1, 105, true);
    EXPECT_EQ(bar_.position, 200000000 - 2173911);
}

// A ten-minute sound at 44100 Hz under a 320-pixel view: the proportional thumb would be
// 288 * 320 / 26460000 = 0 pixels; it keeps 16, and its 272 pixels of travel span the sound.
TEST_F(ScrollBarTest, ATenMinuteSoundKeepsAThumbThatDragsFromEndToEnd) {
    const DrawRect view{0, 0, 320, 256};
    const int32_t max = 26460000 - 320;
    ScrollBar_SetRange(&bar_, 26460000);
    Frame(-100, -100, false, view);
    ASSERT_EQ(bar_.state, SCROLL_IDLE);
    EXPECT_EQ(bar_.thumb.left, 15);
    EXPECT_EQ(bar_.thumb.right, 15 + 16 + 2);
    EXPECT_TRUE(Frame(20, 262, true, view)); // grabbed, not a track click
    ASSERT_EQ(bar_.state, SCROLL_DRAGGING);
    EXPECT_EQ(bar_.position, 0);
    struct Step {
        int x;
        int32_t position;
        int32_t thumb_left; // where the next layout puts the thumb
    };
    const Step steps[] = {
        {.x = 21, .position = 97278, .thumb_left = 15}, // one pixel: 26459680 / 272 frames
        {.x = 20 + 136,
         .position = 13229840,
         .thumb_left = 15 + 136}, // the middle, under the mouse
        {.x = 20 + 272,
         .position = max,
         .thumb_left = 15 + 272}, // the whole travel: the last frames, thumb at the end
        {.x = 600, .position = max, .thumb_left = 15 + 272},
        {.x = 20 + 271,
         .position = 26362401,
         .thumb_left = 15 + 270}, // 271 * 26459680 / 272; the offset truncates
        {.x = 20, .position = 0, .thumb_left = 15},
        {.x = -50, .position = 0, .thumb_left = 15},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        EXPECT_TRUE(Frame(s.x, 262, true, view));
        EXPECT_EQ(bar_.position, s.position);
        ScrollBar_Layout(&bar_, &view);
        EXPECT_EQ(bar_.thumb.left, s.thumb_left);
        EXPECT_EQ(bar_.thumb.right - bar_.thumb.left, 18);
    }
    Frame(20, 262, false, view);
    EXPECT_EQ(bar_.state, SCROLL_IDLE);
    // At the end the thumb touches the right arrow as the proportional one does.
    bar_.position = max;
    ScrollBar_Layout(&bar_, &view);
    EXPECT_EQ(bar_.thumb.right, bar_.second_arrow.left + 1);
    // Arrows and track clicks keep their steps.
    EXPECT_TRUE(Frame(310, 262, true, view));
    EXPECT_EQ(bar_.position, max);
    Frame(310, 262, false, view);
    EXPECT_TRUE(Frame(100, 262, true, view));
    EXPECT_EQ(bar_.position, max - 50);
}

TEST_F(ScrollBarTest, TheMinimumThumbIsAtMostHalfTheTrack) {
    const struct {
        int width;
        int thumb; // hit area length - 2
    } cases[] = {{.width = 33, .thumb = 0},
                 {.width = 40, .thumb = 4},
                 {.width = 60, .thumb = 14},
                 {.width = 64, .thumb = 16},
                 {.width = 1000, .thumb = 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ScrollBar_SetRange(&bar_, 100000000);
        bar_.position = 0;
        const DrawRect content{0, 0, c.width, 100};
        ScrollBar_Layout(&bar_, &content);
        EXPECT_EQ(bar_.thumb.right - bar_.thumb.left - 2, c.thumb);
        if (c.thumb == 0) continue; // no room: the proportional thumb of 0 pixels
        bar_.position = 100000000 - c.width;
        ScrollBar_Layout(&bar_, &content);
        EXPECT_EQ(bar_.thumb.right, bar_.second_arrow.left + 1);
    }
}

TEST_F(ScrollBarTest, TrackClicksPageWithoutMovingTheThumbToTheMouse) {
    IdleAt(500);
    EXPECT_TRUE(Frame(60, 105, true)); // before the thumb
    EXPECT_EQ(bar_.position, 450);
    EXPECT_EQ(bar_.look, 2);
    EXPECT_EQ(bar_.state, SCROLL_IDLE);
    EXPECT_FALSE(Frame(60, 105, true)); // held: no repeat for the track
    EXPECT_EQ(bar_.look, 1);
    EXPECT_EQ(bar_.position, 450);
    Frame(60, 105, false);
    EXPECT_TRUE(Frame(200, 105, true)); // after the thumb
    EXPECT_EQ(bar_.position, 500);
    Frame(200, 105, false);
    // The thumb's own pixels grab it: thumb at 15 + 100 = 115.
    EXPECT_TRUE(Frame(115, 105, true));
    EXPECT_EQ(bar_.state, SCROLL_DRAGGING);
    EXPECT_EQ(bar_.position, 500);
    Frame(115, 105, false);
    // A press outside the bar is not taken.
    EXPECT_FALSE(Frame(100, 50, true));
    EXPECT_EQ(bar_.state, SCROLL_IDLE);
    EXPECT_EQ(bar_.position, 500);
}

TEST_F(ScrollBarTest, ContentThatFitsStaysInactiveAtPositionZero) {
    ScrollBar_SetRange(&bar_, 232);
    bar_.position = 40;
    for (const int x : {5, 100, 220}) {
        EXPECT_FALSE(Frame(x, 105, true));
        EXPECT_FALSE(Frame(x, 105, false));
        EXPECT_EQ(bar_.position, 0);
        EXPECT_EQ(bar_.look, 0);
        EXPECT_EQ(bar_.state, SCROLL_INACTIVE);
    }
    // Growing content activates it in the same update; shrinking makes it inactive again.
    ScrollBar_SetRange(&bar_, 233);
    EXPECT_FALSE(Frame(100, 50, false));
    EXPECT_EQ(bar_.state, SCROLL_IDLE);
    EXPECT_EQ(bar_.look, 1);
    ScrollBar_SetRange(&bar_, 100);
    Frame(100, 50, false);
    EXPECT_EQ(bar_.state, SCROLL_INACTIVE);
    EXPECT_EQ(bar_.look, 0);
}

TEST_F(ScrollBarTest, TrackOf32PixelsOrLessFreezesTheBar) {
    IdleAt(500);
    Frame(130, 105, true);
    ASSERT_EQ(bar_.state, SCROLL_DRAGGING);
    const DrawRect narrow{0, 0, 32, 100};
    for (const int x : {0, 10, 200}) {
        EXPECT_FALSE(Frame(x, 105, true, narrow));
        EXPECT_FALSE(Frame(x, 105, false, narrow));
        EXPECT_EQ(bar_.state, SCROLL_DRAGGING);
        EXPECT_EQ(bar_.look, 2);
        EXPECT_EQ(bar_.position, 500);
    }
    // 33 pixels work again (the release ends the drag).
    const DrawRect wider{0, 0, 33, 100};
    EXPECT_TRUE(Frame(10, 105, false, wider));
    EXPECT_EQ(bar_.state, SCROLL_IDLE);
}

TEST_F(ScrollBarTest, VerticalBarUsesTheMouseY) {
    ScrollBar_Initialize(&bar_, 4, 1);
    const DrawRect content{0, 0, 100, 232};
    Frame(-100, -100, false, content);
    bar_.position = 500;
    Frame(-100, -100, false, content);
    EXPECT_TRUE(Frame(105, 220, true, content)); // down arrow
    EXPECT_EQ(bar_.position, 510);
    Frame(105, 220, false, content);
    Frame(105, 220, false, content);
    ScrollBar_Layout(&bar_, &content);
    const int grab = bar_.thumb.top + 2;
    EXPECT_TRUE(Frame(105, grab, true, content));
    EXPECT_EQ(bar_.state, SCROLL_DRAGGING);
    Frame(50, grab + 4, true, content);
    EXPECT_EQ(bar_.position, 530);
}

// ---- drawing -----------------------------------------------------------------------------

class ScrollBarDrawTest : public ScrollBarTest {
  protected:
    void SetUp() override {
        ScrollBarTest::SetUp();
        ASSERT_TRUE(Draw_Startup(nullptr, nullptr));
        ASSERT_TRUE(Draw_CreateScreen(nullptr, 400, 300, 1));
        ASSERT_TRUE(Draw_LoadBitmap("BMP_SCROLL_H", 3, 0));
        ASSERT_TRUE(Draw_LoadBitmap("BMP_SCROLL_V", 4, 0));
        bitmap_ = *Draw_SlotImage(3);
    }
    void TearDown() override { Draw_Shutdown(nullptr); }

    uint32_t Work(int x, int y) const { return Draw_WorkImage()->pixel(x, y) & 0xFFFFFF; }
    uint32_t Cell(const QImage& image, int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }

    // The work surface's 16 x 16 block at (x, y) equals the bitmap's cell at (cx, cy).
    void ExpectCell(int x, int y, const QImage& bitmap, int cx, int cy) const {
        for (int dy = 0; dy < 16; ++dy)
            for (int dx = 0; dx < 16; ++dx)
                ASSERT_EQ(Work(x + dx, y + dy), Cell(bitmap, cx + dx, cy + dy))
                    << "at " << x + dx << "," << y + dy;
    }

    QImage bitmap_;
};

TEST_F(ScrollBarDrawTest, IdleBarShowsArrowsTrackAndThumbOfLookOne) {
    IdleAt(500);
    ScrollBar_Draw(&bar_);
    ExpectCell(0, 100, bitmap_, 0, 16);
    ExpectCell(216, 100, bitmap_, 16, 16);
    // Thumb hit area 115..163, drawn 116..162 from the look-1 texture, tiled from its start.
    for (int y = 100; y < 116; ++y) {
        for (int x = 16; x < 216; ++x) {
            const uint32_t expected = (x >= 116 && x < 162)
                                          ? Cell(bitmap_, 48 + (x - 116), 16 + (y - 100))
                                          : Cell(bitmap_, 48 + (x - 16) % 128, y - 100);
            ASSERT_EQ(Work(x, y), expected) << x << "," << y;
        }
    }
    // Nothing outside the bar's strip.
    EXPECT_EQ(Work(100, 99), 0u);
    EXPECT_EQ(Work(100, 116), 0u);
    EXPECT_EQ(Work(232, 105), 0u);
}

TEST_F(ScrollBarDrawTest, InactiveBarShowsPlainArrowsAndNoThumb) {
    ScrollBar_SetRange(&bar_, 100);
    Frame(0, 0, false);
    ScrollBar_Draw(&bar_);
    ExpectCell(0, 100, bitmap_, 0, 0);
    ExpectCell(216, 100, bitmap_, 16, 0);
    for (int x = 16; x < 216; ++x)
        ASSERT_EQ(Work(x, 108), Cell(bitmap_, 48 + (x - 16) % 128, 8));
}

TEST_F(ScrollBarDrawTest, PressedArrowUsesLookTwoAndALongContentKeepsASixteenPixelThumb) {
    ScrollBar_SetRange(&bar_, 2000000);
    IdleAt(0);
    Frame(220, 105, true);
    ScrollBar_Draw(&bar_);
    ExpectCell(216, 100, bitmap_, 16, 32);
    ExpectCell(0, 100, bitmap_, 0, 32);
    // The proportional thumb would be 0 pixels (200 * 232 / 2000000): hit area 15..33, drawn
    // from x = 16 to 31 in the pressed look.
    for (int x = 16; x < 32; ++x)
        ASSERT_EQ(Work(x, 108), Cell(bitmap_, 48 + (x - 16), 40)) << x;
    EXPECT_EQ(Work(32, 108), Cell(bitmap_, 48 + 16, 8));
}

TEST_F(ScrollBarDrawTest, ATrackTooShortForTheMinimumStillDrawsAOnePixelThumb) {
    // 33 pixels: one pixel of track, no room for a longer thumb.
    const DrawRect content{0, 0, 33, 100};
    ScrollBar_SetRange(&bar_, 2000000);
    Frame(-100, -100, false, content);
    ScrollBar_Layout(&bar_, &content);
    ScrollBar_Draw(&bar_);
    EXPECT_EQ(Work(16, 108), Cell(bitmap_, 48, 24));
}

TEST_F(ScrollBarDrawTest, VerticalBarDrawsFromItsOwnBitmap) {
    const QImage vertical = *Draw_SlotImage(4);
    ScrollBar_Initialize(&bar_, 4, 1);
    const DrawRect content{0, 0, 100, 232};
    Frame(-100, -100, false, content);
    ScrollBar_Layout(&bar_, &content);
    ScrollBar_Draw(&bar_);
    ExpectCell(100, 0, vertical, 0, 16);
    ExpectCell(100, 216, vertical, 16, 16);
    // Track below the thumb (thumb hit area 15..63), tiled from the top of the track.
    for (int y = 64; y < 216; ++y)
        ASSERT_EQ(Work(108, y), Cell(vertical, 8, 48 + (y - 16) % 128)) << y;
    EXPECT_EQ(Work(108, 30), Cell(vertical, 16 + 8, 48 + 30 - 16));
}

} // namespace
