// A plain, line-by-line synthesiser kept for the tests: it follows the frame loop literally
// (tables made per build, every unit sampled per channel, no blocks, no hoisting) so the fast
// builder can be compared with it byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/design/noise_design.h"

bool ReferenceNoiseBuild(std::vector<uint8_t>* target, NoiseDesign* design, int32_t channels,
                         int32_t samples_per_second, int32_t bits_per_sample);
