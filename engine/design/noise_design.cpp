// Noise design model: allocation, copy, defaults and clamping.
#include "engine/design/noise_design.h"

#include <cstddef>
#include <cstring>
#include <new>

// Indexed by NoiseWaveType value, so the entries must follow the enum's order:
// kNoiseWaveTypeNames[NOISE_WAVE_SINE] is "sine".
const char* const kNoiseWaveTypeNames[kNoiseWaveTypeCount] = {"none",   "sine", "saw",  "rect",
                                                              "random", "saw2", "rect2"};

// Indexed by NoiseFilterMode in the same way, so a new mode needs kNoiseFilterModeCount and this
// list grown together.
const char* const kNoiseFilterModeNames[kNoiseFilterModeCount] = {"off", "lowpass", "highpass",
                                                                  "bandpass"};

namespace {

// Compares stored bit patterns rather than values, so 0.0f and -0.0f count as different, while two
// NaNs with identical bits count as equal; the effect comparisons below depend on this.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ClampInt(int32_t* value, int32_t low, int32_t high) {
    if (*value < low) *value = low;
    if (*value > high) *value = high;
}

// Limits a float to [low, high]; NaN (which a hand-edited file can carry) becomes low.
void ClampFloat(float* value, float low, float high) {
    if (*value > high)
        *value = high;
    else if (!(*value >= low))
        *value = low;
}

// Called last by NoiseDesign_Clamp. Every pitch jump slot is clamped, including slots beyond
// pitch_jump_count, because NoiseDesign_DesignEffectsEqual compares those too.
void ClampDesignEffects(NoiseDesign* design) {
    ClampInt(&design->pitch_jump_count, 0, kNoiseMaxPitchJumps);
    for (NoisePitchJump& jump : design->pitch_jumps) {
        ClampInt(&jump.time_ms, 0, 10000);
        ClampInt(&jump.semitones_tenths, -480, 480);
    }
    // Zero or below means off; a positive value is pulled into 10..10000, so 5 becomes 10.
    if (design->repeat_ms <= 0)
        design->repeat_ms = 0;
    else
        ClampInt(&design->repeat_ms, 10, 10000);
    NoiseFlanger& fl = design->flanger;
    // A delay of zero, below zero or NaN turns the flanger off; the end delay is then only held
    // within 0..20 instead of being forced up to 0.1.
    if (!(fl.delay_ms > 0.0f)) {
        fl.delay_ms = 0.0f;
        ClampFloat(&fl.delay_end_ms, 0.0f, 20.0f);
    } else {
        // While the flanger is on, both delays share the 0.1..20 range, so a delay_end_ms of 0
        // becomes 0.1.
        ClampFloat(&fl.delay_ms, 0.1f, 20.0f);
        ClampFloat(&fl.delay_end_ms, 0.1f, 20.0f);
    }
    ClampInt(&fl.feedback_pct, -95, 95);
    ClampInt(&fl.mix_pct, 0, 100);
}

} // namespace

// Releases first, so earlier units are dropped and the design-level effects return to their
// defaults even when the call fails. Negative sizes fail before anything is allocated. Each unit
// starts with point_count equal to the capacity and every point at {0, 0}.
bool NoiseDesign_Allocate(NoiseDesign* design, int32_t unit_count, int32_t point_capacity) {
    NoiseDesign_Release(design);
    if (unit_count < 0 || point_capacity < 0) return false;
    try {
        design->units.resize(static_cast<std::size_t>(unit_count));
        for (NoiseUnit& unit : design->units) {
            unit.points.assign(static_cast<std::size_t>(point_capacity), EnvelopePoint{0, 0});
            unit.point_count = point_capacity;
        }
    } catch (const std::bad_alloc&) {
        NoiseDesign_Release(design);
        return false;
    }
    design->unit_count = unit_count;
    return true;
}

// A default-constructed design supplies the reset values for pitch jumps, repeat and flanger.
// sample_count goes to zero, not to the 44100 that NoiseDesign_SetDefaults uses.
void NoiseDesign_Release(NoiseDesign* design) {
    design->units.clear();
    design->units.shrink_to_fit();
    design->sample_count = 0;
    design->unit_count = 0;
    const NoiseDesign fresh;
    NoiseDesign_CopyDesignEffects(design, &fresh);
}

