// A plain, line-by-line synthesiser at any rate, for the library's tests (see the .cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/design/noise_design.h"

// Clamps the design, then gives frames * channels floats: each sum / 32768 within [-1, 1].
bool ReferenceAnyRateFloats(std::vector<float>* target, NoiseDesign* design, int32_t channels,
                            int32_t rate);
