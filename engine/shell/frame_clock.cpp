#include "engine/shell/frame_clock.h"

#include <chrono>

namespace {

constexpr uint32_t kFrameMilliseconds = 20;
constexpr uint32_t kStallMilliseconds = 100; // behind by this much: start again from now

uint32_t g_last_frame = 0; // the tick assigned to the last frame
uint32_t (*g_test_tick)() = nullptr;

} // namespace

uint32_t Tick_Milliseconds() {
    if (g_test_tick != nullptr) return g_test_tick();
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

// Ticks are compared as differences, so the wrap of the 32-bit count every 49.7 days changes
// nothing.
uint32_t FrameClock_Delay() {
    const uint32_t since = Tick_Milliseconds() - g_last_frame;
    return since >= kFrameMilliseconds ? 0 : kFrameMilliseconds - since;
}

void FrameClock_Advance() {
    const uint32_t now = Tick_Milliseconds();
    const uint32_t since = now - g_last_frame;
    if (since >= kStallMilliseconds || since < kFrameMilliseconds) {
        g_last_frame = now;
    } else {
        g_last_frame += kFrameMilliseconds; // short delays are caught up by the next frames
    }
}

uint32_t FrameClock_LastFrame() {
    return g_last_frame;
}

void FrameClock_SetForTests(uint32_t (*tick)()) {
    g_test_tick = tick;
    g_last_frame = 0;
}

bool FrameRequests_Add(FrameRequests* requests, bool force) {
    requests->pending = true;
    requests->force = requests->force || force;
    if (requests->armed) return false;
    requests->armed = true;
    return true;
}

FrameRequestAction FrameRequests_Fire(FrameRequests* requests, bool* force, uint32_t* delay) {
    requests->armed = false;
    if (!requests->pending) return FRAME_IDLE;
    const uint32_t wait = FrameClock_Delay();
    if (wait > 0) {
        // A timer may fire a little early: the slot is kept all the same.
        requests->armed = true;
        *delay = wait;
        return FRAME_WAIT;
    }
    *force = requests->force;
    requests->pending = false;
    requests->force = false;
    return FRAME_RUN;
}
