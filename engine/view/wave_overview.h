// The main view's zoom and its overview of long sounds. No Qt.
//
// Zoom: one pixel column shows 2^shift sample frames. Shift 0 is the exact view, one frame per
// column; each step out doubles the frames per column, up to the shift at which the whole
// sound fits the view's width. Column positions (the scroll bar's units) count columns of the
// current shift.
//
// Overview: a zoomed-out column is drawn as the range between the lowest and the highest value
// of its frames' first channel (unsigned bytes 0..255 for 8-bit sound, signed for 16-bit).
// Columns of up to 128 frames are read from the samples; wider ones come from a summary of
// min/max pairs per 256 frames and per each doubling of that, made once per sound, so that a
// redraw reads one pair per column whatever the sound's length.
//
// Interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sources/pcm_buffer.h"

constexpr int32_t kWheelNotch = 120; // a mouse wheel's step in angle units (1/8 degree)

// Columns of `frames` frames at `shift`: frames / 2^shift rounded up (`frames` at shift 0).
int64_t ViewZoom_Columns(int64_t frames, int32_t shift);
// The smallest shift whose columns fit in `width` pixels (0 when the sound fits at 1:1).
int32_t ViewZoom_MaxShift(int64_t frames, int32_t width);
// The largest first column at `shift` for a view `width` pixels wide (0 when all fits).
int64_t ViewZoom_MaxPosition(int64_t frames, int32_t shift, int32_t width);
// The first column after a zoom from `shift` to `new_shift` that keeps the frame shown in view
// column `anchor` in that column, as far as the ends of the sound allow.
int32_t ViewZoom_Anchor(int64_t position, int32_t anchor, int32_t shift, int32_t new_shift,
                        int64_t frames, int32_t width);

// Wheel movement gathered into whole notches: high-resolution wheels and touchpads send parts
// of a notch.
struct WheelSteps {
    int32_t rest = 0; // angle units not yet used
};
// Adds an angle delta; returns the whole notches now complete (positive: away from the user).
int32_t WheelSteps_Add(WheelSteps* steps, int32_t delta);

// The lowest and highest first-channel value of one column, both included.
struct ColumnRange {
    int32_t low = 0;
    int32_t high = 0;
};

// The summary of one sound, rebuilt when the sound (its bytes, format or generation) changes.
struct WaveOverview {
    const uint8_t* data = nullptr; // what the summary was made from
    size_t size = 0;
    int64_t frames = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    uint32_t generation = 0;
    // levels[k]: low and high (interleaved) of each block of 2^(8 + k) frames.
    std::vector<std::vector<int16_t>> levels;
};

// Frames of `pcm` that the view can read: the body, as far as the sample bytes reach.
int64_t WaveOverview_Frames(const PcmBuffer* pcm);
// Ranges of columns first, first + 1, ... at `shift`, at most `count` of them and none past
// the last frame; returns how many were written to `out`. `generation` tells a sound rewritten
// in place from the one summarised before (CurrentSample_Generation).
int32_t WaveOverview_Columns(WaveOverview* overview, const PcmBuffer* pcm, uint32_t generation,
                             int32_t shift, int64_t first, int32_t count, ColumnRange* out);
// Drops the summary (its memory too).
void WaveOverview_Release(WaveOverview* overview);
