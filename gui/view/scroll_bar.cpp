#include "gui/view/scroll_bar.h"

#include <algorithm>

#include "gui/view/view.h"

namespace {

constexpr int32_t kArrow = 16;         // arrow buttons and bar thickness, pixels
constexpr int32_t kRepeatDelay = 20;   // updates before the first repeat ...
constexpr int32_t kRepeatRestart = 18; // ... and the count a repeat restarts from

// Updates an arrow has been held, shared by every scroll bar.
int32_t g_repeat_counter = 0;

int32_t TrackLength(const ScrollBar* bar, const DrawRect* r) {
    return bar->vertical ? r->bottom - r->top : r->right - r->left;
}

bool Inside(const DrawRect& r, int32_t x, int32_t y) {
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The thumb of a content much longer than the track would shrink to nothing; it keeps this
// length (at most half the track), and travels over the rest of the track.
constexpr int32_t kMinThumb = 16;

struct ThumbTravel {
    bool enlarged = false; // the proportional thumb would be shorter than the minimum
    int32_t thumb = 0;     // its length then
    int32_t pixels = 0;    // and the pixels it moves over from position 0 to the maximum
};

ThumbTravel Travel(int32_t n, int32_t length) {
    ThumbTravel travel;
    const int32_t track = n - 2 * kArrow;
    const int32_t minimum = std::min(kMinThumb, track / 2);
    if (length <= n || minimum <= 0) return travel;
    const int64_t proportional = int64_t(track) * n / length;
    if (proportional >= minimum) return travel;
    travel.enlarged = true;
    travel.thumb = minimum;
    travel.pixels = track - minimum;
    return travel;
}

// Cell of the bitmap for an element in the current look.
DrawRect ArrowCell(int32_t which, int32_t look) {
    return DrawRect{kArrow * which, kArrow * look, kArrow * which + kArrow, kArrow * look + kArrow};
}

// Copies of a texture placed every `kTexture` pixels from the area's start while the copy
// starts no further than the area's end, each cut to the area.
void Tile(const ScrollBar* bar, const DrawRect& area, const DrawRect& texture) {
    const int32_t length =
        bar->vertical ? texture.bottom - texture.top : texture.right - texture.left;
    if (length == 0) return;
    if (bar->vertical) {
        for (int32_t y = area.top; y <= area.bottom; y += length)
            Draw_BlitClipped(&area, area.left, y, &texture, bar->bitmap_slot);
    } else {
        for (int32_t x = area.left; x <= area.right; x += length)
            Draw_BlitClipped(&area, x, area.top, &texture, bar->bitmap_slot);
    }
}

} // namespace

void ScrollBar_Initialize(ScrollBar* bar, int32_t bitmap_slot, int32_t vertical) {
    bar->bitmap_slot = bitmap_slot;
    bar->vertical = vertical;
}

void ScrollBar_SetRange(ScrollBar* bar, int32_t content_length) {
    bar->content_length = content_length;
}

void ScrollBar_SetSteps(ScrollBar* bar, int32_t arrow_step, int32_t page_step) {
    bar->arrow_step = arrow_step;
    bar->page_step = page_step;
}

int32_t ScrollBar_Position(const ScrollBar* bar) {
    return bar->position;
}

void ScrollBar_Layout(ScrollBar* bar, const DrawRect* r) {
    const int32_t n = TrackLength(bar, r);
    const int32_t length = bar->content_length;
    if (n >= length) bar->position = 0;
    // Thumb length and offset along the track; 64-bit products, so long sounds cannot
    // overflow them.
    int32_t t = 0;
    int32_t p = 0;
    if (length != 0) {
        t = Saturate(int64_t(n - 32) * n / length);
        p = Saturate(int64_t(n - 32) * bar->position / length);
    }
    const ThumbTravel travel = Travel(n, length);
    if (travel.enlarged) {
        // A long content keeps a thumb that can be seen and grabbed: it moves over the rest of
        // the track as the position goes from 0 to its maximum.
        t = travel.thumb;
        const int32_t max = length - n;
        p = Saturate(int64_t(std::clamp(bar->position, 0, max)) * travel.pixels / max);
    }
    if (bar->vertical) {
        bar->first_arrow = {r->right, r->top, r->right + kArrow, r->top + kArrow};
        bar->second_arrow = {r->right, r->bottom - kArrow, r->right + kArrow, r->bottom};
        bar->thumb = {r->right, r->top + p + 15, r->right + kArrow, r->top + p + t + 17};
    } else {
        bar->first_arrow = {r->left, r->bottom, r->left + kArrow, r->bottom + kArrow};
        bar->second_arrow = {r->right - kArrow, r->bottom, r->right, r->bottom + kArrow};
        bar->thumb = {r->left + p + 15, r->bottom, r->left + p + t + 17, r->bottom + kArrow};
    }
}

bool ScrollBar_Update(ScrollBar* bar, const DrawRect* r, int32_t x, int32_t y) {
    const int32_t n = TrackLength(bar, r);
    const int32_t length = bar->content_length;
    const int32_t m = bar->vertical ? y : x;
    int32_t max = 0;
    if (n < length) {
        max = length - n;
        if (n > 32) bar->position = std::clamp(bar->position, 0, max);
    } else {
        bar->position = 0;
    }
    if (n <= 32) return false; // too short to work: frozen as it is
    if (max == 0) {
        bar->look = 0;
        bar->state = SCROLL_INACTIVE;
        return false;
    }
    bool result = false;
    switch (bar->state) {
    case SCROLL_INACTIVE:
        bar->look = 0;
        if (!(n < length)) break;
        bar->state = SCROLL_IDLE;
        [[fallthrough]];
    case SCROLL_IDLE: {
        bar->look = 1;
        if (n >= length) {
            bar->state = SCROLL_INACTIVE;
            bar->position = 0;
            break;
        }
        if (!Input_LeftPressed()) break;
        const DrawRect whole{bar->first_arrow.left, bar->first_arrow.top, bar->second_arrow.right,
                             bar->second_arrow.bottom};
        if (Inside(bar->first_arrow, x, y)) {
            bar->state = SCROLL_HOLDING_FIRST;
            bar->look = 2;
            bar->position -= bar->arrow_step;
            g_repeat_counter = 0;
            result = true;
        } else if (Inside(bar->second_arrow, x, y)) {
            bar->state = SCROLL_HOLDING_SECOND;
            bar->look = 2;
            bar->position += bar->arrow_step;
            g_repeat_counter = 0;
            result = true;
        } else if (Inside(bar->thumb, x, y)) {
            bar->look = 2;
            bar->state = SCROLL_DRAGGING;
            bar->drag_start_position = bar->position;
            bar->drag_start_coordinate = m;
            result = true;
        } else if (Inside(whole, x, y)) {
            // A click on the track pages towards it; the pressed look lasts this frame.
            bar->look = 2;
            const int32_t thumb_start = bar->vertical ? bar->thumb.top : bar->thumb.left;
            if (m <= thumb_start)
                bar->position -= bar->page_step;
            else
                bar->position += bar->page_step;
            result = true;
        }
        break;
    }
    case SCROLL_DRAGGING:
        result = true;
        if (Input_LeftHeld()) {
            // Counted from where the drag started, so the thumb follows the mouse without
            // drift.
            const ThumbTravel travel = Travel(n, length);
            const int64_t moved =
                travel.enlarged
                    ? int64_t(m - bar->drag_start_coordinate) * (length - n) / travel.pixels
                    : int64_t(m - bar->drag_start_coordinate) * length / (n - 32);
            bar->position = Saturate(bar->drag_start_position + moved);
        } else {
            bar->state = n < length ? SCROLL_IDLE : SCROLL_INACTIVE;
        }
        break;
    case SCROLL_HOLDING_FIRST:
    case SCROLL_HOLDING_SECOND: {
        result = true;
        const bool first = bar->state == SCROLL_HOLDING_FIRST;
        const DrawRect& arrow = first ? bar->first_arrow : bar->second_arrow;
        if (Input_LeftHeld() && Inside(arrow, x, y)) {
            g_repeat_counter += 1;
            if (g_repeat_counter > kRepeatDelay) {
                g_repeat_counter = kRepeatRestart;
                bar->position += first ? -bar->arrow_step : bar->arrow_step;
            }
        } else {
            bar->state = n < length ? SCROLL_IDLE : SCROLL_INACTIVE;
        }
        break;
    }
    default:
        break;
    }
    bar->position = std::clamp(bar->position, 0, max);
    return result;
}

void ScrollBar_Draw(const ScrollBar* bar) {
    const DrawRect& first = bar->first_arrow;
    const DrawRect& second = bar->second_arrow;
    // Track between the arrows.
    DrawRect track;
    DrawRect track_texture;
    if (bar->vertical) {
        track = {first.left, first.bottom, first.right, second.top};
        track_texture = {0, 48, 16, 176};
    } else {
        track = {first.right, first.top, second.left, first.bottom};
        track_texture = {48, 0, 176, 16};
    }
    Tile(bar, track, track_texture);
    // Thumb, one pixel shorter at both ends, at least one pixel long.
    if (bar->look == 1 || bar->look == 2) {
        DrawRect thumb = bar->thumb;
        DrawRect texture;
        if (bar->vertical) {
            thumb.top += 1;
            thumb.bottom -= 1;
            if (thumb.bottom <= thumb.top) thumb.bottom = thumb.top + 1;
            texture = {16 * bar->look, 48, 16 * bar->look + 16, 176};
        } else {
            thumb.left += 1;
            thumb.right -= 1;
            if (thumb.right <= thumb.left) thumb.right = thumb.left + 1;
            texture = {48, 16 * bar->look, 176, 16 * bar->look + 16};
        }
        Tile(bar, thumb, texture);
    }
    const DrawRect first_cell = ArrowCell(0, bar->look);
    const DrawRect second_cell = ArrowCell(1, bar->look);
    Draw_Blit(first.left, first.top, &first_cell, bar->bitmap_slot);
    Draw_Blit(second.left, second.top, &second_cell, bar->bitmap_slot);
}
