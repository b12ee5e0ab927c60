// Randomize and Mutate for the Design Noise editor: new designs drawn from ranges that give
// usable sounds, and small changes to an existing one. No Qt.
//
// The generator is our own (splitmix64) and every draw is integer arithmetic, so a seed gives
// the same designs on every machine and library. Interface thread (one generator per user).
#pragma once

#include <cstdint>

#include "engine/design/noise_design.h"

struct DesignRandom {
    uint64_t state = 0;
};

// Ranges of a randomized design.
constexpr int32_t kRandomMinLengthMs = 50;
constexpr int32_t kRandomMaxLengthMs = 2000;
constexpr int32_t kRandomMaxUnits = 4;

void DesignRandom_Seed(DesignRandom* random, uint64_t seed);
// The next 64 random bits (splitmix64).
uint64_t DesignRandom_Next(DesignRandom* random);
// A whole number from lo to hi, both included (lo when hi < lo).
int32_t DesignRandom_Int(DesignRandom* random, int32_t lo, int32_t hi);

// Replaces the design with a new one of 4 units of 3 points (the editor's shape): 0.05 to 2
// seconds long, 1 to 4 enabled units, each main oscillator at a frequency that suits its wave
// shape, envelopes that reach silence within the length. Effect stages come up now and then
// (a filter in about one unit of six, drive, crush, pitch jumps, repeat and flanger more
// rarely), so most random designs keep most stages off. False when it cannot be allocated
// (the design is then empty).
bool DesignRandom_Randomize(DesignRandom* random, NoiseDesign* design);
// Small changes to the length and to the numbers of every enabled unit (envelope, pan and the
// frequencies, volumes and offsets of oscillators that sound); wave types, reverse flags and
// enabled flags stay. Silent envelope points stay silent, and an envelope that reached silence
// within the length still does. Effect stages that are on move a little; stages that are off
// stay off. The result is clamped.
void DesignRandom_Mutate(DesignRandom* random, NoiseDesign* design);
