// The match's parameter table and the mapping between the unit cube and designs.
#include "engine/match/match_space.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/design/noise_file.h"

namespace {

// clang-format off
// name                     field                         scale                  lo      hi    per unit, jump
const MatchParam kRows[] = {
    {"length",              MatchField::kLength,          MatchScale::kLinear,      0.5,    1.5,  false, 0},
    {"unit_count",          MatchField::kUnitCount,       MatchScale::kChoice,      1.0,    4.0,  false, 0},
    {"jump1.semitones",     MatchField::kJumpSemitones,   MatchScale::kOffOrLinear, -240.0, 240.0, false, 0},
    {"jump1.time",          MatchField::kJumpTime,        MatchScale::kLinear,      0.0,    0.9,  false, 0},
    {"jump2.semitones",     MatchField::kJumpSemitones,   MatchScale::kOffOrLinear, -240.0, 240.0, false, 1},
    {"jump2.time",          MatchField::kJumpTime,        MatchScale::kLinear,      0.0,    0.9,  false, 1},
    {"repeat",              MatchField::kRepeat,          MatchScale::kOffOrLogarithmic, 0.05, 1.0, false, 0},
    {"flanger.delay",       MatchField::kFlangerDelay,    MatchScale::kOffOrLogarithmic, 0.1, 20.0, false, 0},
    {"flanger.end",         MatchField::kFlangerEnd,      MatchScale::kLogarithmic, 0.1,    20.0, false, 0},
    {"flanger.feedback",    MatchField::kFlangerFeedback, MatchScale::kLinear,      -95.0,  95.0, false, 0},
    {"flanger.mix",         MatchField::kFlangerMix,      MatchScale::kLinear,      0.0,    100.0, false, 0},
    {"unit.main.type",      MatchField::kMainType,        MatchScale::kChoice,      1.0,    6.0,  true, 0},
    {"unit.main.frequency", MatchField::kMainFrequency,   MatchScale::kLogarithmic, 10.0,   22000.0, true, 0},
    {"unit.main.volume",    MatchField::kMainVolume,      MatchScale::kLogarithmic, 1.0,    200.0, true, 0},
    {"unit.main.offset",    MatchField::kMainOffset,      MatchScale::kLinear,      0.0,    100.0, true, 0},
    {"unit.main.reverse",   MatchField::kMainReverse,     MatchScale::kChoice,      0.0,    1.0,  true, 0},
    {"unit.freq.type",      MatchField::kFreqType,        MatchScale::kChoice,      0.0,    6.0,  true, 0},
    {"unit.freq.frequency", MatchField::kFreqFrequency,   MatchScale::kLogarithmic, 0.1,    2000.0, true, 0},
    {"unit.freq.volume",    MatchField::kFreqVolume,      MatchScale::kLinear,      0.0,    100.0, true, 0},
    {"unit.freq.offset",    MatchField::kFreqOffset,       MatchScale::kLinear,      0.0,    100.0, true, 0},
    {"unit.freq.reverse",   MatchField::kFreqReverse,      MatchScale::kChoice,      0.0,    1.0,   true, 0},
    {"unit.volume.type",    MatchField::kVolumeType,      MatchScale::kChoice,      0.0,    6.0,  true, 0},
    {"unit.volume.frequency", MatchField::kVolumeFrequency, MatchScale::kLogarithmic, 0.1,  2000.0, true, 0},
    {"unit.volume.volume",  MatchField::kVolumeVolume,    MatchScale::kLinear,      0.0,    100.0, true, 0},
    {"unit.volume.offset",  MatchField::kVolumeOffset,     MatchScale::kLinear,      0.0,    100.0, true, 0},
    {"unit.volume.reverse", MatchField::kVolumeReverse,    MatchScale::kChoice,      0.0,    1.0,   true, 0},
    {"unit.attack",         MatchField::kAttack,          MatchScale::kLogarithmic, 0.001,  1.0,  true, 0},
    {"unit.decay",          MatchField::kDecay,           MatchScale::kLogarithmic, 0.001,  1.0,  true, 0},
    {"unit.release",        MatchField::kRelease,         MatchScale::kLogarithmic, 0.001,  1.0,  true, 0},
    {"unit.peak",           MatchField::kPeak,            MatchScale::kLinear,      0.0,    100.0, true, 0},
    {"unit.sustain",        MatchField::kSustain,         MatchScale::kLinear,      0.0,    100.0, true, 0},
    {"unit.pan",            MatchField::kPan,             MatchScale::kLinear,      -100.0, 100.0, true, 0},
    {"unit.filter.mode",    MatchField::kFilterMode,      MatchScale::kOffOrLinear, 0.5,    3.5,  true, 0},
    {"unit.filter.cutoff",  MatchField::kFilterCutoff,    MatchScale::kLogarithmic, 20.0,   20000.0, true, 0},
    {"unit.filter.end",     MatchField::kFilterEnd,       MatchScale::kLogarithmic, 20.0,   20000.0, true, 0},
    {"unit.filter.sweep",   MatchField::kFilterSweep,     MatchScale::kLinear,      0.0,    1.0,  true, 0},
    {"unit.filter.resonance", MatchField::kFilterResonance, MatchScale::kLinear,    0.0,    100.0, true, 0},
    {"unit.drive",          MatchField::kDrive,           MatchScale::kOffOrLinear, 1.0,    100.0, true, 0},
    {"unit.crush.bits",     MatchField::kCrushBits,       MatchScale::kOffOrLinear, 1.0,    15.0, true, 0},
    {"unit.crush.rate",     MatchField::kCrushRate,       MatchScale::kOffOrLogarithmic, 100.0, 44100.0, true, 0},
};
// clang-format on
constexpr int32_t kRowCount = static_cast<int32_t>(sizeof kRows / sizeof kRows[0]);
// The table must hold exactly the design rows followed by one unit's rows, so adding a row without
// raising kMatchDesignParams or kMatchUnitParams fails to compile here. Decode and Encode also
// read kRows[0] and kRows[1] by position, so the length and unit count rows must stay first.
static_assert(kRowCount == kMatchDesignParams + kMatchUnitParams, "one row per parameter");

// Every coordinate is clamped before use, so a search step that leaves [0, 1] lands on the nearest
// edge value instead of going past lo or hi.
double Clamp01(double x) {
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// Where a gated row's stage comes on. Designs without the stage sit at 0, so a search step
// of the starting spread (0.3) turns a stage on in about one try in a hundred: most tries keep
// the sound as plain as Randomize draws it, and each evaluation stays fast.
constexpr double kOnFrom = 0.75;

// Only the two off-or scales are gated; Encode uses this to write 0 for a stage that is off, while
// Decode tests the same rows with IsOn.
bool IsGated(const MatchParam& row) {
    return row.scale == MatchScale::kOffOrLinear || row.scale == MatchScale::kOffOrLogarithmic;
}

// Whether a gated row's stage is on at coordinate x.
bool IsOn(double x) {
    // Clamping first means a coordinate above 1 still counts as on and a negative one as off.
    return Clamp01(x) >= kOnFrom;
}

// The value of a row at coordinate x (clamped into [0, 1]); a gated row's value from kOnFrom
// on (below it is 0, which Decode reads as off).
double ValueOf(const MatchParam& row, double x) {
    // Example for the linear row "length" (lo 0.5, hi 1.5): x = 0.5 gives 0.5 + 0.5 * 1.0 = 1.0,
    // the target's own length.
    x = Clamp01(x);
    switch (row.scale) {
    // The top quarter is stretched over the full range. For jump1.semitones (lo -240, hi 240), x =
    // 0.8 is 0.05 / 0.25 = 0.2 of the span, so -240 + 0.2 * 480 = -144. A coordinate exactly at
    // kOnFrom gives lo, not 0.
    case MatchScale::kOffOrLinear:
        if (x < kOnFrom) return 0.0;
        return row.lo + (x - kOnFrom) / (1.0 - kOnFrom) * (row.hi - row.lo);
    // For repeat (lo 0.05, hi 1), x = 0.875 is halfway through the on part, so the value is 0.05 *
    // 2^(0.5 * log2 20) = 0.05 * sqrt(20), about 0.224.
    case MatchScale::kOffOrLogarithmic:
        if (x < kOnFrom) return 0.0;
        return row.lo * Match_Exp2((x - kOnFrom) / (1.0 - kOnFrom) * Match_Log2(row.hi / row.lo));
    case MatchScale::kLinear:
        return row.lo + x * (row.hi - row.lo);
    case MatchScale::kLogarithmic:
        return row.lo * Match_Exp2(x * Match_Log2(row.hi / row.lo));
    // The coordinate is cut into count equal parts, one per whole number. For unit_count (lo 1, hi
    // 4), count is 4 and x = 0.6 gives k = 2, the value 3.
    case MatchScale::kChoice: {
        const int32_t count = static_cast<int32_t>(row.hi - row.lo) + 1;
        int32_t k = static_cast<int32_t>(x * count);
        // x = 1.0 gives k = count, one past the last part; it is pulled back so the value is hi.
        if (k >= count) k = count - 1;
        return row.lo + k;
    }
    }
    // Reached only for a scale value outside the enum.
    return row.lo;
}

// The coordinate of a value: the middle of a choice's part, the inverse of the scales; a gated
// row's value as on (Encode writes 0 for a stage that is off, as far from on as can be).
double CoordinateOf(const MatchParam& row, double value) {
    // Each case inverts the matching case of ValueOf for values inside [lo, hi]; values outside
    // are clamped to the nearest edge.
    switch (row.scale) {
    case MatchScale::kOffOrLinear:
        // Never returns below kOnFrom, so any value, even lo or 0, decodes as on; a caller that
        // means off must write 0 itself, as Encode does. Example: drive (lo 1, hi 100) at 50.5
        // gives 0.75 + 0.25 * 0.5 = 0.875.
        return kOnFrom + (1.0 - kOnFrom) * Clamp01((value - row.lo) / (row.hi - row.lo));
    case MatchScale::kOffOrLogarithmic:
        // Values at or below lo, including 0 and negatives, go to the start of the on part instead
        // of through Match_Log2, which would give -1100 for the nonpositive ones.
        if (value <= row.lo) return kOnFrom;
        return kOnFrom +
               (1.0 - kOnFrom) * Clamp01(Match_Log2(value / row.lo) / Match_Log2(row.hi / row.lo));
    case MatchScale::kLinear:
        return Clamp01((value - row.lo) / (row.hi - row.lo));
    case MatchScale::kLogarithmic:
        // The same guard for the plain logarithmic scale: a value at or below lo, such as a
        // frequency of 0, maps to 0 instead of through Match_Log2.
        if (value <= row.lo) return 0.0;
        return Clamp01(Match_Log2(value / row.lo) / Match_Log2(row.hi / row.lo));
    case MatchScale::kChoice: {
        const double count = row.hi - row.lo + 1.0;
        const double k = std::clamp(value, row.lo, row.hi) - row.lo;
        // The middle of part k is used so that small steps either way keep the same choice.
        // Example: unit_count 3 gives k = 2 and (2 + 0.5) / 4 = 0.625, which ValueOf turns back
        // into k = int(2.5) = 2, the value 3.
        return (k + 0.5) / count;
    }
    }
    return 0.0;
}

// Rounds half away from zero by offsetting before the truncating cast: 2.5 gives 3, -2.5 gives -3,
// and -2.4 gives -2.
int32_t Round(double v) {
    return static_cast<int32_t>(v < 0.0 ? v - 0.5 : v + 0.5);
}

} // namespace

// Splits v into a whole number n and a remainder in [-0.5, 0.5], so 2^v = 2^n * e^((v - n) ln 2).
// Example: v = 2.3 gives n = 2 and t = 0.3 * ln 2 ≈ 0.208. Then e^t ≈ 1.231, and scaling by 4
// gives ≈ 4.925.
double Match_Exp2(double v) {
    // Clamping to ±1000 keeps n small enough for Round's int32_t cast whatever v is.
    if (v > 1000.0) v = 1000.0;
    if (v < -1000.0) v = -1000.0;
    const double n = static_cast<double>(Round(v));
    const double t = (v - n) * 0.6931471805599453; // |t| <= ln 2 / 2
    // e^t by its series; 13 terms leave an error below 1e-16 for |t| <= 0.35.
    double term = 1.0, sum = 1.0;
    // Sums 13 terms of e^t = Σ t^k / k!, each term built from the last with one multiply and one
    // divide.
    for (int32_t k = 1; k <= 13; ++k) {
        term = term * t / k;
        sum = sum + term;
    }
    // ldexp multiplies the series result by 2^n, the whole part split off above.
    return std::ldexp(sum, static_cast<int32_t>(n));
}

// Example: v = 12 has exponent 3 and mantissa 1.5. Since 1.5 > sqrt 2, it becomes 0.75 with
// exponent 4. Then s = -0.25 / 1.75 ≈ -0.1429 and ln 0.75 ≈ -0.2877, which times 1 / ln 2 is ≈
// -0.415, so the result is 4 - 0.415 ≈ 3.585.
double Match_Log2(double v) {
    // Zero, negatives and NaN all fail v > 0 and get -1100, which lies below the log2 of every
    // positive double.
    if (!(v > 0.0)) return -1100.0;
    // The exponent and mantissa from the bits (frexp is a call; this is on the distance's
    // path, once per spectrum bin). Subnormal numbers go through frexp.
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // These are the 11 exponent bits of an IEEE 754 double, biased by 1023.
    int32_t exponent = static_cast<int32_t>((bits >> 52) & 0x7ff);
    double m = 0.0;
    // With v > 0 already established, an exponent field of 0 means a subnormal. frexp gives a
    // mantissa in [0.5, 1), which is doubled into [1, 2) with the exponent lowered by one to match
    // the normal branch.
    if (exponent == 0) {
        m = std::frexp(v, &exponent) * 2.0;
        exponent -= 1;
    } else {
        exponent -= 1023;
        // Keeps the 52 fraction bits and sets the biased exponent to 1023 (2^0), so the bits read
        // back as the mantissa alone.
        bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
        std::memcpy(&m, &bits, sizeof m); // m in [1, 2)
    }
    // Folds m from [1, 2) into (0.707, 1.414] by moving a factor of 2 into the exponent. This
    // keeps |s| at most about 0.172, where the short series is enough.
    if (m > 1.4142135623730951) {
        m = m * 0.5;
        exponent += 1;
    }
    // ln m = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1) / (m + 1), |s| <= 0.172.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double series =
        s * (1.0 + s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 * (1.0 / 9 + s2 / 11)))));
    // 2 * series is ln m, and 1.4426950408889634 is 1 / ln 2, which turns it into log2 m before
    // the whole exponent is added.
    return exponent + 2.0 * series * 1.4426950408889634;
}

