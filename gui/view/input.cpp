// Mouse buttons of the main window: held, previous and pressed bits and the mouse grab.
#include <QWidget>

#include "gui/view/view.h"

namespace {

constexpr uint32_t kLeftBit = 0x01;
constexpr uint32_t kRightBit = 0x10;

struct InputState {
    uint32_t held = 0;      // buttons down now
    uint32_t previous = 0;  // held at the previous frame
    uint32_t pressed = 0;   // went down since the previous frame
    uint32_t went_down = 0; // presses recorded since the previous frame, released or not
    bool captured = false;  // the window holds the mouse
};

InputState g_input;

} // namespace

void Input_Reset() {
    g_input.held = 0;
    g_input.previous = 0;
    g_input.pressed = 0;
    g_input.went_down = 0;
}

void Input_ResetReleased(bool left_down, bool right_down) {
    // A button still down keeps its held, previous and pressed state: the press that
    // activated the window goes on as it began.
    const uint32_t keep = (left_down ? kLeftBit : 0u) | (right_down ? kRightBit : 0u);
    g_input.held &= keep;
    g_input.previous &= keep;
    g_input.pressed &= keep;
    g_input.went_down &= keep;
}

void Input_RecordButton(QWidget* window, InputButtonMessage message) {
    switch (message) {
    case INPUT_LEFT_DOWN:
    case INPUT_RIGHT_DOWN:
        g_input.held |= message == INPUT_LEFT_DOWN ? kLeftBit : kRightBit;
        g_input.went_down |= message == INPUT_LEFT_DOWN ? kLeftBit : kRightBit;
        if (!g_input.captured) {
            g_input.captured = true;
            if (window != nullptr) window->grabMouse();
        }
        break;
    case INPUT_LEFT_UP:
    case INPUT_RIGHT_UP: {
        g_input.held &= ~(message == INPUT_LEFT_UP ? kLeftBit : kRightBit);
        const uint32_t other = message == INPUT_LEFT_UP ? kRightBit : kLeftBit;
        if (g_input.held & other) break;
        g_input.captured = false;
        if (window != nullptr) window->releaseMouse();
        break;
    }
    }
}

void Input_NextFrame() {
    // Frames come at most every 20 ms: a click whose press and release both fell between two
    // frames still counts as a press.
    g_input.pressed = (g_input.held & ~g_input.previous) | g_input.went_down;
    g_input.went_down = 0;
    g_input.previous = g_input.held;
}

bool Input_LeftHeld() {
    return (g_input.held & kLeftBit) != 0;
}
bool Input_RightHeld() {
    return (g_input.held & kRightBit) != 0;
}
bool Input_ButtonsChanged() {
    return g_input.held != g_input.previous || g_input.went_down != 0;
}
bool Input_LeftPressed() {
    return (g_input.pressed & kLeftBit) != 0;
}
