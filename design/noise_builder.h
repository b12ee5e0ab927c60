// Noise builder: synthesises a NoiseDesign into interleaved PCM bytes, bit-exactly.
//
//   PitchTable   3072 frequency ratios, 192 per octave (used by the voice build too)
//   WaveTables   the seven 16-bit wave shapes (exposed for tests and benchmarks)
//   NoiseRandom  the 16-bit generator behind the "random" table
//   NoiseBuilder_Build
#pragma once

#include <cstdint>
#include <vector>

#include "design/noise_design.h"

constexpr int32_t kWaveTableLength = 441;     // positions per cycle (100 Hz at 44100 Hz)
constexpr int32_t kRandomTableLength = 44100; // values in the random table
constexpr int32_t kDesignRate = 44100;        // rate of sample_count, steps and offsets
constexpr int32_t kPitchTableSize = 3072;     // 16 octaves of 192 entries
constexpr int32_t kModulationDepth = 12800;   // pitch units of a full-scale freq osc

// Fills the pitch table. Called once at start-up; safe to call again (it is built once).
void PitchTable_Initialize();
// Frequency ratio for a pitch offset in 1/256 semitone; clamped to the table's ends.
float PitchTable_Ratio(int32_t pitch_offset);
// The 192nd root of two found digit by digit (1.0036166659754628).
double PitchTable_Root();

struct NoiseRandom {
    uint16_t a = 0x4444;
    uint16_t b = 0x8888;
    void Reset() {
        a = 0x4444;
        b = 0x8888;
    }
    int16_t Next();
};

struct WaveTables {
    std::vector<int16_t> table[kNoiseWaveTypeCount]; // indexed by NoiseWaveType
};
bool WaveTables_Build(WaveTables* tables);
void WaveTables_Release(WaveTables* tables);

// Synthesises the design (clamped in place first) into target as frames of
// `channels` samples of `bits_per_sample` bits at `samples_per_second`.
// The frame count is NoiseBuilder_FrameCount(sample_count, samples_per_second).
// The target's old bytes are dropped. Returns false on bad arguments or allocation failure.
// Interface thread.
bool NoiseBuilder_Build(std::vector<uint8_t>* target, NoiseDesign* design, int32_t channels,
                        int32_t samples_per_second, int32_t bits_per_sample);
// sample_count / (44100 / samples_per_second); a negative count gives 0 frames.
int32_t NoiseBuilder_FrameCount(int32_t sample_count, int32_t samples_per_second);
