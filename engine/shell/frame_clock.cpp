#include "engine/shell/frame_clock.h"

#include <chrono>
#include <thread>

namespace {

constexpr uint32_t kFrameMilliseconds = 20;
constexpr uint32_t kStallMilliseconds = 100; // behind by this much: start again from now

uint32_t g_last_frame = 0; // the tick assigned to the last frame
uint32_t (*g_test_tick)() = nullptr;
void (*g_test_sleep)(uint32_t) = nullptr;

void SleepMilliseconds(uint32_t milliseconds) {
    if (g_test_sleep != nullptr) {
        g_test_sleep(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

uint32_t Tick_Milliseconds() {
    if (g_test_tick != nullptr) return g_test_tick();
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

void FrameClock_Wait() {
    // Ticks are compared as differences, so the wrap of the 32-bit count every 49.7 days
    // changes nothing.
    uint32_t now = 0;
    do {
        SleepMilliseconds(1);
        now = Tick_Milliseconds();
    } while (now - g_last_frame < kFrameMilliseconds);
    if (now - g_last_frame >= kStallMilliseconds) {
        g_last_frame = now;
    } else {
        g_last_frame += kFrameMilliseconds; // short delays are caught up by the next frames
    }
}

uint32_t FrameClock_LastFrame() {
    return g_last_frame;
}

void FrameClock_SetForTests(uint32_t (*tick)(), void (*sleep_ms)(uint32_t)) {
    g_test_tick = tick;
    g_test_sleep = sleep_ms;
    g_last_frame = 0;
}
