// Noise builder: synthesises a NoiseDesign into interleaved PCM bytes, bit-exactly.
//
//   PitchTable   3072 frequency ratios, 192 per octave (used by the voice build too)
//   WaveTables   the seven 16-bit wave shapes (exposed for tests and benchmarks)
//   NoiseRandom  the 16-bit generator behind the "random" table
//   NoiseBuilder_Build
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/design/noise_design.h"

constexpr int32_t kWaveTableLength = 441;     // positions per cycle (100 Hz at 44100 Hz)
constexpr int32_t kRandomTableLength = 44100; // values in the random table
constexpr int32_t kDesignRate = 44100;        // rate of sample_count, steps and offsets
constexpr int32_t kPitchTableSize = 3072;     // 16 octaves of 192 entries
constexpr int32_t kModulationDepth = 12800;   // pitch units of a full-scale freq osc

// The pitch table is made at compile time; this does nothing and is kept for the start-up
// order of the program (any thread).
void PitchTable_Initialize();
// Frequency ratio for a pitch offset in 1/256 semitone; clamped to the table's ends.
float PitchTable_Ratio(int32_t pitch_offset);
// The 192nd root of two found digit by digit (1.0036166659754628).
double PitchTable_Root();
// Computes the 3072 pitch table entries at run time into `table`; the tests compare it with
// the table the program was compiled with.
void PitchTable_Compute(float* table);

// One harmonic of a HarmonicSum: x = harmonic number (1 = fundamental), y = amplitude (128 =
// full). Laid out like a voice unit's overtone points, which are summed the same way.
struct HarmonicPair {
    int32_t x;
    int32_t y;
};

// Sum of sines over a cycle of `length` positions, at `position`: for each pair in order,
// sin(((2 pi) n) position / length) * amplitude / n / 128, the total times gain / 128, in
// exactly that order of double operations. A harmonic number of 0 would divide by zero; such a
// pair adds nothing. Used by the wave tables and by overtone voices (any type with x and y).
template <typename Pair>
double HarmonicSum(const Pair* pairs, int32_t count, double gain, int32_t length,
                   int32_t position) {
    constexpr double kPi = 3.141592653589793;
    double sum = 0.0;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t n = pairs[j].x;
        if (n == 0) continue;
        const double angle = ((2.0 * kPi) * n) * position / length;
        sum = sum + std::sin(angle) * pairs[j].y / n / 128.0;
    }
    return gain * sum / 128.0;
}

struct NoiseRandom {
    uint16_t a = 0x4444;
    uint16_t b = 0x8888;
    void Reset() {
        a = 0x4444;
        b = 0x8888;
    }
    constexpr int16_t Next() {
        const uint16_t s = static_cast<uint16_t>(a + b);
        const uint16_t w = static_cast<uint16_t>((s >> 8) | (s << 8));
        b = a;
        a = w;
        return static_cast<int16_t>(w);
    }
};

struct WaveTables {
    std::vector<int16_t> table[kNoiseWaveTypeCount]; // indexed by NoiseWaveType
};
bool WaveTables_Build(WaveTables* tables);
void WaveTables_Release(WaveTables* tables);
// The table the builder reads for a wave type, made when the program was compiled: 441
// entries (reversed when `reverse`; reverse does not apply to the random type, whose table
// has 44100 entries). The tests compare it with WaveTables_Build. Any thread.
const int16_t* WaveTables_Compiled(int32_t type, bool reverse);

// Synthesises the design (clamped in place first) into target as frames of
// `channels` samples of `bits_per_sample` bits at `samples_per_second`.
// The frame count is NoiseBuilder_FrameCount(sample_count, samples_per_second).
// The target's old bytes are dropped. Returns false on bad arguments or allocation failure.
// Any thread; builds on several threads at once each work on their own. A long build of
// several units also renders on the builder's one worker thread (kept for the next build)
// when `use_second_core` is set and no other build holds that thread; batch builds that keep
// every core busy with designs of their own pass false.
bool NoiseBuilder_Build(std::vector<uint8_t>* target, NoiseDesign* design, int32_t channels,
                        int32_t samples_per_second, int32_t bits_per_sample,
                        bool use_second_core = true);
// sample_count / (44100 / samples_per_second); a negative count gives 0 frames.
int32_t NoiseBuilder_FrameCount(int32_t sample_count, int32_t samples_per_second);
