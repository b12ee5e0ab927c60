// The main view.
//
//   view state             scroll bar, zoom, interaction, colours, frame-rate counter
//   drawing                background, waveform or overview, grid, centre line, readout,
//                          frame rate
//   View_Update            one frame: layout, mouse handling, drawing, present
//   frame requests         events ask for frames; a timer runs one per 20 ms slot
//   wheel and keys         scrolling, zoom, Home and End
//   DrawNumber             right-aligned digits from BMP_TENKEY
#include "gui/view/view.h"

#include "gui/draw/bitmap_slots.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "engine/shell/frame_clock.h"
#include "engine/view/current_sample.h"
#include "engine/view/wave_overview.h"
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

constexpr int32_t kDigitSlot = kSlotTenkey;
constexpr int32_t kScrollSlot = kSlotScrollH;
constexpr int32_t kBarHeight = 16;
constexpr int32_t kCell = 8;
constexpr int32_t kDigitRow = 96;

struct ViewState {
    bool ready = false;
    ScrollBar bar;
    int32_t zoom_shift = 0; // 2^shift frames per column; 0 is the exact 1:1 view
    WaveOverview overview;
    std::vector<ColumnRange> columns; // the overview's columns of one redraw
    WheelSteps scroll_wheel;
    WheelSteps zoom_wheel;
    ViewInteraction interaction;
    FrameRequests requests;
    QPointer<QTimer> frame_timer; // a child of the window it runs frames for
    QPointer<QWidget> frame_window;
    uint32_t frames_run = 0;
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

// The scroll bar's content: the sound's columns at the current zoom (its frames at 1:1).
int32_t ContentLength(const PcmBuffer* pcm) {
    if (pcm == nullptr) return 0;
    if (g_view.zoom_shift == 0) return pcm->body_count;
    return int32_t(ViewZoom_Columns(pcm->body_count, g_view.zoom_shift));
}

// Keeps the zoom within what the sound and the view's width allow: a shorter sound or a wider
// window may need fewer steps out (the first column shown stays).
void ClampZoom(int32_t width) {
    const PcmBuffer* pcm = CurrentSample_Pcm();
    const int64_t frames = pcm != nullptr ? pcm->body_count : 0;
    const int32_t most = ViewZoom_MaxShift(frames, width);
    if (g_view.zoom_shift <= most) return;
    g_view.bar.position =
        ViewZoom_Anchor(g_view.bar.position, 0, g_view.zoom_shift, most, frames, width);
    g_view.zoom_shift = most;
    ScrollBar_SetRange(&g_view.bar, ContentLength(pcm));
}

// Zoomed out: each column spans the lowest to the highest value of its frames.
void DrawOverview(const DrawRect& view, const PcmBuffer* pcm, int32_t first) {
    const int32_t width = view.right - view.left;
    if (width <= 0) return;
    g_view.columns.resize(size_t(width));
    const int32_t count =
        WaveOverview_Columns(&g_view.overview, pcm, CurrentSample_Generation(), g_view.zoom_shift,
                             first, width, g_view.columns.data());
    const bool eight_bit = pcm->bits_per_sample == 8;
    const int32_t half = (view.bottom - view.top) / 2;
    for (int32_t k = 0; k < count; ++k) {
        const ColumnRange& r = g_view.columns[size_t(k)];
        // The rows of the values as the 1:1 view places them, both ends included.
        int32_t top = eight_bit ? view.bottom - r.high : half - (r.high >> 8);
        int32_t bottom = (eight_bit ? view.bottom - r.low : half - (r.low >> 8)) + 1;
        top = std::max(top, view.top);
        bottom = std::min(bottom, view.bottom);
        if (top < bottom) Fill(view.left + k, top, view.left + k + 1, bottom, g_view.wave);
    }
}

// Grid every 10 ms from the window's left edge, whatever the scroll position. Zoomed out, its
// period grows tenfold (100 ms, 1 s, ...) until the lines are 16 pixels apart at least.
void DrawGrid(const DrawRect& view, const PcmBuffer* pcm) {
    const int32_t step = pcm->samples_per_second / 100;
    if (step <= 0) return;
    const int32_t shift = g_view.zoom_shift;
    int64_t period = step; // frames
    if (shift > 0) {
        while ((period >> shift) < 16)
            period *= 10;
    }
    for (int64_t j = 1;; ++j) {
        const int64_t x = (j * period) >> shift;
        if (x >= view.right) break;
        Fill(int32_t(x), view.top, int32_t(x) + 1, view.bottom, g_view.grid);
    }
}

// Background, scroll bar, waveform (or its overview), grid and centre line.
void DrawView(const DrawRect& view) {
    Fill(view.left, view.top, view.right, view.bottom, g_view.background);
    PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr) {
        ScrollBar_Draw(&g_view.bar);
        return;
    }
    ScrollBar_SetRange(&g_view.bar, ContentLength(pcm));
    ScrollBar_Draw(&g_view.bar);
    const int32_t first = ScrollBar_Position(&g_view.bar);
    int64_t end = int64_t(first) + (view.right - view.left);
    if (end >= pcm->body_count) end = int64_t(pcm->body_count) - 1;
    if (pcm->data.empty()) return;
    const int32_t half = (view.bottom - view.top) / 2;
    if (g_view.zoom_shift > 0) {
        DrawOverview(view, pcm, first);
        DrawGrid(view, pcm);
        Fill(0, half, view.right, half + 1, g_view.grid);
        return;
    }

