// Frame clock and frame requests through the test clock: when frames are due, how the clock
// catches up and resynchronises, and how any number of requests becomes one frame per slot.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/shell/frame_clock.h"

namespace {

uint32_t g_now = 0;

uint32_t FakeTick() {
    return g_now;
}

class FrameClockTest : public ::testing::Test {
  protected:
    void SetUp() override { FrameClock_SetForTests(FakeTick); }
    void TearDown() override { FrameClock_SetForTests(nullptr); }

    // A frame presented at `now`.
    void FrameAt(uint32_t now) {
        g_now = now;
        FrameClock_Advance();
    }
};

TEST_F(FrameClockTest, FirstFrameIsDueAtOnceAndTakesTheCurrentTick) {
    g_now = 5000;
    EXPECT_EQ(FrameClock_Delay(), 0u);
    FrameAt(5000);
    EXPECT_EQ(FrameClock_LastFrame(), 5000u);
    EXPECT_EQ(FrameClock_Delay(), 20u);
    EXPECT_EQ(Tick_Milliseconds(), 5000u); // the tick is the test clock too
}

struct ClockCase {
    const char* what;
    uint32_t late;         // milliseconds after the last frame when the next one asks
    uint32_t delay;        // how long it has to wait
    uint32_t last_advance; // how far the last frame moves when it then runs
};

TEST_F(FrameClockTest, NextFrameIsDueTwentyMillisecondsAfterTheLastOne) {
    const ClockCase cases[] = {
        {.what = "on time", .late = 0, .delay = 20, .last_advance = 20},
        {.what = "part of the frame gone", .late = 5, .delay = 15, .last_advance = 20},
        {.what = "just before", .late = 19, .delay = 1, .last_advance = 20},
        {.what = "just due", .late = 20, .delay = 0, .last_advance = 20},
        {.what = "short delay: caught up later", .late = 45, .delay = 0, .last_advance = 20},
        {.what = "99 ms late is still caught up", .late = 99, .delay = 0, .last_advance = 20},
        {.what = "stall of 100 ms resynchronises", .late = 100, .delay = 0, .last_advance = 100},
        {.what = "long stall resynchronises", .late = 5000, .delay = 0, .last_advance = 5000},
    };
    const uint32_t base = 100000;
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrameClock_SetForTests(FakeTick);
        FrameAt(base);
        ASSERT_EQ(FrameClock_LastFrame(), base);
        g_now = base + c.late;
        EXPECT_EQ(FrameClock_Delay(), c.delay);
        FrameAt(base + c.late + c.delay);
        EXPECT_EQ(FrameClock_LastFrame(), base + c.last_advance);
    }
}

TEST_F(FrameClockTest, ShortDelaysAreCaughtUpOnTheFollowingFrames) {
    FrameAt(10000);
    // 50 ms late: the next two frames are due at once, the third waits again.
    g_now = 10050;
    EXPECT_EQ(FrameClock_Delay(), 0u);
    FrameClock_Advance();
    EXPECT_EQ(FrameClock_LastFrame(), 10020u);
    EXPECT_EQ(FrameClock_Delay(), 0u);
    FrameClock_Advance();
    EXPECT_EQ(FrameClock_LastFrame(), 10040u);
    EXPECT_EQ(FrameClock_Delay(), 10u); // from 10050 to 10060
}

TEST_F(FrameClockTest, AFrameRunBeforeItsSlotStartsTheNextSlotFromNow) {
    FrameAt(10000);
    FrameAt(10005); // an update run directly, not through the requests
    EXPECT_EQ(FrameClock_LastFrame(), 10005u);
    EXPECT_EQ(FrameClock_Delay(), 20u);
}

TEST_F(FrameClockTest, TheWrapOfTheTickCountKeepsThePace) {
    FrameAt(0xFFFFFFF0u);
    g_now = 0xFFFFFFF0u;
    EXPECT_EQ(FrameClock_Delay(), 20u);
    FrameAt(0x00000004u);
    EXPECT_EQ(FrameClock_LastFrame(), 0x00000004u);
    g_now = 0x00000010u;
    EXPECT_EQ(FrameClock_Delay(), 8u);
}

