// Sound fixtures for tests (see test_sounds.h).
#include "tests/support/test_sounds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace testsounds {

PcmBuffer MakeSound(int32_t channels, int32_t rate, int32_t bits, int32_t frames,
                    const SoundShape& shape) {
    PcmBuffer pcm;
    EXPECT_TRUE(PcmBuffer_CreateSilent(&pcm, channels, rate, bits, frames));
    uint32_t seed = shape.seed;
    const int32_t samples = frames * channels;
    for (int32_t i = 0; i < samples; ++i) {
        // Each sample advances the seed by one linear congruential step, so the same shape.seed
        // always gives the same noise.
        seed = seed * 1103515245u + 12345u;
        const double wave = std::sin(i * shape.step) * shape.level +
                            (static_cast<int>((seed >> 16) % 200) - 100) / 100.0 * shape.noise;
        int32_t value = static_cast<int32_t>(wave * 32767.0);
        if (i == 0) value = -32768;
        if (i == 1) value = 32767;
        if (i == 2) value = 0;
        if (bits == 8) {
            // Signed 16-bit to unsigned 8-bit: -32768 gives 0, 0 gives 128, 32767 gives 255.
            pcm.data[i] = static_cast<uint8_t>(value / 256 + 128);
        } else {
            // Little-endian, low byte first: -32768 is stored as 00 80.
            pcm.data[2 * i] = static_cast<uint8_t>(value & 0xFF);
            pcm.data[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        }
    }
    return pcm;
}

} // namespace testsounds