// The unit reported by MatchSpace_Param is ignored: every unit shares its row's scale, so the
// coordinate depends only on the row.
double MatchSpace_Coordinate(int32_t index, double value) {
    int32_t unit = 0;
    return CoordinateOf(MatchSpace_Param(index, &unit), value);
}

const MatchParam* MatchSpace_Rows(int32_t* count) {
    *count = kRowCount;
    return kRows;
}

const MatchParam& MatchSpace_Param(int32_t index, int32_t* unit) {
    if (index < kMatchDesignParams) {
        *unit = -1;
        return kRows[index];
    }
    // Unit coordinates repeat the unit rows in blocks of kMatchUnitParams. Example: index 45 gives
    // k = 34, unit 34 / 29 = 1, and row 11 + 34 % 29 = 16, which is unit.freq.type of the second
    // unit.
    const int32_t k = index - kMatchDesignParams;
    *unit = k / kMatchUnitParams;
    return kRows[kMatchDesignParams + k % kMatchUnitParams];
}

// Design rows are decoded first because the design's length, set from row 0, is the base for every
// time field: jump times, repeat, envelope times and filter sweep.
void MatchSpace_Decode(const double* x, int32_t target_samples, int32_t max_samples,
                       NoiseDesign* design) {
    // Example: x[0] = 0.5 gives 1.0 times target_samples, so a 22050-sample target decodes to
    // 22050 samples before the clamp into [1, max_samples].
    const double length = ValueOf(kRows[0], x[0]) * target_samples;
    design->sample_count = std::clamp<int32_t>(Round(length), 1, max_samples);
    // Row 1 is a choice from 1 to 4, so units is a whole count of leading units to enable.
    const int32_t units = static_cast<int32_t>(ValueOf(kRows[1], x[1]));
    // Time rows hold fractions of this length in milliseconds at the fixed 44100 Hz rate. Example:
    // 22050 samples gives 500 ms.
    const double length_ms = design->sample_count * 1000.0 / 44100.0;
    // The design's stages: the jumps that are on, in row order; a stage that is off keeps a
    // fresh design's values, so that the design needs no newer file version for it.
    NoisePitchJump jumps[kNoiseMaxPitchJumps] = {};
    // Jumps are gathered into locals indexed by row.index and compacted only after all rows are
    // read, because a jump's semitone and time rows arrive separately.
    bool jump_on[kNoiseMaxPitchJumps] = {};
    // Repeat and flanger are reset before the loop, so a stage that is off never keeps values from
    // a design decoded earlier into the same object.
    design->repeat_ms = 0;
    design->flanger = NoiseFlanger{};
    bool flanger_on = false;
    // Starts at 2 because rows 0 and 1 were handled above; the unit rows are not reached in this
    // loop.
    for (int32_t r = 2; r < kMatchDesignParams; ++r) {
        const MatchParam& row = kRows[r];
        const double v = ValueOf(row, x[r]);
        switch (row.field) {
        case MatchField::kJumpSemitones:
            jump_on[row.index] = IsOn(x[r]);
            jumps[row.index].semitones_tenths = Round(v);
            break;
        case MatchField::kJumpTime:
            // Example: coordinate 0.5 on jump1.time (lo 0, hi 0.9) gives 0.45 of a 500 ms design,
            // which is 225 ms, kept within 0..10000.
            jumps[row.index].time_ms = std::clamp<int32_t>(Round(v * length_ms), 0, 10000);
            break;
        case MatchField::kRepeat:
            // Only a repeat that is on is written; otherwise repeat_ms stays 0 from the reset
            // above. When on, it is clamped to 10..10000 ms.
            if (IsOn(x[r]))
                design->repeat_ms = std::clamp<int32_t>(Round(v * length_ms), 10, 10000);
            break;
        case MatchField::kFlangerDelay:
            flanger_on = IsOn(x[r]);
            // The delay is written even when its stage is off; the check after the loop discards
            // it along with the other flanger fields.
            design->flanger.delay_ms = NoiseFile_Storable(v);
            break;
        case MatchField::kFlangerEnd:
            design->flanger.delay_end_ms = NoiseFile_Storable(v);
            break;
        case MatchField::kFlangerFeedback:
            design->flanger.feedback_pct = Round(v);
            break;
        case MatchField::kFlangerMix:
            design->flanger.mix_pct = Round(v);
            break;
        default:
            break;
        }
    }
    // All jump slots are cleared before refilling, so slots not filled by an on jump hold fresh
    // values, not earlier ones.
    design->pitch_jump_count = 0;
    for (NoisePitchJump& jump : design->pitch_jumps)
        jump = NoisePitchJump{};
    // Jumps that are on are packed to the front in row order. If only jump2 is on, it lands in
    // pitch_jumps[0] and pitch_jump_count is 1.
    for (int32_t i = 0; i < kNoiseMaxPitchJumps; ++i)
        if (jump_on[i]) design->pitch_jumps[design->pitch_jump_count++] = jumps[i];
    // The end, feedback and mix rows write the flanger whatever the delay row says. When the delay
    // row is off, all of that is replaced by a fresh flanger.
    if (!flanger_on) design->flanger = NoiseFlanger{};
    // Walks every unit the design holds, not only kMatchUnits. Units past kMatchUnits are only
    // disabled and otherwise left as they were.
    for (int32_t u = 0; u < design->unit_count; ++u) {
        NoiseUnit& unit = design->units[u];
        // Row 1 enables the first N units; units past N within kMatchUnits still get their fields
        // decoded below but stay disabled.
        unit.enabled = u < units && u < kMatchUnits ? 1 : 0;
        if (u >= kMatchUnits) continue;
        // The envelope rows address at most three points (attack, decay, release); for a unit with
        // fewer points, the checks below skip the missing ones.
        unit.point_count = std::min<int32_t>(3, static_cast<int32_t>(unit.points.size()));
        // Each unit reads its own block of kMatchUnitParams coordinates after the design block,
        // the same layout MatchSpace_Param uses.
        const double* ux = x + kMatchDesignParams + u * kMatchUnitParams;
        for (int32_t r = 0; r < kMatchUnitParams; ++r) {
            const MatchParam& row = kRows[kMatchDesignParams + r];
            const double v = ValueOf(row, ux[r]);
            switch (row.field) {
            case MatchField::kMainType:
                unit.main_osc.type = static_cast<int32_t>(v);
                break;
            case MatchField::kMainFrequency:
                unit.main_osc.frequency_hz = NoiseFile_Storable(v);
                break;
            case MatchField::kMainVolume:
                unit.main_osc.volume_pct = NoiseFile_Storable(v);
                break;
            case MatchField::kMainOffset:
                unit.main_osc.offset_pct = NoiseFile_Storable(v);
                break;
            case MatchField::kMainReverse:
                unit.main_osc.reverse = static_cast<int32_t>(v);
                break;
            case MatchField::kFreqType:
                unit.freq_osc.type = static_cast<int32_t>(v);
                break;
            case MatchField::kFreqFrequency:
                unit.freq_osc.frequency_hz = NoiseFile_Storable(v);
                break;
            case MatchField::kFreqVolume:
                unit.freq_osc.volume_pct = NoiseFile_Storable(v);
                break;
            case MatchField::kVolumeType:
                unit.volume_osc.type = static_cast<int32_t>(v);
                break;
            case MatchField::kVolumeFrequency:
                unit.volume_osc.frequency_hz = NoiseFile_Storable(v);
                break;
            case MatchField::kVolumeVolume:
                unit.volume_osc.volume_pct = NoiseFile_Storable(v);
                break;
            case MatchField::kFreqOffset:
                unit.freq_osc.offset_pct = NoiseFile_Storable(v);
                break;
            case MatchField::kFreqReverse:
                unit.freq_osc.reverse = static_cast<int32_t>(v);
                break;
            case MatchField::kVolumeOffset:
                unit.volume_osc.offset_pct = NoiseFile_Storable(v);
                break;
            case MatchField::kVolumeReverse:
                unit.volume_osc.reverse = static_cast<int32_t>(v);
                break;
            case MatchField::kAttack:
            case MatchField::kDecay:
            case MatchField::kRelease: {
                // Relies on kAttack, kDecay and kRelease being consecutive in MatchField, which
                // maps them to points 0, 1 and 2.
                const int32_t point =
                    static_cast<int32_t>(row.field) - static_cast<int32_t>(MatchField::kAttack);
                if (point < unit.point_count)
                    unit.points[point].time_ms =
                        std::clamp<int32_t>(Round(v * length_ms), 0, 10000);
                break;
            }
            case MatchField::kPeak:
                if (unit.point_count > 0) unit.points[0].volume_pct = Round(v);
                break;
            case MatchField::kSustain:
                // Sustain sets point 1, and when a third point exists it is pinned to 0, so the
                // envelope ends at silence.
                if (unit.point_count > 1) unit.points[1].volume_pct = Round(v);
                if (unit.point_count > 2) unit.points[2].volume_pct = 0;
                break;
            case MatchField::kPan:
                unit.pan = Round(v);
                break;
            case MatchField::kFilterMode:
                // The mode row (lo 0.5, hi 3.5) gives 0.5..3.5 when on. Round turns 0.5, 1.5, 2.5
                // and 3.5 into 1, 2, 3 and 4, and the clamp folds 4 back to 3. This gives each of
                // modes 1, 2 and 3 a third of the on part, while off writes 0.
                unit.filter.mode = IsOn(ux[r]) ? std::clamp<int32_t>(Round(v), 1, 3) : 0;
                break;
            case MatchField::kFilterCutoff:
                unit.filter.cutoff_hz = NoiseFile_Storable(v);
                break;
            case MatchField::kFilterEnd:
                unit.filter.cutoff_end_hz = NoiseFile_Storable(v);
                break;
            case MatchField::kFilterSweep:
                unit.filter.sweep_ms = std::clamp<int32_t>(Round(v * length_ms), 0, 10000);
                break;
            case MatchField::kFilterResonance:
                unit.filter.resonance_pct = Round(v);
                break;
            case MatchField::kDrive:
                // Off writes 0, which Encode reads back as off through drive_pct > 0. When on, the
                // value is clamped to 1..100 so an on stage never rounds to 0.
                unit.drive_pct = IsOn(ux[r]) ? std::clamp<int32_t>(Round(v), 1, 100) : 0;
                break;
            case MatchField::kCrushBits:
                // The same gate as drive: bits are 1..15 and rate 100..44100 Hz when on, and both
                // are 0 when off, matching Encode's > 0 tests.
                unit.crush.bits = IsOn(ux[r]) ? std::clamp<int32_t>(Round(v), 1, 15) : 0;
                break;
            case MatchField::kCrushRate:
                unit.crush.rate_hz = IsOn(ux[r]) ? std::clamp<int32_t>(Round(v), 100, 44100) : 0;
                break;
            default: // design rows
                break;
            }
        }
        // Cutoff, end, sweep and resonance are written whatever the mode, so a filter whose mode
        // is off is replaced by a fresh one.
        if (unit.filter.mode == NOISE_FILTER_OFF) unit.filter = NoiseFilter{};
    }
    // This is the last step, taken after every field is written; the whole design goes to
    // NoiseDesign_Clamp.
    NoiseDesign_Clamp(design);
}