// The owner of the requests as the view runs it: a timer that fires when its delay has passed
// on the test clock, and a count of the frames that ran.
struct Owner {
    FrameRequests requests;
    bool timer_running = false;
    uint32_t timer_due = 0;
    int timer_starts = 0;
    int frames = 0;
    int forced_frames = 0;

    void Request(bool force) {
        if (FrameRequests_Add(&requests, force)) Start(FrameClock_Delay());
    }
    void Start(uint32_t delay) {
        timer_running = true;
        timer_due = g_now + delay;
        ++timer_starts;
    }
    // The event loop at `now`: the timer fires when it is due.
    void Loop(uint32_t now) {
        g_now = now;
        if (!timer_running || int32_t(g_now - timer_due) < 0) return;
        timer_running = false;
        bool force = false;
        uint32_t delay = 0;
        switch (FrameRequests_Fire(&requests, &force, &delay)) {
        case FRAME_RUN:
            ++frames;
            if (force) ++forced_frames;
            FrameClock_Advance();
            break;
        case FRAME_WAIT:
            Start(delay);
            break;
        case FRAME_IDLE:
            break;
        }
    }
};

TEST_F(FrameClockTest, TwoHundredRapidEventsMakeOneFrameAndNeverWait) {
    FrameAt(50000);
    Owner owner;
    // 200 key, mouse and wheel events within 3 ms, one of them forcing a redraw.
    for (int i = 0; i < 200; ++i) {
        g_now = 50001 + uint32_t(i) / 70;
        owner.Request(i == 150);
    }
    EXPECT_EQ(owner.timer_starts, 1); // one timer for them all, none per event
    EXPECT_EQ(owner.frames, 0);       // nothing ran inside the event handling
    EXPECT_EQ(owner.timer_due, 50020u);
    owner.Loop(50019);
    EXPECT_EQ(owner.frames, 0);
    owner.Loop(50020);
    EXPECT_EQ(owner.frames, 1);
    EXPECT_EQ(owner.forced_frames, 1);
    owner.Loop(50100); // nothing asked for since
    EXPECT_EQ(owner.frames, 1);
    EXPECT_FALSE(owner.timer_running);
}

TEST_F(FrameClockTest, ASteadyStreamOfEventsGetsOneFramePerTwentyMilliseconds) {
    FrameAt(0x7FFFFFF0u);
    const uint32_t start = g_now;
    Owner owner;
    // A second of mouse moves every millisecond, with the loop turning after each one.
    for (uint32_t t = 1; t <= 1000; ++t) {
        g_now = start + t;
        owner.Request(true);
        owner.Loop(start + t);
    }
    EXPECT_GE(owner.frames, 49);
    EXPECT_LE(owner.frames, 50);
    EXPECT_LE(FrameClock_LastFrame() - start, 1000u);
}

TEST_F(FrameClockTest, ATimerThatFiresEarlyWaitsForTheRestOfTheSlot) {
    FrameAt(7000);
    Owner owner;
    g_now = 7002;
    owner.Request(false);
    ASSERT_EQ(owner.timer_due, 7020u);
    owner.timer_due = 7015; // a coarse timer firing 5 ms early
    owner.Loop(7015);
    EXPECT_EQ(owner.frames, 0);
    EXPECT_TRUE(owner.timer_running);
    EXPECT_EQ(owner.timer_due, 7020u);
    owner.Loop(7020);
    EXPECT_EQ(owner.frames, 1);
    EXPECT_EQ(owner.forced_frames, 0);
}

TEST(FrameClockReal, TheSteadyClockMakesTheNextFrameDue) {
    FrameClock_SetForTests(nullptr);
    FrameClock_Advance();
    const uint32_t first = FrameClock_LastFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_GE(Tick_Milliseconds() - first, 25u);
    EXPECT_EQ(FrameClock_Delay(), 0u);
}

} // namespace
