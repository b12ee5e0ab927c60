// The main view.
//
//   view state             scroll bar, interaction, colours, frame-rate counter
//   drawing                background, waveform, grid, centre line, readout, frame rate
//   View_Update            one frame: layout, mouse handling, drawing, pacing, present
//   DrawNumber             right-aligned digits from BMP_TENKEY
#include "gui/view/view.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>

#include "engine/shell/frame_clock.h"
#include "engine/view/current_sample.h"
#include "gui/draw/draw.h"
#include "gui/view/scroll_bar.h"

namespace {

// ---- view state --------------------------------------------------------------------------

enum InteractionKind { INTERACTION_NONE, INTERACTION_PLAY, INTERACTION_SCROLL };

struct ViewInteraction {
    bool active = false;
    InteractionKind kind = INTERACTION_NONE;
};

struct FrameRate {
    bool first_call = true;
    uint32_t window_start = 0; // tick at the start of the current one-second window
    int32_t count = 0;         // redraws in that window
    int32_t shown = 0;         // redraws in the last completed window
};

constexpr int32_t kDigitSlot = 15;
constexpr int32_t kScrollSlot = 3;
constexpr int32_t kBarHeight = 16;
constexpr int32_t kCell = 8;
constexpr int32_t kDigitRow = 96;

struct ViewState {
    bool ready = false;
    ScrollBar bar;
    ViewInteraction interaction;
    uint32_t background = 0; // native colours
    uint32_t wave = 0;
    uint32_t grid = 0;
    FrameRate frame_rate;
    bool test_cursor = false;
    int32_t test_x = 0;
    int32_t test_y = 0;
};

ViewState g_view;

DrawRect ViewRect(const DrawRect& client) {
    return DrawRect{client.left, client.top, client.right, client.bottom - kBarHeight};
}

bool Inside(const DrawRect& r, int32_t x, int32_t y) {
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

// ---- drawing -----------------------------------------------------------------------------

void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    const DrawRect r{left, top, right, bottom};
    Draw_Fill(&r, colour);
}

// Background, scroll bar, waveform, grid and centre line.
void DrawView(const DrawRect& view) {
    Fill(view.left, view.top, view.right, view.bottom, g_view.background);
    PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr) {
        ScrollBar_Draw(&g_view.bar);
        return;
    }
    ScrollBar_SetRange(&g_view.bar, pcm->body_count);
    ScrollBar_Draw(&g_view.bar);
    const int32_t first = ScrollBar_Position(&g_view.bar);
    int64_t end = int64_t(first) + (view.right - view.left);
    if (end >= pcm->body_count) end = int64_t(pcm->body_count) - 1;
    if (pcm->data.empty()) return;

    // Columns: the first channel of each frame, filled from the sample value down to the
    // bottom. Frames beyond the buffer's bytes are not read.
    const int32_t channels = std::max(pcm->channels, 1);
    const bool eight_bit = pcm->bits_per_sample == 8;
    const int64_t frame_bytes = int64_t(channels) * (eight_bit ? 1 : 2);
    end = std::min<int64_t>(end, int64_t(pcm->data.size()) / frame_bytes);
    const uint8_t* data = pcm->data.data();
    const int32_t half = (view.bottom - view.top) / 2;
    for (int64_t i = first; i < end; ++i) {
        const int32_t x = view.left + int32_t(i - first);
        const uint8_t* sample = data + i * frame_bytes;
        int32_t top = 0;
        if (eight_bit) {
            top = view.bottom - sample[0];
        } else {
            const int16_t s = int16_t(uint16_t(sample[0]) | (uint16_t(sample[1]) << 8));
            top = half - (s >> 8);
        }
        Fill(x, top, x + 1, view.bottom, g_view.wave);
    }

    // Grid every 10 ms from the window's left edge, whatever the scroll position.
    const int32_t step = pcm->samples_per_second / 100;
    if (step > 0) {
        for (int32_t x = step; x < view.right; x += step)
            Fill(x, view.top, x + 1, view.bottom, g_view.grid);
    }
    Fill(0, half, view.right, half + 1, g_view.grid);
}

// The sample frame under the mouse in 1/44100 s.
void DrawReadout(const DrawRect& view, int32_t mouse_x) {
    const PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr || pcm->samples_per_second == 0) return;
    const int64_t frame = int64_t(mouse_x) + ScrollBar_Position(&g_view.bar);
    const int64_t value = frame * (44100 / pcm->samples_per_second);
    DrawNumber(&view, 8, 8, int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)), 6);
}

void DrawFrameRate(const DrawRect& client) {
    const DrawRect label{112, kDigitRow, 136, kDigitRow + kCell};
    Draw_Blit(client.right - 44, 2, &label, kDigitSlot);
    FrameRate& rate = g_view.frame_rate;
    const uint32_t now = Tick_Milliseconds();
    if (rate.first_call) {
        rate.window_start = now;
        rate.first_call = false;
    }
    rate.count += 1;
    if (now - rate.window_start >= 1000) {
        rate.window_start += 1000; // exactly one second, however long ago it was
        rate.shown = rate.count;
        rate.count = 0;
    }
    DrawNumber(&client, client.right - 20, 2, rate.shown, 2);
}