// source and destination must be different objects: the destination is released first, which would
// empty a shared source before it is read. After a failure the destination is empty.
bool NoiseDesign_Copy(NoiseDesign* destination, const NoiseDesign* source) {
    NoiseDesign_Release(destination);
    try {
        destination->units.resize(source->units.size());
        for (std::size_t i = 0; i < source->units.size(); ++i) {
            const NoiseUnit& from = source->units[i];
            NoiseUnit& to = destination->units[i];
            to.enabled = from.enabled;
            to.point_count = from.point_count;
            to.pan = from.pan;
            to.main_osc = from.main_osc;
            to.freq_osc = from.freq_osc;
            to.volume_osc = from.volume_osc;
            to.filter = from.filter;
            to.drive_pct = from.drive_pct;
            to.crush = from.crush;
            // The copied count is limited to [0, points.size()], so a unit claiming 5 points but
            // holding 3 yields 3, and a negative count yields none; the copy's capacity equals
            // that count.
            std::size_t count =
                from.point_count > 0 ? static_cast<std::size_t>(from.point_count) : 0;
            if (count > from.points.size()) count = from.points.size();
            to.points.assign(from.points.begin(), from.points.begin() + count);
            to.point_count = static_cast<int32_t>(count);
        }
    } catch (const std::bad_alloc&) {
        NoiseDesign_Release(destination);
        return false;
    }
    // Whole-design fields are copied only after every unit succeeded, so a failed copy leaves them
    // at the defaults Release set.
    destination->sample_count = source->sample_count;
    destination->unit_count = static_cast<int32_t>(destination->units.size());
    NoiseDesign_CopyDesignEffects(destination, source);
    return true;
}

// Unlike NoiseDesign_Copy, this keeps the destination's point capacity. Every check runs before
// any field is written, so a false result leaves the destination untouched: a source with
// point_count 3 into a destination holding 2 points returns false. Destination points past the
// copied count keep their old values.
bool NoiseUnit_CopyInto(NoiseUnit* destination, const NoiseUnit* source) {
    if (source->point_count < 0 ||
        static_cast<std::size_t>(source->point_count) > destination->points.size() ||
        static_cast<std::size_t>(source->point_count) > source->points.size())
        return false;
    destination->enabled = source->enabled;
    destination->pan = source->pan;
    destination->main_osc = source->main_osc;
    destination->freq_osc = source->freq_osc;
    destination->volume_osc = source->volume_osc;
    destination->filter = source->filter;
    destination->drive_pct = source->drive_pct;
    destination->crush = source->crush;
    destination->point_count = source->point_count;
    for (int32_t i = 0; i < source->point_count; ++i)
        destination->points[i] = source->points[i];
    return true;
}

// Works on a design already sized by NoiseDesign_Allocate. Each unit gets an envelope that starts
// at 100% and falls to silence over 1000 ms, a 440 Hz sine at 50% volume, and no frequency or
// volume modulation. Filter, drive, crush and pan are left unchanged.
void NoiseDesign_SetDefaults(NoiseDesign* design) {
    design->sample_count = 44100;
    for (NoiseUnit& unit : design->units) {
        if (!unit.points.empty()) unit.points[0] = EnvelopePoint{0, 100};
        // The second point is written only when it is both in use and stored; a third point keeps
        // its earlier value.
        if (unit.point_count > 1 && unit.points.size() > 1) unit.points[1] = EnvelopePoint{1000, 0};
        unit.main_osc = NoiseOscillator{NOISE_WAVE_SINE, 440.0f, 50.0f, 0.0f, 0};
        unit.freq_osc = NoiseOscillator{NOISE_WAVE_NONE, 1.0f, 0.0f, 0.0f, 0};
        unit.volume_osc = NoiseOscillator{NOISE_WAVE_NONE, 1.0f, 100.0f, 0.0f, 0};
    }
    // Only the first unit is enabled; the others keep their flag, which Allocate leaves at zero.
    if (!design->units.empty()) design->units[0].enabled = 1;
}

// Wave types outside the enum fall back to NOISE_WAVE_NONE. Each float is limited to its maximum
// first, then the "not above 0" test sends zero, negatives and NaN to 0; a volume of -5 becomes 0.
void NoiseOscillator_Clamp(NoiseOscillator* osc) {
    if (osc->type < 0 || osc->type >= kNoiseWaveTypeCount) osc->type = NOISE_WAVE_NONE;
    // "Not above 0" also catches NaN, which a hand-edited file can carry.
    if (osc->frequency_hz > 44100.0f)
        osc->frequency_hz = 44100.0f;
    else if (!(osc->frequency_hz > 0.0f))
        osc->frequency_hz = 0.0f;
    if (osc->volume_pct > 200.0f)
        osc->volume_pct = 200.0f;
    else if (!(osc->volume_pct > 0.0f))
        osc->volume_pct = 0.0f;
    if (osc->offset_pct > 100.0f)
        osc->offset_pct = 100.0f;
    else if (!(osc->offset_pct > 0.0f))
        osc->offset_pct = 0.0f;
}

// Only the upper limit of sample_count is enforced here. Disabled units are skipped entirely.
void NoiseDesign_Clamp(NoiseDesign* design) {
    if (design->sample_count > kNoiseMaxSampleCount) design->sample_count = kNoiseMaxSampleCount;
    for (NoiseUnit& unit : design->units) {
        if (!unit.enabled) continue;
        // point_count is brought into [0, points.size()] before the loop, so the indexing below
        // stays inside the vector.
        if (unit.point_count > static_cast<int32_t>(unit.points.size()))
            unit.point_count = static_cast<int32_t>(unit.points.size());
        if (unit.point_count < 0) unit.point_count = 0;
        for (int32_t i = 0; i < unit.point_count; ++i) {
            EnvelopePoint& p = unit.points[i];
            if (p.time_ms > 10000) p.time_ms = 10000;
            if (p.time_ms < 0) p.time_ms = 0;
            if (p.volume_pct > 100) p.volume_pct = 100;
            if (p.volume_pct < 0) p.volume_pct = 0;
        }
        if (unit.pan < -100) unit.pan = -100;
        if (unit.pan > 100) unit.pan = 100;
        NoiseOscillator_Clamp(&unit.main_osc);
        NoiseOscillator_Clamp(&unit.freq_osc);
        NoiseOscillator_Clamp(&unit.volume_osc);
        NoiseEffects_Clamp(&unit.filter, &unit.drive_pct, &unit.crush);
    }
    ClampDesignEffects(design);
}

