// A plain, line-by-line synthesiser kept for the tests: it follows the frame loop literally
// (tables made per build, every unit sampled per channel, no blocks, no hoisting) so the fast
// builder can be compared with it byte for byte. Any rate from 8000 to 192000 Hz; bits 8, 16,
// or 32 for float samples (each sum / 32768 limited to [-1, 1], in host byte order).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/design/noise_design.h"

bool ReferenceNoiseBuild(std::vector<uint8_t>* target, NoiseDesign* design, int32_t channels,
                         int32_t samples_per_second, int32_t bits_per_sample);
