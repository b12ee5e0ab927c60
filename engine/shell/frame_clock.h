// The frame clock that paces every redraw of the main view to 20 ms, and the millisecond tick.
// Interface thread. No Qt.
#pragma once

#include <cstdint>

// Milliseconds of the steady clock as an unsigned 32-bit count (wraps); the test clock when
// one is set.
uint32_t Tick_Milliseconds();
// Sleeps in 1 ms steps until the next frame is due (last + 20), then advances the last frame
// by 20, or to now after a stall of 100 ms or more.
void FrameClock_Wait();
// For tests: the last frame's tick, and a replacement clock and sleep (null restores); setting
// them starts the clock afresh (the next wait acts as the first).
uint32_t FrameClock_LastFrame();
void FrameClock_SetForTests(uint32_t (*tick)(), void (*sleep_ms)(uint32_t));