// Modes outside the enum become NOISE_FILTER_OFF, and NaN cutoffs become 20 Hz through ClampFloat.
// A crush rate of zero or below means off, while a positive rate under 100, such as 50, is raised
// to 100.
void NoiseEffects_Clamp(NoiseFilter* filter, int32_t* drive_pct, NoiseCrush* crush) {
    NoiseFilter& f = *filter;
    if (f.mode < 0 || f.mode >= kNoiseFilterModeCount) f.mode = NOISE_FILTER_OFF;
    ClampFloat(&f.cutoff_hz, 20.0f, 20000.0f);
    ClampFloat(&f.cutoff_end_hz, 20.0f, 20000.0f);
    ClampInt(&f.sweep_ms, 0, 10000);
    ClampInt(&f.resonance_pct, 0, 100);
    ClampInt(drive_pct, 0, 100);
    ClampInt(&crush->bits, 0, 15);
    if (crush->rate_hz <= 0)
        crush->rate_hz = 0;
    else
        ClampInt(&crush->rate_hz, 100, 44100);
}

bool NoiseUnit_EffectsEqual(const NoiseUnit& a, const NoiseUnit& b) {
    return a.filter.mode == b.filter.mode && SameBits(a.filter.cutoff_hz, b.filter.cutoff_hz) &&
           SameBits(a.filter.cutoff_end_hz, b.filter.cutoff_end_hz) &&
           a.filter.sweep_ms == b.filter.sweep_ms &&
           a.filter.resonance_pct == b.filter.resonance_pct && a.drive_pct == b.drive_pct &&
           a.crush.bits == b.crush.bits && a.crush.rate_hz == b.crush.rate_hz;
}

// All kNoiseMaxPitchJumps slots are compared, not only the first pitch_jump_count. A design with
// count 0 but a leftover jump time of 500 in one slot is therefore unequal to a fresh design.
bool NoiseDesign_DesignEffectsEqual(const NoiseDesign& a, const NoiseDesign& b) {
    if (a.pitch_jump_count != b.pitch_jump_count || a.repeat_ms != b.repeat_ms) return false;
    for (int32_t i = 0; i < kNoiseMaxPitchJumps; ++i) {
        if (a.pitch_jumps[i].time_ms != b.pitch_jumps[i].time_ms ||
            a.pitch_jumps[i].semitones_tenths != b.pitch_jumps[i].semitones_tenths)
            return false;
    }
    return SameBits(a.flanger.delay_ms, b.flanger.delay_ms) &&
           SameBits(a.flanger.delay_end_ms, b.flanger.delay_end_ms) &&
           a.flanger.feedback_pct == b.flanger.feedback_pct &&
           a.flanger.mix_pct == b.flanger.mix_pct;
}

// Copies every pitch jump slot regardless of pitch_jump_count, so the copy compares equal under
// NoiseDesign_DesignEffectsEqual.
void NoiseDesign_CopyDesignEffects(NoiseDesign* destination, const NoiseDesign* source) {
    destination->pitch_jump_count = source->pitch_jump_count;
    for (int32_t i = 0; i < kNoiseMaxPitchJumps; ++i)
        destination->pitch_jumps[i] = source->pitch_jumps[i];
    destination->repeat_ms = source->repeat_ms;
    destination->flanger = source->flanger;
}

// Compares against a default unit built once on first use. Any difference counts as an effect,
// even a 2000 Hz cutoff with the filter mode off.
bool NoiseUnit_HasEffects(const NoiseUnit& unit) {
    static const NoiseUnit kFresh;
    return !NoiseUnit_EffectsEqual(unit, kFresh);
}

bool NoiseDesign_HasDesignEffects(const NoiseDesign& design) {
    static const NoiseDesign kFresh;
    return !NoiseDesign_DesignEffectsEqual(design, kFresh);
}

// Disabled units count here too, unlike NoiseFile_NeedsEffectsVersion, which looks only at enabled
// units.
bool NoiseDesign_UsesEffects(const NoiseDesign& design) {
    if (NoiseDesign_HasDesignEffects(design)) return true;
    for (const NoiseUnit& unit : design.units) {
        if (NoiseUnit_HasEffects(unit)) return true;
    }
    return false;
}

void BuildQuality_SetDefaults(BuildQuality* quality) {
    quality->channels = 2;
    quality->samples_per_second = 44100;
    quality->bits_per_sample = 16;
}