    // Columns: the first channel of each frame, filled from the sample value down to the
    // bottom. Frames beyond the buffer's bytes are not read.
    const int32_t channels = std::max(pcm->channels, 1);
    const bool eight_bit = pcm->bits_per_sample == 8;
    const int64_t frame_bytes = int64_t(channels) * (eight_bit ? 1 : 2);
    end = std::min<int64_t>(end, int64_t(pcm->data.size()) / frame_bytes);
    const uint8_t* data = pcm->data.data();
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

    DrawGrid(view, pcm);
    Fill(0, half, view.right, half + 1, g_view.grid);
}

// The sample frame under the mouse in 1/44100 s.
void DrawReadout(const DrawRect& view, int32_t mouse_x) {
    const PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr || pcm->samples_per_second == 0) return;
    // Zoomed out, the first frame of the column under the mouse.
    const int64_t column = int64_t(mouse_x) + ScrollBar_Position(&g_view.bar);
    const int64_t frame = column * (int64_t(1) << g_view.zoom_shift);
    const int64_t factor = 44100 / pcm->samples_per_second;
    const int64_t value = frame * factor;
    // Six digits reach 22.7 s; a longer sound gets as many as its length needs (up to ten).
    int32_t digits = 6;
    for (int64_t length = int64_t(pcm->body_count) * factor / 1000000; length > 0 && digits < 10;
         length /= 10)
        ++digits;
    DrawNumber(&view, 8, 8, int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)), digits);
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

// ---- frame requests ----------------------------------------------------------------------

void RunRequestedFrame() {
    bool force = false;
    uint32_t delay = 0;
    switch (FrameRequests_Fire(&g_view.requests, &force, &delay)) {
    case FRAME_WAIT:
        if (g_view.frame_timer != nullptr) g_view.frame_timer->start(int(delay));
        break;
    case FRAME_RUN:
        if (g_view.frame_window != nullptr) View_Update(g_view.frame_window, force);
        break;
    case FRAME_IDLE:
        break;
    }
}

void StartFrameTimer(QWidget* window, uint32_t delay) {
    if (g_view.frame_timer == nullptr || g_view.frame_timer->parent() != window) {
        delete g_view.frame_timer;
        auto* timer = new QTimer(window);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, RunRequestedFrame);
        g_view.frame_timer = timer;
    }
    g_view.frame_window = window;
    g_view.frame_timer->start(int(delay));
}

// ---- wheel and keys ------------------------------------------------------------------------

// Moves the view by `columns` (negative: towards the start) within the sound.
void ScrollBy(int64_t columns, int32_t width) {
    const PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr) return;
    ScrollBar_SetRange(&g_view.bar,
                       ContentLength(pcm)); // the sound may be new since the last redraw
    const int64_t max = ViewZoom_MaxPosition(pcm->body_count, g_view.zoom_shift, width);
    const int64_t position = int64_t(g_view.bar.position) + columns;
    g_view.bar.position = int32_t(std::clamp<int64_t>(position, 0, max));
}

// The input half of a frame: button state, cursor, layout and mouse handling. Returns whether
// the view changed; *mouse_x is the cursor's x for the readout.
bool HandleInput(QWidget* window, int32_t* mouse_x) {
    Input_NextFrame();
    int32_t x = g_view.test_x;
    int32_t y = g_view.test_y;
    if (!g_view.test_cursor) {
        const QPoint cursor = window->mapFromGlobal(QCursor::pos());
        x = cursor.x();
        y = cursor.y();
    }
    *mouse_x = x;
    const DrawRect client{0, 0, window->width(), window->height()};
    const DrawRect view = ViewRect(client);
    ClampZoom(view.right - view.left);
    ScrollBar_Layout(&g_view.bar, &view);
    return HandleMouse(view, x, y);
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
    g_view.zoom_shift = 0;
    WaveOverview_Release(&g_view.overview);
    g_view.scroll_wheel = WheelSteps();
    g_view.zoom_wheel = WheelSteps();
    g_view.requests = FrameRequests();
    if (g_view.frame_timer != nullptr) g_view.frame_timer->stop();
    g_view.frames_run = 0;
    g_view.ready = true;
}