// Writes all kMatchParamCount coordinates, including units the design does not have.
void MatchSpace_Encode(const NoiseDesign& design, int32_t target_samples, double* x) {
    // The length ratio inverts row 0: 33075 samples against a 22050-sample target is 1.5, which is
    // coordinate 1.0. A target of 0 or less counts as ratio 1.
    x[0] = CoordinateOf(kRows[0], target_samples > 0
                                      ? static_cast<double>(design.sample_count) / target_samples
                                      : 1.0);
    // The count is the position of the last enabled unit among the first kMatchUnits, because
    // Decode enables a leading run. Units 0 and 2 enabled give 3, which decodes with unit 1
    // enabled as well.
    int32_t enabled = 0;
    for (int32_t u = 0; u < design.unit_count && u < kMatchUnits; ++u)
        if (design.units[u].enabled) enabled = u + 1;
    // At least 1, the lowest choice of row 1, even when no unit is enabled.
    x[1] = CoordinateOf(kRows[1], std::max(enabled, 1));
    // The same millisecond base as Decode, with a sample count of 0 raised to 1 so the divisions
    // below stay finite.
    const double length_ms = std::max(1, design.sample_count) * 1000.0 / 44100.0;
    for (int32_t r = 2; r < kMatchDesignParams; ++r) {
        const MatchParam& row = kRows[r];
        // A jump row is on only if its index is within pitch_jump_count. Because Decode packs
        // jumps to the front, the design's jump i feeds jump row i.
        const bool jump = row.index < design.pitch_jump_count;
        const NoisePitchJump& j = design.pitch_jumps[row.index];
        bool on = true;
        double v = 0.0;
        switch (row.field) {
        case MatchField::kJumpSemitones:
            on = jump;
            v = j.semitones_tenths;
            break;
        case MatchField::kJumpTime:
            v = jump ? j.time_ms / length_ms : 0.0;
            break;
        case MatchField::kRepeat:
            on = design.repeat_ms > 0;
            v = design.repeat_ms / length_ms;
            break;
        case MatchField::kFlangerDelay:
            on = design.flanger.delay_ms > 0.0f;
            v = design.flanger.delay_ms;
            break;
        case MatchField::kFlangerEnd:
            v = design.flanger.delay_end_ms;
            break;
        case MatchField::kFlangerFeedback:
            v = design.flanger.feedback_pct;
            break;
        case MatchField::kFlangerMix:
            v = design.flanger.mix_pct;
            break;
        default:
            break;
        }
        // A gated row that is off gets 0, the far end of its off part, so a search step must
        // travel past kOnFrom to turn it on. Other rows always go through CoordinateOf.
        x[r] = IsGated(row) && !on ? 0.0 : CoordinateOf(row, v);
    }
    for (int32_t u = 0; u < kMatchUnits; ++u) {
        double* ux = x + kMatchDesignParams + u * kMatchUnitParams;
        const bool present = u < design.unit_count;
        // Units beyond unit_count are encoded from a default-constructed NoiseUnit, so every
        // unit's block of coordinates is filled.
        NoiseUnit empty;
        const NoiseUnit& unit = present ? design.units[u] : empty;
        // Times and levels of points the unit lacks read as 0, and times become fractions of
        // length_ms to match Decode.
        auto point_time = [&](int32_t i) {
            return i < unit.point_count ? unit.points[i].time_ms / length_ms : 0.0;
        };
        auto point_level = [&](int32_t i) {
            return i < unit.point_count ? static_cast<double>(unit.points[i].volume_pct) : 0.0;
        };
        for (int32_t r = 0; r < kMatchUnitParams; ++r) {
            const MatchParam& row = kRows[kMatchDesignParams + r];
            double v = 0.0;
            bool on = true; // a gated row's stage
            switch (row.field) {
            case MatchField::kMainType:
                v = unit.main_osc.type;
                break;
            case MatchField::kMainFrequency:
                v = unit.main_osc.frequency_hz;
                break;
            case MatchField::kMainVolume:
                v = unit.main_osc.volume_pct;
                break;
            case MatchField::kMainOffset:
                v = unit.main_osc.offset_pct;
                break;
            case MatchField::kMainReverse:
                // Any nonzero reverse flag becomes 1, the second of the row's two choices.
                v = unit.main_osc.reverse != 0 ? 1.0 : 0.0;
                break;
            case MatchField::kFreqType:
                v = unit.freq_osc.type;
                break;
            case MatchField::kFreqFrequency:
                v = unit.freq_osc.frequency_hz;
                break;
            case MatchField::kFreqVolume:
                v = unit.freq_osc.volume_pct;
                break;
            case MatchField::kVolumeType:
                v = unit.volume_osc.type;
                break;
            case MatchField::kVolumeFrequency:
                v = unit.volume_osc.frequency_hz;
                break;
            case MatchField::kVolumeVolume:
                v = unit.volume_osc.volume_pct;
                break;
            case MatchField::kFreqOffset:
                v = unit.freq_osc.offset_pct;
                break;
            case MatchField::kFreqReverse:
                v = unit.freq_osc.reverse != 0 ? 1.0 : 0.0;
                break;
            case MatchField::kVolumeOffset:
                v = unit.volume_osc.offset_pct;
                break;
            case MatchField::kVolumeReverse:
                v = unit.volume_osc.reverse != 0 ? 1.0 : 0.0;
                break;
            case MatchField::kAttack:
                v = point_time(0);
                break;
            case MatchField::kDecay:
                v = point_time(1);
                break;
            case MatchField::kRelease:
                v = point_time(2);
                break;
            case MatchField::kPeak:
                v = point_level(0);
                break;
            case MatchField::kSustain:
                v = point_level(1);
                break;
            case MatchField::kPan:
                v = unit.pan;
                break;
            case MatchField::kFilterMode:
                on = unit.filter.mode != NOISE_FILTER_OFF;
                v = unit.filter.mode;
                break;
            case MatchField::kFilterCutoff:
                v = unit.filter.cutoff_hz;
                break;
            case MatchField::kFilterEnd:
                v = unit.filter.cutoff_end_hz;
                break;
            case MatchField::kFilterSweep:
                v = unit.filter.sweep_ms / length_ms;
                break;
            case MatchField::kFilterResonance:
                v = unit.filter.resonance_pct;
                break;
            case MatchField::kDrive:
                on = unit.drive_pct > 0;
                v = unit.drive_pct;
                break;
            case MatchField::kCrushBits:
                on = unit.crush.bits > 0;
                v = unit.crush.bits;
                break;
            case MatchField::kCrushRate:
                on = unit.crush.rate_hz > 0;
                v = unit.crush.rate_hz;
                break;
            default: // design rows
                break;
            }
            // The same gate as the design rows: a filter mode, drive or crush that is off gives 0,
            // and every other row gets its inverse-scale coordinate.
            ux[r] = IsGated(row) && !on ? 0.0 : CoordinateOf(row, v);
        }
    }
}