void Redraw(const DrawRect& client, int32_t mouse_x) {
    const DrawRect view = ViewRect(client);
    DrawView(view);
    DrawReadout(view, mouse_x);
    DrawFrameRate(client);
}

// Returns whether the view changed.
bool HandleMouse(const DrawRect& view, int32_t x, int32_t y) {
    ViewInteraction& interaction = g_view.interaction;
    if (!interaction.active) {
        interaction.kind = INTERACTION_NONE;
        if (ScrollBar_Update(&g_view.bar, &view, x, y)) {
            interaction.kind = INTERACTION_SCROLL;
            interaction.active = true;
        } else if (Inside(view, x, y) && Input_LeftPressed()) {
            CurrentSample_Play();
            interaction.kind = INTERACTION_PLAY;
            interaction.active = true;
        }
        return interaction.kind != INTERACTION_NONE;
    }
    if (interaction.kind == INTERACTION_PLAY) {
        if (!Input_LeftHeld() || Input_RightHeld()) {
            CurrentSample_Stop(false); // into its 100 ms release
            interaction.active = false;
        }
    } else if (interaction.kind == INTERACTION_SCROLL) {
        if (!ScrollBar_Update(&g_view.bar, &view, x, y)) interaction.active = false;
    }
    return true;
}

} // namespace

// ---- view --------------------------------------------------------------------------------

void View_Initialize() {
    g_view.bar = ScrollBar();
    ScrollBar_Initialize(&g_view.bar, kScrollSlot, 0);
    g_view.interaction = ViewInteraction();
    const PcmBuffer* pcm = CurrentSample_Pcm();
    ScrollBar_SetRange(&g_view.bar, pcm != nullptr ? pcm->body_count : 0);
    ScrollBar_SetSteps(&g_view.bar, 100, 100);
    g_view.background = Draw_NativeColour(DrawRgb(96, 96, 96));
    g_view.wave = Draw_NativeColour(DrawRgb(160, 160, 160));
    g_view.grid = Draw_NativeColour(DrawRgb(255, 160, 160));
    g_view.frame_rate = FrameRate();
    g_view.ready = true;
}

void View_Update(QWidget* window, bool force_redraw) {
    if (!g_view.ready || window == nullptr) return;
    Input_NextFrame();
    int32_t x = g_view.test_x;
    int32_t y = g_view.test_y;
    if (!g_view.test_cursor) {
        const QPoint cursor = window->mapFromGlobal(QCursor::pos());
        x = cursor.x();
        y = cursor.y();
    }
    const DrawRect client{0, 0, window->width(), window->height()};
    const DrawRect view = ViewRect(client);
    ScrollBar_Layout(&g_view.bar, &view);
    const bool changed = HandleMouse(view, x, y);
    if (changed || force_redraw) Redraw(client, x);
    FrameClock_Wait();
    Draw_Present(window);
}

void View_Draw(int32_t client_width, int32_t client_height, int32_t mouse_x) {
    if (!g_view.ready) return;
    const DrawRect client{0, 0, client_width, client_height};
    const DrawRect view = ViewRect(client);
    ScrollBar_Layout(&g_view.bar, &view);
    Redraw(client, mouse_x);
}

void View_SetCursorForTests(bool use, int32_t x, int32_t y) {
    g_view.test_cursor = use;
    g_view.test_x = x;
    g_view.test_y = y;
}

// ---- DrawNumber --------------------------------------------------------------------------

void DrawNumber(const DrawRect* clip, int32_t x, int32_t y, int32_t value, int32_t digits) {
    const int32_t count = digits & 0x0F;
    if (count == 0) return;
    int64_t power = 1; // 10^count
    for (int32_t k = 0; k < count; ++k)
        power *= 10;
    int64_t v = value;
    if (v > power - 1) v = power - 1;
    const bool negative = v < 0;
    // A negative value keeps its sign and is capped in magnitude like a positive one.
    if (negative) v = std::min<int64_t>(-v, power - 1);
    bool drawn = false;
    int32_t pen = x;
    for (int32_t k = count - 1; k >= 0; --k) {
        power /= 10;
        const int32_t q = int32_t(v / power);
        v %= power;
        if (negative && q != 0 && !drawn) {
            const DrawRect minus{80, kDigitRow, 88, kDigitRow + kCell};
            Draw_BlitClipped(clip, pen - kCell, y, &minus, kDigitSlot);
        }
        if (drawn || q != 0 || k == 0) {
            const DrawRect cell{kCell * q, kDigitRow, kCell * q + kCell, kDigitRow + kCell};
            Draw_BlitClipped(clip, pen, y, &cell, kDigitSlot);
            if (q != 0) drawn = true;
        }
        pen += kCell;
    }
}
