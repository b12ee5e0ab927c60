// A design built into a PcmBuffer of a build quality: the one road from a design to its sound
// at the editor's three rates, taken by the editor's Build and the command line's build and
// batch build. (The library renders at any rate straight through NoiseBuilder_Render.)
// No Qt.
//
//   DesignBuild_Pcm   format, frame count and samples of the buffer from the design
//
// Any thread; builds on several threads at once each work on their own buffer and design.
#pragma once

#include "engine/design/noise_design.h"
#include "engine/sources/pcm_buffer.h"

// Clamps the design in place (as NoiseBuilder_Build does), then sets the buffer's channels,
// samples per second and bits to the quality's, its head and tail counts to 0 and its body
// count to the frames of the clamped length at that rate, and synthesises the design into its
// data. The editor's qualities (11025, 22050 or 44100 Hz, 8 or 16 bits) are NoiseBuilder_Build's;
// any other rate from kNoiseRenderRateMin to kNoiseRenderRateMax and 32 bits (float samples,
// see sources/pcm_buffer.h) are NoiseBuilder_Render's, the library's renderer, whose bytes at
// the editor's qualities are the same. On failure (a quality neither accepts, no memory) the
// buffer keeps its format but has no data and a body count of 0. `use_second_core` as for
// NoiseBuilder_Build.
bool DesignBuild_Pcm(NoiseDesign* design, const BuildQuality& quality, PcmBuffer* pcm,
                     bool use_second_core = true);
