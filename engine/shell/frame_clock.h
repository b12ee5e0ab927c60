// The frame clock that paces every frame of the main view to 20 ms, the coalescing of frame
// requests into at most one frame per slot, and the millisecond tick. Nothing here sleeps: the
// owner of the requests waits with a timer on its event loop. Interface thread. No Qt.
#pragma once

#include <cstdint>

// Milliseconds of the steady clock as an unsigned 32-bit count (wraps); the test clock when
// one is set.
uint32_t Tick_Milliseconds();
// Milliseconds until the next frame is due (last frame + 20); 0 when it is due now.
uint32_t FrameClock_Delay();
// A frame was presented now: the last frame advances by 20 ms, so that short delays are
// caught up by the next frames; after a stall of 100 ms or more (and for the first frame) it
// becomes now, and a frame run before its slot starts the next slot from now.
void FrameClock_Advance();
// For tests: the last frame's tick, and a replacement clock (null restores); setting it starts
// the clock afresh (the next frame acts as the first).
uint32_t FrameClock_LastFrame();
void FrameClock_SetForTests(uint32_t (*tick)());

// Frame requests gathered between two frames: however many events ask for a frame, one frame
// runs in the next due slot, forced when any of the requests was.
struct FrameRequests {
    bool pending = false; // a frame was asked for since the last one ran
    bool force = false;   // one of those requests forced a redraw
    bool armed = false;   // the owner's timer is running for them
};

enum FrameRequestAction : int32_t {
    FRAME_IDLE = 0, // nothing was asked for
    FRAME_WAIT = 1, // not due yet: start the timer again for the delay given
    FRAME_RUN = 2,  // run one frame now (with the force given)
};

// Adds a request. True when the owner must start its timer, for FrameClock_Delay()
// milliseconds; false when the timer already runs for earlier requests.
bool FrameRequests_Add(FrameRequests* requests, bool force);
// The owner's timer fired. FRAME_RUN takes the gathered requests (*force tells whether to
// redraw); FRAME_WAIT sets *delay and keeps them (the timer is to be started again).
FrameRequestAction FrameRequests_Fire(FrameRequests* requests, bool* force, uint32_t* delay);
