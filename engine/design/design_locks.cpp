// The editor's locks.
#include "engine/design/design_locks.h"

#include <cstddef>

// With four units, unit 2's pan (part 1) takes bit 2 * 5 + 1 = 11 and unit 2's effects take bit 5
// * 4 + 2 = 22, so the parts fill bits 0 to 23 without sharing one.
uint32_t DesignLock_Bit(int32_t unit, int32_t part) {
    if (unit < 0 || unit >= kNoiseEditorUnitCount || part < 0 || part >= kDesignLockParts) return 0;
    constexpr int32_t kFirstParts = kLockEffects;
    if (part == kLockEffects) return 1u << (kFirstParts * kNoiseEditorUnitCount + unit);
    return 1u << (unit * kFirstParts + part);
}

// The loop stops at the first index that either design lacks. Fields outside the six parts, such
// as enabled, stay as `to` has them.
void DesignLocks_Keep(const NoiseDesign& from, uint32_t locks, NoiseDesign* to) {
    for (int32_t u = 0; u < kNoiseEditorUnitCount; ++u) {
        if (static_cast<std::size_t>(u) >= from.units.size() ||
            static_cast<std::size_t>(u) >= to->units.size())
            break;
        const NoiseUnit& kept = from.units[u];
        NoiseUnit& unit = to->units[u];
        const auto locked = [&](int32_t part) { return (locks & DesignLock_Bit(u, part)) != 0; };
        if (locked(kLockEnvelope)) {
            // The count and the points are copied together, so the count always describes the
            // copied points.
            unit.point_count = kept.point_count;
            unit.points = kept.points;
        }
        if (locked(kLockPan)) unit.pan = kept.pan;
        if (locked(kLockMainOsc)) unit.main_osc = kept.main_osc;
        if (locked(kLockFreqOsc)) unit.freq_osc = kept.freq_osc;
        if (locked(kLockVolumeOsc)) unit.volume_osc = kept.volume_osc;
        if (locked(kLockEffects)) {
            unit.filter = kept.filter;
            unit.drive_pct = kept.drive_pct;
            unit.crush = kept.crush;
        }
    }
}
