// A scroll bar drawn from a bitmap slot onto the work surface: two 16-pixel arrow buttons with
// auto-repeat, a draggable thumb and paging by clicks on the track. It has no window; its
// owner lays it out, updates it with the mouse and draws it once per frame. The thumb's length
// shows the visible share of the content, but never falls below 16 pixels (or half the track):
// on a content that long, the thumb travels over the rest of the track and dragging it by the
// whole travel goes from one end to the other.
//
// Interface thread. Reads the mouse buttons through Input_LeftHeld / Input_LeftPressed.
#pragma once

#include <cstdint>

#include "gui/draw/draw.h"

enum ScrollBarState : int32_t {
    SCROLL_INACTIVE = 0,
    SCROLL_IDLE = 1,
    SCROLL_DRAGGING = 2,
    SCROLL_HOLDING_FIRST = 3,  // left or up arrow
    SCROLL_HOLDING_SECOND = 4, // right or down arrow
};

struct ScrollBar {
    int32_t bitmap_slot = 0;           // slot of BMP_SCROLL_H or BMP_SCROLL_V
    int32_t vertical = 0;              // 0: below the content, else right of it
    int32_t state = SCROLL_INACTIVE;   // ScrollBarState
    int32_t look = 0;                  // 0 inactive, 1 normal, 2 pressed
    int32_t content_length = 16;       // content units (one unit = one pixel of the track)
    int32_t position = 0;              // first unit shown
    int32_t drag_start_coordinate = 0; // mouse x or y when the thumb was grabbed
    int32_t drag_start_position = 0;
    int32_t arrow_step = 16;
    int32_t page_step = 16;
    DrawRect first_arrow; // surface pixels
    DrawRect second_arrow;
    DrawRect thumb; // hit area; drawn 1 pixel shorter at both ends
};

void ScrollBar_Initialize(ScrollBar* bar, int32_t bitmap_slot, int32_t vertical);
// No clamping here: the next layout or update clamps the position.
void ScrollBar_SetRange(ScrollBar* bar, int32_t content_length);
void ScrollBar_SetSteps(ScrollBar* bar, int32_t arrow_step, int32_t page_step);
int32_t ScrollBar_Position(const ScrollBar* bar);
// The arrow and thumb rectangles for the content rectangle; call every frame before
// ScrollBar_Update and ScrollBar_Draw.
void ScrollBar_Layout(ScrollBar* bar, const DrawRect* content);
// One frame of mouse handling (x, y in the content's coordinates); true while the bar works
// (a press was taken, or a drag or arrow hold goes on).
bool ScrollBar_Update(ScrollBar* bar, const DrawRect* content, int32_t x, int32_t y);
void ScrollBar_Draw(const ScrollBar* bar);
