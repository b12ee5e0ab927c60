// Frame clock through its test seam: a fake millisecond clock that each 1 ms sleep advances.
#include <gtest/gtest.h>

#include "engine/shell/frame_clock.h"

namespace {

uint32_t g_now = 0;
uint32_t g_sleeps = 0;

uint32_t FakeTick() {
    return g_now;
}
void FakeSleep(uint32_t milliseconds) {
    g_now += milliseconds;
    ++g_sleeps;
}

class FrameClockTest : public ::testing::Test {
  protected:
    void SetUp() override { FrameClock_SetForTests(FakeTick, FakeSleep); }
    void TearDown() override { FrameClock_SetForTests(nullptr, nullptr); }

    // One wait starting at `now`; returns the number of 1 ms sleeps it took.
    uint32_t WaitFrom(uint32_t now) {
        g_now = now;
        g_sleeps = 0;
        FrameClock_Wait();
        return g_sleeps;
    }
};

TEST_F(FrameClockTest, FirstCallReturnsAfterOneSleepAtTheCurrentTick) {
    EXPECT_EQ(FrameClock_LastFrame(), 0u);
    EXPECT_EQ(WaitFrom(5000), 1u);
    EXPECT_EQ(FrameClock_LastFrame(), 5001u);
    EXPECT_EQ(Tick_Milliseconds(), 5001u); // the tick is the test clock too
}

struct ClockCase {
    const char* what;
    uint32_t late;         // milliseconds after the last frame when the wait starts
    uint32_t sleeps;       // 1 ms sleeps until it returns
    uint32_t last_advance; // how far the last frame moved
};

TEST_F(FrameClockTest, NextFrameIsDueTwentyMillisecondsAfterTheLastOne) {
    const ClockCase cases[] = {
        {"on time", 0, 20, 20},
        {"part of the frame gone", 5, 15, 20},
        {"just due", 19, 1, 20},
        {"short delay: caught up later", 45, 1, 20},
        {"98 ms late is still caught up", 98, 1, 20},
        {"stall of 100 ms resynchronises", 99, 1, 100},
        {"long stall resynchronises", 5000, 1, 5001},
    };
    const uint32_t base = 100000;
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrameClock_SetForTests(FakeTick, FakeSleep);
        WaitFrom(base - 1); // first call: the last frame becomes `base`
        ASSERT_EQ(FrameClock_LastFrame(), base);
        EXPECT_EQ(WaitFrom(base + c.late), c.sleeps);
        EXPECT_EQ(FrameClock_LastFrame(), base + c.last_advance);
    }
}

TEST_F(FrameClockTest, ShortDelaysAreCaughtUpOnTheFollowingFrames) {
    WaitFrom(9999);
    ASSERT_EQ(FrameClock_LastFrame(), 10000u);
    // 50 ms late: the next two frames come at once, the third waits again.
    EXPECT_EQ(WaitFrom(10050), 1u);
    EXPECT_EQ(FrameClock_LastFrame(), 10020u);
    EXPECT_EQ(WaitFrom(g_now), 1u);
    EXPECT_EQ(FrameClock_LastFrame(), 10040u);
    EXPECT_EQ(WaitFrom(g_now), 8u); // from 10052 to 10060
    EXPECT_EQ(FrameClock_LastFrame(), 10060u);
}

TEST_F(FrameClockTest, TheWrapOfTheTickCountKeepsThePace) {
    WaitFrom(0xFFFFFFF0u - 1);
    ASSERT_EQ(FrameClock_LastFrame(), 0xFFFFFFF0u);
    EXPECT_EQ(WaitFrom(0xFFFFFFF0u), 20u);
    EXPECT_EQ(FrameClock_LastFrame(), 0x00000004u);
    EXPECT_EQ(WaitFrom(g_now), 20u);
    EXPECT_EQ(FrameClock_LastFrame(), 0x00000018u);
}

TEST(FrameClockReal, SteadyClockWaitReturnsOnTheRealClock) {
    FrameClock_SetForTests(nullptr, nullptr);
    FrameClock_Wait();
    const uint32_t first = FrameClock_LastFrame();
    FrameClock_Wait();
    // The second frame is 20 ms after the first (or later after a stall on a busy machine).
    EXPECT_GE(FrameClock_LastFrame() - first, 20u);
    EXPECT_GE(Tick_Milliseconds() - first, 20u);
}

} // namespace
