// Locks of the Design Noise editor: a unit's envelope, pan, each of its three oscillators and
// its effects (filter, drive and crush together) can be locked, so that Randomize and Mutate
// leave them as they are. The locks belong to the editor's state (undo covers them, the working
// copy keeps them), not to the design file. No Qt; any thread.
#pragma once

#include <cstdint>

#include "engine/design/noise_design.h"

enum DesignLockPart : int32_t {
    kLockEnvelope = 0,
    kLockPan = 1,
    kLockMainOsc = 2,
    kLockFreqOsc = 3,
    kLockVolumeOsc = 4,
    kLockEffects = 5,
};
constexpr int32_t kDesignLockParts = 6;
// Every bit a lock can have: six parts of each of the editor's four units.
constexpr uint32_t kDesignLockAll = (1u << (kDesignLockParts * kNoiseEditorUnitCount)) - 1u;

// The bit of a unit's part; 0 for a unit or part out of range. The first five parts take bits
// unit * 5 + part, as working copies have stored them since locks began; the effects, added
// later, take bit 20 + unit, so that older copies read back with the same locks.
uint32_t DesignLock_Bit(int32_t unit, int32_t part);
// Copies the parts that `locks` locks from `from` into `to`, unit by unit (units that either
// design lacks are left alone): the envelope is the point count and the points, the effects
// are the filter, the drive and the crush.
void DesignLocks_Keep(const NoiseDesign& from, uint32_t locks, NoiseDesign* to);
