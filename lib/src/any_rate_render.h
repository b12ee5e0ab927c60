// The noise synthesis at any rate, for the library: the builder's algorithm with the rate as
// a parameter everywhere it enters (the frame count, the oscillator steps and the envelope
// stage lengths), and an output of 8 or 16 bits or of floats before the quantising.
//
// At 11025, 22050 and 44100 Hz it gives the builder's bytes exactly (the tests compare them);
// the library itself sends those formats to NoiseBuilder_Build and uses this path for the
// other rates and for floats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/design/noise_design.h"

constexpr int32_t kAnyRateMin = 8000;
constexpr int32_t kAnyRateMax = 192000;

// sample_count * rate / 44100 rounded down (the builder's sample_count / (44100 / rate) at
// its three rates); 0 for a negative count or a rate out of range.
int64_t AnyRateRender_FrameCount(int32_t sample_count, int32_t rate);

// Renders a clamped design into out (frames * channels * bits / 8 bytes, see FrameCount).
// channels 1 or 2, rate kAnyRateMin..kAnyRateMax, bits 8, 16 or 32 (float: each sum / 32768
// limited to [-1, 1]). False on bad arguments or when working memory cannot be had.
// Reads the design only; any thread, several renders at once each on their own.
bool AnyRateRender_Render(const NoiseDesign& design, int32_t channels, int32_t rate, int32_t bits,
                          void* out);