void View_Update(QWidget* window, bool force_redraw) {
    if (!g_view.ready || window == nullptr) return;
    int32_t x = 0;
    const bool changed = HandleInput(window, &x);
    if (changed || force_redraw) Redraw(DrawRect{0, 0, window->width(), window->height()}, x);
    FrameClock_Advance();
    Draw_Present(window);
    ++g_view.frames_run;
    // While a button is held or an interaction goes on, frames keep coming without events: a
    // held arrow repeats, and a click whose release came within the same frame still ends.
    if (g_view.interaction.active || Input_LeftHeld() || Input_RightHeld())
        View_RequestUpdate(window, false);
}

void View_RequestUpdate(QWidget* window, bool force_redraw) {
    if (!g_view.ready || window == nullptr) return;
    // A button that went down or up is handled at once, so that a click plays (or stops, or
    // grabs the scroll bar) without waiting for the frame; the drawing waits for it.
    if (Input_ButtonsChanged()) {
        int32_t x = 0;
        if (HandleInput(window, &x)) force_redraw = true;
    }
    if (FrameRequests_Add(&g_view.requests, force_redraw))
        StartFrameTimer(window, FrameClock_Delay());
    else
        g_view.frame_window = window;
}

uint32_t View_FramesRun() {
    return g_view.frames_run;
}

bool View_HandleWheel(QWidget* window, const QWheelEvent* event) {
    if (!g_view.ready || window == nullptr || event == nullptr) return false;
    // A drag of the thumb or a held arrow keeps the view as it is.
    if (g_view.interaction.active && g_view.interaction.kind == INTERACTION_SCROLL) return true;
    const PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr || pcm->body_count <= 0) return true;
    const int32_t width = window->width();
    const QPoint angle = event->angleDelta();
    const int32_t delta = angle.y() != 0 ? angle.y() : angle.x();
    if (event->modifiers() & Qt::ControlModifier) {
        // Towards the user zooms out, away from the user back in, about the mouse's column.
        const int32_t steps = WheelSteps_Add(&g_view.zoom_wheel, delta);
        if (steps == 0) return true;
        ClampZoom(width);
        const int32_t most = ViewZoom_MaxShift(pcm->body_count, width);
        const int32_t shift = std::clamp(g_view.zoom_shift - steps, 0, most);
        const int32_t anchor =
            std::clamp(int32_t(event->position().x()), 0, std::max(width - 1, 0));
        g_view.bar.position = ViewZoom_Anchor(g_view.bar.position, anchor, g_view.zoom_shift, shift,
                                              pcm->body_count, width);
        g_view.zoom_shift = shift;
        ScrollBar_SetRange(&g_view.bar, ContentLength(pcm));
        return true;
    }
    // Away from the user (or to the left) shows earlier frames: a quarter of the view a notch.
    const int32_t steps = WheelSteps_Add(&g_view.scroll_wheel, delta);
    ScrollBy(-int64_t(steps) * std::max(width / 4, 1), width);
    return true;
}

bool View_HandleKey(QWidget* window, const QKeyEvent* event) {
    if (!g_view.ready || window == nullptr || event == nullptr) return false;
    if (event->key() != Qt::Key_Home && event->key() != Qt::Key_End) return false;
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    if (g_view.interaction.active && g_view.interaction.kind == INTERACTION_SCROLL) return true;
    const int64_t far = int64_t(INT32_MAX) * 2;
    ScrollBy(event->key() == Qt::Key_Home ? -far : far, window->width());
    return true;
}

int32_t View_ZoomShift() {
    return g_view.zoom_shift;
}

void View_SetZoomShift(int32_t shift) {
    g_view.zoom_shift = std::max(shift, 0);
    ScrollBar_SetRange(&g_view.bar, ContentLength(CurrentSample_Pcm()));
}

int32_t View_Position() {
    return ScrollBar_Position(&g_view.bar);
}

void View_Draw(int32_t client_width, int32_t client_height, int32_t mouse_x) {
    if (!g_view.ready) return;
    const DrawRect client{0, 0, client_width, client_height};
    const DrawRect view = ViewRect(client);
    ClampZoom(view.right - view.left);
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
