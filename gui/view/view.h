// The main view: mouse input state, the per-frame update (layout, mouse handling, drawing,
// pacing, presenting), the waveform with grid and centre line, the position readout and the
// frame-rate display, all drawn through the drawing layer onto the work surface.
//
// Every function runs on the interface thread.
#pragma once

#include <cstdint>

class QWidget;
struct DrawRect;

enum InputButtonMessage : int32_t {
    INPUT_LEFT_DOWN = 1,
    INPUT_LEFT_UP = 2,
    INPUT_RIGHT_DOWN = 3,
    INPUT_RIGHT_UP = 4,
};

void Input_Reset();
// Records a button message; grabs the mouse for `window` on the first press, releases it when
// both buttons are up.
void Input_RecordButton(QWidget* window, InputButtonMessage message);
void Input_NextFrame();
bool Input_LeftHeld();
bool Input_RightHeld();
bool Input_LeftPressed();

// After CurrentSample_Initialize and the bitmaps: the scroll bar (slot 3, horizontal, steps
// 100/100) and the colours.
void View_Initialize();
// One frame for the view widget `window` (its rectangle is the client area).
void View_Update(QWidget* window, bool force_redraw);
// The redraw that View_Update makes when something changed, without input, pacing or present:
// the scroll bar laid out for the client size, then the view, the position readout for the
// mouse x and the frame-rate display. For benchmarks and tests.
void View_Draw(int32_t client_width, int32_t client_height, int32_t mouse_x);
// Right-aligned number from the digit cells of slot 15, clipped.
void DrawNumber(const DrawRect* clip, int32_t x, int32_t y, int32_t value, int32_t digits);
// For tests: a fixed cursor position in client coordinates instead of QCursor::pos().
void View_SetCursorForTests(bool use, int32_t x, int32_t y);
