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

// Sets the buffer's channels, samples per second and bits to the quality's, its head and tail
// counts to 0 and its body count to NoiseBuilder_FrameCount(sample_count, samples per
// second), and synthesises the design (clamped in place first, as NoiseBuilder_Build does)
// into its data. On failure (a quality the builder refuses, no memory) the buffer keeps its
// format but has no data and a body count of 0. `use_second_core` as for NoiseBuilder_Build.
bool DesignBuild_Pcm(NoiseDesign* design, const BuildQuality& quality, PcmBuffer* pcm,
                     bool use_second_core = true);
