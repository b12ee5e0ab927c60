// The space the sound match searches: every number of a design it may change, in one table.
//
//   MatchParam         one row: name, range, scale, discrete or continuous, where it goes
//   MatchSpace_Params  the table (kMatchParamCount rows)
//   MatchSpace_Decode  a point of the unit cube [0, 1]^kMatchParamCount into a design
//   MatchSpace_Encode  a design back into a point (for --start)
//
// The search works on the unit cube; each row maps its coordinate to a design field. A new kind
// of parameter (an effect of a unit, say) is one more row and one more MatchField. Decoding
// uses only + - * / and the project's own exp2, so a point gives the same design everywhere.
// Any thread.
#pragma once

#include <cstdint>

#include "engine/design/noise_design.h"

enum class MatchScale : int32_t {
    kLinear,      // lo + x * (hi - lo)
    kLogarithmic, // lo * (hi / lo)^x
    kChoice,      // one of the whole numbers lo..hi, x split into equal parts
    // An effect stage: off (0) on the lower three quarters of the coordinate, so that most
    // points near a design without it keep it off; on the top quarter lo..hi linearly or
    // logarithmically.
    kOffOrLinear,
    kOffOrLogarithmic,
};

// What a row writes. Unit rows are repeated for each of the kMatchUnits units.
enum class MatchField : int32_t {
    kLength,        // design sample_count, as a multiple of the target's length
    kUnitCount,     // enabled units (the first N)
    kMainType,      // main_osc.type
    kMainFrequency, // main_osc.frequency_hz
    kMainVolume,    // main_osc.volume_pct
    kMainOffset,    // main_osc.offset_pct
    kMainReverse,   // main_osc.reverse
    kFreqType,      // freq_osc.type
    kFreqFrequency, // freq_osc.frequency_hz
    kFreqVolume,    // freq_osc.volume_pct
    kFreqOffset,    // freq_osc.offset_pct
    kFreqReverse,   // freq_osc.reverse
    kVolumeType,    // volume_osc.type
    kVolumeFrequency,
    kVolumeVolume,
    kVolumeOffset,
    kVolumeReverse,
    kAttack,  // points[0].time_ms, as a fraction of the design's length
    kDecay,   // points[1].time_ms, the same
    kRelease, // points[2].time_ms, the same
    kPeak,    // points[0].volume_pct
    kSustain, // points[1].volume_pct (points[2] ends at 0)
    kPan,     // pan
    // The palette's unit stages (off on most of their coordinate, see MatchScale).
    kFilterMode,      // filter.mode
    kFilterCutoff,    // filter.cutoff_hz
    kFilterEnd,       // filter.cutoff_end_hz
    kFilterSweep,     // filter.sweep_ms, as a fraction of the design's length
    kFilterResonance, // filter.resonance_pct
    kDrive,           // drive_pct
    kCrushBits,       // crush.bits
    kCrushRate,       // crush.rate_hz
    // The palette's design stages.
    kJumpSemitones, // pitch_jumps[i].semitones_tenths (a jump that is off is left out)
    kJumpTime,      // pitch_jumps[i].time_ms, as a fraction of the design's length
    kRepeat,        // repeat_ms, as a fraction of the design's length
    kFlangerDelay,  // flanger.delay_ms
    kFlangerEnd,    // flanger.delay_end_ms
    kFlangerFeedback,
    kFlangerMix,
};

struct MatchParam {
    const char* name; // "unit.main.frequency"
    MatchField field;
    MatchScale scale;
    double lo, hi; // range of the value written (a choice: the first and last value)
    bool per_unit; // repeated for every unit
    int32_t index; // which pitch jump (kJumpSemitones, kJumpTime); else 0
};

constexpr int32_t kMatchUnits = kNoiseEditorUnitCount; // units a matched design may use
constexpr int32_t kMatchDesignParams = 11;             // length, unit count, design stages
constexpr int32_t kMatchUnitParams = 29;               // rows per unit
constexpr int32_t kMatchParamCount = kMatchDesignParams + kMatchUnits * kMatchUnitParams;

// The rows: first the design's, then one unit's (which apply to every unit in turn).
const MatchParam* MatchSpace_Rows(int32_t* count);
// The row of coordinate `index` (0..kMatchParamCount-1) and its unit (-1 for design rows).
const MatchParam& MatchSpace_Param(int32_t index, int32_t* unit);

// Writes the point into `design` (4 units of 3 points, fresh from NoiseDesign_Allocate or
// decoded before): every field the table names, clamped, and every value a design file keeps
// in tenths (frequencies, volumes, offsets, cutoffs, flanger delays) to the nearest tenth, so
// that a match saved as .qvnoise is exactly the design that was heard and measured. target_samples
// is the target's length at 44100 Hz; the design's length is a multiple of it within [1,
// max_samples]. Never allocates.
void MatchSpace_Decode(const double* x, int32_t target_samples, int32_t max_samples,
                       NoiseDesign* design);
// The point nearest to a design's values (fields outside the table are not kept).
void MatchSpace_Encode(const NoiseDesign& design, int32_t target_samples, double* x);
// The coordinate of `value` in row `index` (0..kMatchParamCount-1): the inverse of its scale
// (a gated row's value as on; a choice's part's middle).
double MatchSpace_Coordinate(int32_t index, double value);

// 2^v from + - * / only (relative error below 1e-9 for |v| < 60): the same bits everywhere.
double Match_Exp2(double v);
// log2(v) for v > 0 from the double's exponent and a series in + - * / only (absolute error
// below 1e-9): the same bits everywhere.
double Match_Log2(double v);
