// The main view: mouse input state, the per-frame update (layout, mouse handling, drawing,
// presenting) and its pacing, the waveform with grid and centre line (or, zoomed out, its
// min/max overview), scrolling and zoom by wheel and keys, the position readout and the
// frame-rate display, all drawn through the drawing layer onto the work surface.
//
// Every function runs on the interface thread.
#pragma once

#include <cstdint>

class QKeyEvent;
class QWheelEvent;
class QWidget;
struct DrawRect;

enum InputButtonMessage : int32_t {
    INPUT_LEFT_DOWN = 1,
    INPUT_LEFT_UP = 2,
    INPUT_RIGHT_DOWN = 3,
    INPUT_RIGHT_UP = 4,
};

void Input_Reset();
// Input_Reset for the buttons that are not down now. The window's activation resets the
// buttons; where the click that activates the window arrives before the activation (X11,
// with or without a window manager), the held button is kept and its play goes on.
void Input_ResetReleased(bool left_down, bool right_down);
// Records a button message; grabs the mouse for `window` on the first press, releases it when
// both buttons are up.
void Input_RecordButton(QWidget* window, InputButtonMessage message);
void Input_NextFrame();
bool Input_LeftHeld();
bool Input_RightHeld();
bool Input_LeftPressed();
// A button went down or up since the last frame.
bool Input_ButtonsChanged();

// After CurrentSample_Initialize and the bitmaps: the scroll bar (slot 3, horizontal, steps
// 100/100) and the colours.
void View_Initialize();
// One frame for the view widget `window` (its rectangle is the client area), at once: layout,
// mouse handling, drawing when something changed or `force_redraw`, present. It counts as the
// frame clock's frame; while a button is held or an interaction goes on it asks for the next.
void View_Update(QWidget* window, bool force_redraw);
// Asks for a frame: however many requests come in, one frame runs in the frame clock's next
// slot (at most one per 20 ms), from a timer on the event loop, redrawing when any request
// forced it. Returns at once: input events never wait for the clock. After a button went down
// or up, the mouse handling runs at once (a click plays without delay); the drawing still
// waits for the frame.
void View_RequestUpdate(QWidget* window, bool force_redraw);
// Frames run so far (View_Update calls since View_Initialize); for tests.
uint32_t View_FramesRun();
// The mouse wheel over the view: scrolls a quarter of the view per notch (away from the user:
// towards the start); with Ctrl it zooms out (towards the user) or back in, one doubling of
// the frames per column a notch, keeping the column under the mouse. True when it was taken.
// The caller asks for a frame.
bool View_HandleWheel(QWidget* window, const QWheelEvent* event);
// Home and End: the view jumps to the start or the end of the sound. True when taken.
bool View_HandleKey(QWidget* window, const QKeyEvent* event);
// Zoom as a shift: 2^shift frames per column, 0 the exact 1:1 view (the default). Setting it
// (tests, benchmarks) takes effect within what the sound and the view's width allow.
int32_t View_ZoomShift();
void View_SetZoomShift(int32_t shift);
// The first column shown (the scroll bar's position).
int32_t View_Position();
// The redraw that View_Update makes when something changed, without input, pacing or present:
// the scroll bar laid out for the client size, then the view, the position readout for the
// mouse x and the frame-rate display. For benchmarks and tests.
void View_Draw(int32_t client_width, int32_t client_height, int32_t mouse_x);
// Right-aligned number from the digit cells of slot 15, clipped.
void DrawNumber(const DrawRect* clip, int32_t x, int32_t y, int32_t value, int32_t digits);
// For tests: a fixed cursor position in client coordinates instead of QCursor::pos().
void View_SetCursorForTests(bool use, int32_t x, int32_t y);
