// Sound fixtures for tests: a PCM buffer of a sine with a little noise, whose first three
// samples are the lowest, the highest and the middle value, so that a conversion that clips,
// wraps or shifts a sample shows.
#pragma once

#include <cstdint>

#include "engine/sources/pcm_buffer.h"

namespace testsounds {

struct SoundShape {
    uint32_t seed = 12345; // of the noise
    double step = 0.05;    // the sine's phase step per sample, in radians
    double level = 0.8;    // the sine's level, of full scale
    double noise = 0.1;    // the noise's greatest level, of full scale
};

// `frames` frames of `channels` channels at `rate` Hz in 8 or 16 bits.
PcmBuffer MakeSound(int32_t channels, int32_t rate, int32_t bits, int32_t frames,
                    const SoundShape& shape = {});

} // namespace testsounds
