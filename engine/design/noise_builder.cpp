// Noise builder: pitch table, wave tables and the synthesis of a design into PCM.
//
//   1. Pitch table        made at compile time; PitchTable_Ratio
//   2. Wave tables        compile-time tables for the builder (the harmonic ones generated into
//                         design/noise_wave_data.h); WaveTables_Build for callers that want
//                         them computed at run time (HarmonicSum is in the header)
//   3. Unit set-up        UnitState from a NoiseUnit and the output format
//   4. Frame loop         per block: each unit walks its oscillators, then one element-wise
//                         pass applies volume, pan and envelope and adds the unit's samples
//                         in unit order; the sums are clipped and quantised
//   5. Effects            a unit's filter -> drive -> crush, the design's pitch jumps and
//                         repeat (the unit's own clock), the flanger over the sums
//   6. Second core        a long build's walks (for units with effects, their whole signal)
//                         and mixing as tasks for the builder's worker thread
//                         (noise_builder_threads.cpp: the thread, its cores, and the mapping of
//                         fresh output pages)
//
// A design whose effect stages are all off runs exactly the code it ran before they existed.
//
// Every floating-point expression is written in the order that defines the output bytes; the
// speed comes from hoisting set-up out of the frame loop, rendering a unit's sample once per
// frame (the channel gains are applied after), splitting the serial oscillator walk from the
// element-wise arithmetic that the compiler can vectorise, leaving out a unit once its
// envelope holds at level 0 (it adds only zeros from there on), and tables that exist before
// the program starts.
#include "engine/design/noise_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/design/noise_builder_threads.h"
#include "engine/design/noise_math.h"
#include "engine/design/noise_wave_data.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 1. Pitch table

constexpr double ComputeRoot() {
    double root = 1.0;
    for (int32_t i = 0; i <= 16; ++i) {
        double d = 1.0;
        for (int32_t j = 0; j < i; ++j)
            d = d * 0.1;
        int32_t digit = 9;
        for (int32_t k = 0; k <= 9; ++k) {
            const double candidate = k * d + root;
            double product = 1.0;
            bool reached = false;
            for (int32_t n = 0; n < 192; ++n) {
                product = product * candidate;
                if (product >= 2.0) {
                    reached = true;
                    break;
                }
            }
            if (reached) {
                digit = k - 1;
                break;
            }
        }
        root = digit * d + root;
    }
    return root;
}

// Entry i: 2 to the power (i / 192 - 8) (exact: powers of two), times the root (i mod 192)
// times, a double after each multiplication, stored as a float.
constexpr float PitchEntry(double root, int32_t i) {
    double value = 0.00390625;
    for (int32_t octave = 0; octave < i / 192; ++octave)
        value = value * 2.0;
    for (int32_t k = 0; k < i % 192; ++k)
        value = value * root;
    return static_cast<float>(value);
}

struct PitchTableData {
    float entry[kPitchTableSize];
};

constexpr PitchTableData MakePitchTable() {
    PitchTableData table{};
    const double root = ComputeRoot();
    for (int32_t i = 0; i < kPitchTableSize; ++i)
        table.entry[i] = PitchEntry(root, i);
    return table;
}

constexpr PitchTableData kPitchTable = MakePitchTable();
static_assert(kPitchTable.entry[1536] == 1.0f && kPitchTable.entry[1728] == 2.0f);

inline int32_t PitchIndex(int64_t pitch_offset) {
    int64_t index = (pitch_offset + 24576) * 16 / 256;
    if (index < 0) index = 0;
    if (index > kPitchTableSize - 1) index = kPitchTableSize - 1;
    return static_cast<int32_t>(index);
}

inline double PitchRatio(int64_t pitch_offset) {
    return static_cast<double>(kPitchTable.entry[PitchIndex(pitch_offset)]);
}

// ---------------------------------------------------------------------------------------------
// 2. Wave tables

// Table entries: the harmonic sum (every amplitude 128, gain 128) limited to -1..1, scaled to
// 32767 and truncated.
void FillHarmonicTable(std::vector<int16_t>* table, const HarmonicPair* harmonics, int32_t count) {
    for (int32_t i = 0; i < kWaveTableLength; ++i) {
        double value = HarmonicSum(harmonics, count, 128, kWaveTableLength, i);
        if (value > 1.0) value = 1.0;
        if (value < -1.0) value = -1.0;
        (*table)[i] = static_cast<int16_t>(value * 32767.0);
    }
}

// The builder's tables: every shape forward and reversed (a reversed oscillator then reads
// without a branch), and the random table drawn from the seed. All are constant data.
struct ShapeTable {
    int16_t value[kWaveTableLength];
};
struct RandomTable {
    int16_t value[kRandomTableLength];
};

constexpr ShapeTable FromArray(const int16_t (&source)[kWaveTableLength], bool reversed) {
    ShapeTable table{};
    for (int32_t i = 0; i < kWaveTableLength; ++i)
        table.value[i] = source[reversed ? kWaveTableLength - 1 - i : i];
    return table;
}

constexpr ShapeTable MakeSaw(bool reversed) {
    ShapeTable table{};
    for (int32_t i = 0; i < kWaveTableLength; ++i) {
        const int32_t p = reversed ? kWaveTableLength - 1 - i : i;
        table.value[i] = static_cast<int16_t>(32767.0 - p * 65534.0 / 441);
    }
    return table;
}

constexpr ShapeTable MakeRect(bool reversed) {
    ShapeTable table{};
    for (int32_t i = 0; i < kWaveTableLength; ++i) {
        const int32_t p = reversed ? kWaveTableLength - 1 - i : i;
        table.value[i] = static_cast<int16_t>(p < 220 ? 32767 : -32767);
    }
    return table;
}

constexpr RandomTable MakeRandom() {
    RandomTable table{};
    NoiseRandom random;
    for (int32_t i = 0; i < kRandomTableLength; ++i)
        table.value[i] = random.Next();
    return table;
}

constexpr ShapeTable kSilentWave{};
constexpr ShapeTable kSineForward = FromArray(kNoiseSineWave, false);
constexpr ShapeTable kSineReversed = FromArray(kNoiseSineWave, true);
constexpr ShapeTable kSawForward = MakeSaw(false);
constexpr ShapeTable kSawReversed = MakeSaw(true);
constexpr ShapeTable kRectForward = MakeRect(false);
constexpr ShapeTable kRectReversed = MakeRect(true);
constexpr ShapeTable kSaw2Forward = FromArray(kNoiseSaw2Wave, false);
constexpr ShapeTable kSaw2Reversed = FromArray(kNoiseSaw2Wave, true);
constexpr ShapeTable kRect2Forward = FromArray(kNoiseRect2Wave, false);
constexpr ShapeTable kRect2Reversed = FromArray(kNoiseRect2Wave, true);
constexpr RandomTable kRandomTable = MakeRandom();
static_assert(kRandomTable.value[0] == -13108 && kRandomTable.value[4] == -13877);
static_assert(kSawForward.value[440] == -32618 && kRectForward.value[220] == -32767);

// The table a (clamped) shape reads, forward or reversed; the random shape reads its walk
// from kRandomTable, and reverse does not apply to it.
const int16_t* ShapeOf(int32_t type, bool reverse) {
    switch (type) {
    case NOISE_WAVE_SINE:
        return (reverse ? kSineReversed : kSineForward).value;
    case NOISE_WAVE_SAW:
        return (reverse ? kSawReversed : kSawForward).value;
    case NOISE_WAVE_RECT:
        return (reverse ? kRectReversed : kRectForward).value;
    case NOISE_WAVE_SAW2:
        return (reverse ? kSaw2Reversed : kSaw2Forward).value;
    case NOISE_WAVE_RECT2:
        return (reverse ? kRect2Reversed : kRect2Forward).value;
    default:
        return kSilentWave.value;
    }
}

// ---------------------------------------------------------------------------------------------
// 3. Unit set-up

using OscillatorState = NoiseOscillatorState;
using StagePoint = NoiseStagePoint;
using UnitState = NoiseUnitState;

void SettleEnvelope(UnitState* u) {
    while (u->stage_index < u->stage_count) {
        const StagePoint& p = u->Points()[u->stage_index];
        u->stage_delta = p.level - u->stage_start;
        if (p.samples != 0) return;
        u->stage_start = p.level;
        ++u->stage_index;
    }
}

void SetUpOscillator(OscillatorState* s, const NoiseOscillator& osc, float frequency_hz,
                     int32_t samples_per_second) {
    s->random = osc.type == NOISE_WAVE_RANDOM;
    s->silent = osc.type == NOISE_WAVE_NONE;
    s->slow_random = false;
    s->step = (44100.0 / samples_per_second) * (frequency_hz / 100.0);
    if (s->random) {
        s->phase = 0.0;
    } else {
        s->phase = kWaveTableLength * (osc.offset_pct / 100.0);
        if (s->phase >= kWaveTableLength) s->phase = s->phase - kWaveTableLength;
    }
    s->volume_factor = osc.volume_pct / 100.0;
    s->table = ShapeOf(osc.type, osc.reverse != 0);
    s->walk_value = 0;
    int32_t index = static_cast<int32_t>((osc.offset_pct / 100.0) * 44100.0);
    if (index >= kRandomTableLength) index = 0;
    if (index < 0) index = 0;
    s->walk_index = index;
    s->walk_delta = kRandomTable.value[index];
}

// Main oscillator advance for each position of the current cycle of a random frequency
// oscillator: the walk's value there (a straight line within the cycle), scaled, as a pitch
// ratio times the main step.
void FillRandomCycleAmounts(UnitState* u) {
    const OscillatorState& freq = u->freq;
    for (int32_t position = 0; position < kWaveTableLength; ++position) {
        const int32_t value = freq.walk_value + (position * freq.walk_delta) / kWaveTableLength;
        const double scaled = value * freq.volume_factor;
        u->amount_by_position[position] = PitchRatio(static_cast<int32_t>(scaled)) * u->main.step;
    }
}

// A random frequency oscillator this slow (a cycle of 1764 frames or more) has the main
// oscillator's advances of each of its cycles tabulated when the cycle starts.
constexpr double kSlowRandomStep = 0.25;

// The main oscillator's advance for each position of a tabulated frequency oscillator, for
// the current main step (made again when a pitch jump changes that step).
void FillAmounts(UnitState* u) {
    if (u->freq.slow_random) {
        FillRandomCycleAmounts(u);
    } else if (!u->freq.random && !u->freq.silent) {
        for (int32_t position = 0; position < kWaveTableLength; ++position) {
            const int32_t e = u->freq.table[position] * kModulationDepth / 32767;
            const double scaled = e * u->freq.volume_factor;
            u->amount_by_position[position] =
                PitchRatio(static_cast<int32_t>(scaled)) * u->main.step;
        }
    }
}

// ---- Effect set-up (the chain itself is in section 5)

constexpr int32_t kFilterSegment = 32;   // frames of one set of filter coefficients
constexpr double kMaxCutoffRatio = 0.49; // cutoff / rate: held just below Nyquist
constexpr double kButterworthDamping = 1.4142135623730951; // sqrt(2)
constexpr double kLeastDamping = 0.04;                     // resonance 100: rings, stays stable
constexpr double kFilterQuiet = 1e-9; // states this small with no input end at 0
constexpr double kFilterLimit = 1e15; // a state beyond this is reset (never reached)

// Coefficients of the zero-delay state-variable filter for fx->segment_cutoff.
void SetFilterCoefficients(NoiseUnitEffects* fx) {
    double w = fx->segment_cutoff / fx->rate;
    if (w > kMaxCutoffRatio) w = kMaxCutoffRatio;
    const double g = NoiseMath_Tan(kNoiseMathPi * w);
    fx->a1 = 1.0 / (1.0 + g * (g + fx->k));
    fx->a2 = g * fx->a1;
    fx->a3 = g * fx->a2;
}

// The chain's loop for the stages that are on (section 5).
using ChainFunction = void (*)(NoiseUnitEffects*, double*, int32_t, double*);
ChainFunction PickChain(const NoiseUnitEffects& fx);

// The unit comes clamped; its effect fields are clamped once more here (which changes nothing
// then), so that no caller's stray value shifts too far or turns into NaN.
void SetUpEffects(NoiseUnitEffects* fx, const NoiseUnit& clamped_unit, int32_t rate) {
    struct {
        NoiseFilter filter;
        int32_t drive_pct;
        NoiseCrush crush;
    } unit{clamped_unit.filter, clamped_unit.drive_pct, clamped_unit.crush};
    NoiseEffects_Clamp(&unit.filter, &unit.drive_pct, &unit.crush);
    *fx = NoiseUnitEffects{};
    fx->filter_mode = unit.filter.mode;
    fx->drive = unit.drive_pct > 0;
    fx->bits = unit.crush.bits > 0;
    fx->hold_rate = unit.crush.rate_hz;
    fx->on = fx->filter_mode != NOISE_FILTER_OFF || fx->drive || fx->bits || fx->hold_rate > 0;
    fx->rate = rate;
    fx->k = kButterworthDamping -
            (kButterworthDamping - kLeastDamping) * (unit.filter.resonance_pct / 100.0);
    fx->cutoff = unit.filter.cutoff_hz;
    fx->cutoff_end = unit.filter.cutoff_end_hz;
    fx->sweep_frames = static_cast<int64_t>(rate) * unit.filter.sweep_ms / 1000;
    if (fx->sweep_frames > 0) {
        fx->segment_ratio = NoiseMath_Exp(NoiseMath_Log(fx->cutoff_end / fx->cutoff) *
                                          kFilterSegment / static_cast<double>(fx->sweep_frames));
    }
    fx->drive_gain = (1.0 + 19.0 * (unit.drive_pct / 100.0)) / 32767.0;
    if (fx->bits) {
        const int32_t levels = 1 << unit.crush.bits;
        fx->crush_step = 65536.0 / levels;
        fx->crush_inverse_step = levels / 65536.0;
        // The level indices -2^(bits-1) .. 2^(bits-1) - 1, shifted by 65536 (see CrushBits).
        fx->crush_low = 65536 - levels / 2;
        fx->crush_high = 65536 + levels / 2 - 1;
    }
    fx->hold_out_rate = rate;
    fx->chain = PickChain(*fx);
}

// The chain's state at the unit's start (and at each restart).
void ResetEffects(NoiseUnitEffects* fx) {
    fx->ic1 = 0.0;
    fx->ic2 = 0.0;
    fx->held = 0.0;
    fx->hold_phase = fx->hold_out_rate;
    fx->segment_cutoff = fx->cutoff;
    if (fx->filter_mode != NOISE_FILTER_OFF) SetFilterCoefficients(fx);
}

bool SetUpUnit(UnitState* u, const NoiseUnit& unit, int32_t samples_per_second,
               float main_frequency_hz, int32_t max_points) {
    u->gain[0] = 1.0;
    u->gain[1] = 1.0;
    if (unit.pan < 0)
        u->gain[1] = (unit.pan + 100.0) / 100.0;
    else if (unit.pan > 0)
        u->gain[0] = (100.0 - unit.pan) / 100.0;
    int32_t count = std::clamp<int32_t>(
        unit.point_count, 0,
        std::min<int32_t>(max_points, static_cast<int32_t>(unit.points.size())));
    StagePoint* stages = u->stages;
    u->extra_stages.clear();
    if (count > 3) {
        try {
            u->extra_stages.resize(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        stages = u->extra_stages.data();
    }
    for (int32_t i = 0; i < count; ++i) {
        // At most 192000 * 10000 after the clamp: within 32 bits, but computed wider.
        stages[i].samples = static_cast<int32_t>(static_cast<int64_t>(samples_per_second) *
                                                 unit.points[i].time_ms / 1000);
        stages[i].level = unit.points[i].volume_pct / 100.0;
    }
    int64_t total_samples = 0;
    bool forward = true;
    for (int32_t i = 0; i < count; ++i) {
        if (stages[i].samples < 0) forward = false;
        total_samples += stages[i].samples;
    }
    const double last_level = count > 0 ? stages[count - 1].level : 0.0;
    u->walk_end = forward && last_level == 0.0 ? total_samples : INT64_MAX;
    u->stage_count = count;
    u->stage_index = 0;
    u->stage_start = 0.0;
    u->stage_delta = 0.0;
    u->stage_counter = 0;
    SettleEnvelope(u);
    u->finished = u->stage_index >= u->stage_count && u->stage_start == 0.0;
    SetUpOscillator(&u->main, unit.main_osc, main_frequency_hz, samples_per_second);
    SetUpOscillator(&u->freq, unit.freq_osc, unit.freq_osc.frequency_hz, samples_per_second);
    SetUpOscillator(&u->volume, unit.volume_osc, unit.volume_osc.frequency_hz, samples_per_second);
    u->main_volume = u->main.volume_factor;
    u->volume_volume = u->volume.volume_factor;
    if (u->freq.random && u->freq.step <= kSlowRandomStep) u->freq.slow_random = true;
    FillAmounts(u);
    u->main_start = u->main;
    u->freq_start = u->freq;
    u->volume_start = u->volume;
    u->base_step = u->main.step;
    SetUpEffects(&u->fx, unit, samples_per_second);
    ResetEffects(&u->fx);
    u->events = false;
    u->age = 0;
    u->repeat_frames = 0;
    u->jump_count = 0;
    u->jump_index = 0;
    u->silent = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// 4. Frame loop
//
// A block of frames is made in two steps per unit: the serial walk of the oscillators (which
// records the main and volume values of each frame), then one element-wise pass per envelope
// run (a ramp, or the level held after the last point) that forms the unit's sample, applies
// the channel gains and the envelope, and stores or adds it into the channel sums. The compiler
// vectorises that pass. The units' samples are summed in unit order, exactly as a
// frame-by-frame loop adds them.

enum class Wave { Silent, Table, Random };

Wave KindOf(const OscillatorState& s) {
    if (s.random) return Wave::Random;
    return s.silent ? Wave::Silent : Wave::Table;
}

template <Wave K> inline int32_t Value(const OscillatorState& s) {
    if constexpr (K == Wave::Silent) {
        return 0;
    } else if constexpr (K == Wave::Random) {
        return s.walk_value + (static_cast<int32_t>(s.phase) * s.walk_delta) / kWaveTableLength;
    } else {
        return s.table[static_cast<int32_t>(s.phase)];
    }
}

// A silent oscillator reads 0 at every phase, so its phase need not move.
template <Wave K> inline void Advance(OscillatorState* s, double amount) {
    if constexpr (K != Wave::Silent) {
        s->phase = amount + s->phase;
        if (s->phase >= kWaveTableLength) {
            s->phase = s->phase - kWaveTableLength;
            if (s->phase >= kWaveTableLength) s->phase = 0.0;
            if constexpr (K == Wave::Random) {
                s->walk_value = kRandomTable.value[s->walk_index];
                ++s->walk_index;
                if (s->walk_index == kRandomTableLength) s->walk_index = 0;
                s->walk_delta = kRandomTable.value[s->walk_index] - s->walk_value;
            }
        }
    }
}

// Records the main and volume oscillator values of `frames` frames, advancing the three
// oscillators after each frame. The states are copied to locals so they stay in registers.
// For a table-shaped frequency oscillator the main oscillator's advance depends only on the
// frequency oscillator's table position, so it comes from the unit's precomputed
// `amount_by_position` (the same ratio * step product, made once per build); a slow random
// frequency oscillator refills that table at the start of each of its cycles.
template <Wave M, Wave F, Wave V, bool kTabulated = (F == Wave::Table)>
void WalkOscillators(UnitState* u, int32_t frames, int16_t* main_out, int16_t* volume_out) {
    OscillatorState main = u->main, freq = u->freq, volume = u->volume;
    const double freq_volume = freq.volume_factor;
    const double main_step = main.step, freq_step = freq.step, volume_step = volume.step;
    const double* amount_by_position = u->amount_by_position;
    // A silent frequency oscillator gives offset 0, the ratio of pitch 0, every frame.
    const double silent_amount = PitchRatio(0) * main_step;
    for (int32_t f = 0; f < frames; ++f) {
        main_out[f] = static_cast<int16_t>(Value<M>(main));
        volume_out[f] = static_cast<int16_t>(Value<V>(volume));
        double amount;
        if constexpr (F == Wave::Silent) {
            amount = silent_amount;
        } else if constexpr (kTabulated) {
            amount = amount_by_position[static_cast<int32_t>(freq.phase)];
        } else {
            const double scaled = Value<F>(freq) * freq_volume;
            amount = PitchRatio(static_cast<int32_t>(scaled)) * main_step;
        }
        Advance<M>(&main, amount);
        if constexpr (F == Wave::Random && kTabulated) {
            const int32_t walk_index = freq.walk_index;
            Advance<F>(&freq, freq_step);
            if (freq.walk_index != walk_index) {
                u->freq = freq;
                FillRandomCycleAmounts(u);
            }
        } else {
            Advance<F>(&freq, freq_step);
        }
        Advance<V>(&volume, volume_step);
    }
    u->main = main;
    u->freq = freq;
    u->volume = volume;
}

using WalkFunction = void (*)(UnitState*, int32_t, int16_t*, int16_t*);

template <Wave M, Wave F, bool kTabulated> WalkFunction PickWalk3(Wave v) {
    switch (v) {
    case Wave::Silent:
        return &WalkOscillators<M, F, Wave::Silent, kTabulated>;
    case Wave::Table:
        return &WalkOscillators<M, F, Wave::Table, kTabulated>;
    default:
        return &WalkOscillators<M, F, Wave::Random, kTabulated>;
    }
}
template <Wave M> WalkFunction PickWalk2(Wave f, Wave v, bool slow_random) {
    switch (f) {
    case Wave::Silent:
        return PickWalk3<M, Wave::Silent, false>(v);
    case Wave::Table:
        return PickWalk3<M, Wave::Table, true>(v);
    default:
        return slow_random ? PickWalk3<M, Wave::Random, true>(v)
                           : PickWalk3<M, Wave::Random, false>(v);
    }
}
WalkFunction PickWalk(const UnitState& u) {
    const Wave f = KindOf(u.freq), v = KindOf(u.volume);
    const bool slow_random = u.freq.slow_random;
    switch (KindOf(u.main)) {
    case Wave::Silent:
        return PickWalk2<Wave::Silent>(f, v, slow_random);
    case Wave::Table:
        return PickWalk2<Wave::Table>(f, v, slow_random);
    default:
        return PickWalk2<Wave::Random>(f, v, slow_random);
    }
}

// GCC only: clang does not clone function templates. Sanitizer builds go without: the clones'
// resolvers run before the sanitizer runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) &&                             \
    !defined(MURMEL_SANITIZER_BUILD)
#define MURMEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MURMEL_VECTOR_CLONES
#endif

constexpr int32_t kBlockFrames = 2048;

struct BlockScratch {
    int16_t main_value[kBlockFrames];
    int16_t volume_value[kBlockFrames];
    double sum[2][kBlockFrames];
};

// One envelope run of a unit: per frame the unit's sample (v + 32767) * m / 65534, then per
// channel envelope * (sample * gain), added to 0.0 (the first unit of a sum: a -0.0 becomes
// +0.0, as in a sum that starts at 0.0, which float samples show) or to the sum.
// The envelope factor is counter * delta / samples + start in a ramp, the held level after
// the last point.
template <int32_t Channels, bool Store, bool Ramp>
MURMEL_VECTOR_CLONES void MixRun(const int16_t* main_value, const int16_t* volume_value,
                                 double main_volume, double volume_volume, double gain0,
                                 double gain1, int32_t first_counter, double delta, int32_t samples,
                                 double start, int32_t frames, double* sum0, double* sum1) {
    for (int32_t f = 0; f < frames; ++f) {
        double envelope = start;
        if constexpr (Ramp) envelope = (first_counter + f) * delta / samples + start;
        const double m = main_value[f] * main_volume;
        const double v = volume_value[f] * volume_volume;
        const double y = (v + 32767.0) * m / 65534.0;
        const double a = envelope * (y * gain0);
        sum0[f] = (Store ? 0.0 : sum0[f]) + a;
        if constexpr (Channels == 2) {
            const double b = envelope * (y * gain1);
            sum1[f] = (Store ? 0.0 : sum1[f]) + b;
        }
    }
}

template <int32_t Channels, bool Store>
void MixRunAs(const UnitState& u, const int16_t* main_value, const int16_t* volume_value, bool ramp,
              int32_t first_counter, int32_t samples, int32_t frames, double* sum0, double* sum1) {
    if (ramp)
        MixRun<Channels, Store, true>(main_value, volume_value, u.main_volume, u.volume_volume,
                                      u.gain[0], u.gain[1], first_counter, u.stage_delta, samples,
                                      u.stage_start, frames, sum0, sum1);
    else
        MixRun<Channels, Store, false>(main_value, volume_value, u.main_volume, u.volume_volume,
                                       u.gain[0], u.gain[1], 0, 0.0, 1, u.stage_start, frames, sum0,
                                       sum1);
}

// Moves the envelope `run` frames on in its current ramp of `samples` frames; at the ramp's
// end the next point's ramp begins.
inline void StepRamp(UnitState* u, int32_t run, int32_t samples) {
    u->stage_counter += run;
    if (u->stage_counter == samples) {
        const StagePoint& p = u->Points()[u->stage_index];
        u->stage_counter = 0;
        u->stage_start = p.level;
        u->stage_delta = 0.0;
        ++u->stage_index;
        SettleEnvelope(u);
    }
}

// Mixes one unit's samples for a block, from the main and volume values its walk recorded,
// into dest[c] for every channel: stored when `store`, else added to what dest holds. The
// envelope moves on by the block; a unit whose envelope ends at level 0 is marked finished.
void MixUnit(UnitState* u, int32_t count, int32_t channels, const int16_t* main_values,
             const int16_t* volume_values, double* const dest[2], bool store) {
    int32_t f = 0;
    while (f < count) {
        const bool ramp = u->stage_index < u->stage_count;
        int32_t run = count - f, samples = 1;
        if (ramp) {
            samples = u->Points()[u->stage_index].samples;
            run = std::min(run, samples - u->stage_counter);
        }
        const int16_t* main_value = main_values + f;
        const int16_t* volume_value = volume_values + f;
        double* sum0 = dest[0] + f;
        double* sum1 = channels > 1 ? dest[1] + f : nullptr;
        if (channels == 1) {
            if (store)
                MixRunAs<1, true>(*u, main_value, volume_value, ramp, u->stage_counter, samples,
                                  run, sum0, sum1);
            else
                MixRunAs<1, false>(*u, main_value, volume_value, ramp, u->stage_counter, samples,
                                   run, sum0, sum1);
        } else {
            if (store)
                MixRunAs<2, true>(*u, main_value, volume_value, ramp, u->stage_counter, samples,
                                  run, sum0, sum1);
            else
                MixRunAs<2, false>(*u, main_value, volume_value, ramp, u->stage_counter, samples,
                                   run, sum0, sum1);
        }
        f += run;
        if (!ramp) break;
        StepRamp(u, run, samples);
    }
    if (u->stage_index >= u->stage_count && u->stage_start == 0.0) u->finished = true;
}

// ---------------------------------------------------------------------------------------------
// 5. Effects
//
// A unit with effects forms its signal x = envelope * ((v + 32767) * m / 65534) per frame,
// runs it through filter -> drive -> crush, and adds x * gain per channel. Every stage computes
// each frame as the plain reference does; as each stage's frame depends only on its own input
// and state, frames go through one stage after the other in pieces (the filter's recursion,
// with the drive of the piece before in its waits, then crush bits element by element,
// vectorised, then the hold; see RunChain):
//
//   filter  the zero-delay state-variable filter (v3 = x - ic2, v1 = a1 ic1 + a2 v3,
//           v2 = ic2 + a2 ic1 + a3 v3, ic1' = 2 v1 - ic1, ic2' = 2 v2 - ic2) in matrix form,
//           which keeps the states' chain of dependent operations short:
//           v1 = (a1 ic1 + (-a2) ic2) + a2 x, v2 = (a2 ic1 + (1 - a3) ic2) + a3 x,
//           ic1' = ((2 a1 - 1) ic1 + (-(2 a2)) ic2) + (2 a2) x,
//           ic2' = ((2 a2) ic1 + (1 - 2 a3) ic2) + (2 a3) x; lowpass v2, highpass (x - k v1) - v2,
//           bandpass k v1 (0 dB at the cutoff). Coefficients per 32 frames of the unit's clock:
//           g = tan(pi min(cutoff / rate, 0.49)), a1 = 1 / (1 + g (g + k)), a2 = g a1,
//           a3 = g a2; while the cutoff sweeps, each segment's cutoff is the previous one's times
//           exp(ln(end / start) 32 / sweep frames), and the end from the sweep's last frame on.
//           With no input and both states below 1e-9 the states become 0 (a tail ends instead of
//           turning denormal); a state beyond 1e15 (never reached) is reset.
//   drive   u = x drive_gain, x = 32767 (u / sqrt(1 + u u)): odd, smooth, below 32767.
//   crush   a hold takes a new value when its phase (+ rate_hz each frame) reaches the output
//           rate; bits round to the nearest of 2^bits levels i * 65536 / 2^bits, i from
//           -2^(bits-1) to 2^(bits-1) - 1, the lowest limited to -32767: i is
//           trunc(min(max(x 2^bits / 65536 + 65536.5, 65536 - 2^(bits-1)), 65536 + 2^(bits-1)
//           - 1)) - 65536.

inline bool EnvelopeDone(const UnitState& u) {
    return u.stage_index >= u.stage_count && u.stage_start == 0.0;
}

// The unit's signal for `frames` frames (one envelope run): envelope * y.
template <bool Ramp>
MURMEL_VECTOR_CLONES void SignalRun(const int16_t* main_value, const int16_t* volume_value,
                                    double main_volume, double volume_volume, int32_t first_counter,
                                    double delta, int32_t samples, double start, int32_t frames,
                                    double* x) {
    for (int32_t f = 0; f < frames; ++f) {
        double envelope = start;
        if constexpr (Ramp) envelope = (first_counter + f) * delta / samples + start;
        const double m = main_value[f] * main_volume;
        const double v = volume_value[f] * volume_volume;
        const double y = (v + 32767.0) * m / 65534.0;
        x[f] = envelope * y;
    }
}

// Fills x with the unit's signal for `count` frames and moves the envelope on.
void UnitSignal(UnitState* u, int32_t count, const int16_t* main_values,
                const int16_t* volume_values, double* x) {
    int32_t f = 0;
    while (f < count) {
        const bool ramp = u->stage_index < u->stage_count;
        int32_t run = count - f, samples = 1;
        if (ramp) {
            samples = u->Points()[u->stage_index].samples;
            run = std::min(run, samples - u->stage_counter);
            SignalRun<true>(main_values + f, volume_values + f, u->main_volume, u->volume_volume,
                            u->stage_counter, u->stage_delta, samples, u->stage_start, run, x + f);
        } else {
            SignalRun<false>(main_values + f, volume_values + f, u->main_volume, u->volume_volume,
                             0, 0.0, 1, u->stage_start, run, x + f);
        }
        f += run;
        if (!ramp) break;
        StepRamp(u, run, samples);
    }
}

// Rounds to the nearest crush level: t = s 2^bits / 65536 + 65536.5 (s / step is s times the
// exact power of two), limited to the levels' range shifted by 65536, so that it is positive
// and truncation rounds it down; the level index is that minus 65536. Without branches: the
// rounding's direction follows the noise in the signal. t lies in 32768..98303 (NaN becomes the
// lowest level), so its truncation fits 32 bits, which vector code converts directly.
inline double CrushBits(double s, double inverse_step, double step, double low, double high) {
    double t = s * inverse_step + 65536.5;
    t = t >= low ? t : low;
    t = t <= high ? t : high;
    const double q = static_cast<double>(static_cast<int32_t>(t) - 65536) * step;
    return q >= -32767.0 ? q : -32767.0;
}

// The drive of one value: u = s drive_gain, 32767 (u / sqrt(1 + u u)). sqrt's argument is at
// least 1 (or NaN), never negative: it never sets errno (this file is built without errno for
// maths), so loops of it vectorise.
inline double Drive(double s, double drive_gain) {
    const double u = s * drive_gain;
    return 32767.0 * (u / std::sqrt(1.0 + u * u));
}

// The filter over `count` frames of constant coefficients: the one stage whose every frame
// waits for the one before (through the states). With `Fused`, the loop also drives `count`
// other values (already filtered ones of the piece before), work of its own that fills the
// filter's waits.
template <int32_t Mode, bool Fused>
inline void FilterLoop(NoiseUnitEffects* fx, double* x, int32_t count, double* driven) {
    double ic1 = fx->ic1, ic2 = fx->ic2;
    const double a1 = fx->a1, a2 = fx->a2, a3 = fx->a3, k = fx->k;
    // The state update in matrix form (see section 5's comment).
    const double na2 = -a2, c22 = 1.0 - a3;
    const double m11 = 2.0 * a1 - 1.0, m12 = -(2.0 * a2), m21 = 2.0 * a2, m22 = 1.0 - 2.0 * a3;
    const double b1 = 2.0 * a2, b2 = 2.0 * a3;
    for (int32_t f = 0; f < count; ++f) {
        double s = x[f];
        if (s == 0.0 && ic1 < kFilterQuiet && ic1 > -kFilterQuiet && ic2 < kFilterQuiet &&
            ic2 > -kFilterQuiet) {
            ic1 = 0.0;
            ic2 = 0.0;
        }
        // Off the states' chain first: the input's terms.
        const double p = a2 * s, q = a3 * s, r1 = b1 * s, r2 = b2 * s;
        const double v1 = (a1 * ic1 + na2 * ic2) + p;
        const double v2 = (a2 * ic1 + c22 * ic2) + q;
        const double n1 = (m11 * ic1 + m12 * ic2) + r1;
        const double n2 = (m21 * ic1 + m22 * ic2) + r2;
        ic1 = n1;
        ic2 = n2;
        if constexpr (Mode == NOISE_FILTER_LOWPASS)
            s = v2;
        else if constexpr (Mode == NOISE_FILTER_HIGHPASS)
            s = s - k * v1 - v2;
        else
            s = k * v1;
        x[f] = s;
        if constexpr (Fused) driven[f] = Drive(driven[f], fx->drive_gain);
    }
    fx->ic1 = ic1;
    fx->ic2 = ic2;
}

// The filter over `count` frames (see FilterLoop), beside the drive of `driven` when not null.
template <int32_t Mode>
void RunFilter(NoiseUnitEffects* fx, double* x, int32_t count, double* driven) {
    if (driven != nullptr)
        FilterLoop<Mode, true>(fx, x, count, driven);
    else
        FilterLoop<Mode, false>(fx, x, count, nullptr);
}

ChainFunction PickChain(const NoiseUnitEffects& fx) {
    switch (fx.filter_mode) {
    case NOISE_FILTER_LOWPASS:
        return &RunFilter<NOISE_FILTER_LOWPASS>;
    case NOISE_FILTER_HIGHPASS:
        return &RunFilter<NOISE_FILTER_HIGHPASS>;
    case NOISE_FILTER_BANDPASS:
        return &RunFilter<NOISE_FILTER_BANDPASS>;
    default:
        return nullptr;
    }
}

// The drive over `count` frames.
MURMEL_VECTOR_CLONES void RunDrive(double drive_gain, double* x, int32_t count) {
    for (int32_t f = 0; f < count; ++f)
        x[f] = Drive(x[f], drive_gain);
}

// Crush bits alone over `count` frames.
MURMEL_VECTOR_CLONES void RunBits(const NoiseUnitEffects& fx, double* x, int32_t count) {
    const double step = fx.crush_step, inverse_step = fx.crush_inverse_step;
    const double low = fx.crush_low, high = fx.crush_high;
    for (int32_t f = 0; f < count; ++f)
        x[f] = CrushBits(x[f], inverse_step, step, low, high);
}

// The crush's hold over `count` frames (of values already crushed to bits when those are on:
// every frame's rounding is its own, whether the hold takes it or not).
void RunHold(NoiseUnitEffects* fx, double* x, int32_t count) {
    const int32_t hold_rate = fx->hold_rate, hold_out_rate = fx->hold_out_rate;
    int32_t hold_phase = fx->hold_phase;
    double held = fx->held;
    for (int32_t f = 0; f < count; ++f) {
        // Written without branches: the hold's pattern is irregular at most rates.
        const bool take = hold_phase >= hold_out_rate;
        held = take ? x[f] : held;
        hold_phase = hold_phase - (take ? hold_out_rate : 0) + hold_rate;
        x[f] = held;
    }
    fx->hold_phase = hold_phase;
    fx->held = held;
}

// At most this many filter segments start in one call of RunFilterPiece (256 frames).
constexpr int32_t kSweepLanes = 9;

// The coefficients of `count` segments of a sweep at once, for the cutoffs in a1 (overwritten;
// every one of its kSweepLanes lanes holds a cutoff), each computed as SetFilterCoefficients
// does (NoiseMath_Tan's series, term by term): the segments' series run side by side instead
// of one waiting for the other.
void SweepCoefficients(const NoiseUnitEffects& fx, int32_t count, double* a1, double* a2,
                       double* a3) {
    double x[kSweepLanes], x2[kSweepLanes], sine[kSweepLanes], cosine[kSweepLanes];
    for (int32_t j = 0; j < kSweepLanes; ++j) {
        double w = a1[j] / fx.rate;
        if (w > kMaxCutoffRatio) w = kMaxCutoffRatio;
        x[j] = kNoiseMathPi * w;
        x2[j] = x[j] * x[j];
        sine[j] = 1.0;
        cosine[j] = 1.0;
    }
    for (int32_t k = 30; k >= 2; k -= 2) {
        const double sine_factor = kNoiseMathFactors.sine[k];
        const double cosine_factor = kNoiseMathFactors.cosine[k];
        for (int32_t j = 0; j < kSweepLanes; ++j) {
            sine[j] = 1.0 - x2[j] * sine[j] * sine_factor;
            cosine[j] = 1.0 - x2[j] * cosine[j] * cosine_factor;
        }
    }
    for (int32_t j = 0; j < count; ++j) {
        const double g = x[j] * sine[j] / cosine[j];
        a1[j] = 1.0 / (1.0 + g * (g + fx.k));
        a2[j] = g * a1[j];
        a3[j] = g * a2[j];
    }
}

// Runs the filter over `count` frames (at most kEffectPiece) whose first is at `age` on the
// unit's clock: it takes new coefficients at every 32nd frame of that clock while its cutoff
// sweeps (those of the frames are computed first, together), and checks its states there.
// When `driven` is not null, the drive of `count` other frames from there runs beside it.
void RunFilterPiece(NoiseUnitEffects* fx, double* x, int32_t count, int64_t age, double* driven) {
    if (fx->filter_mode != NOISE_FILTER_OFF) {
        // The sweep's segments that start here: cutoffs in order, then their coefficients.
        double cutoff[kSweepLanes], a1[kSweepLanes], a2[kSweepLanes], a3[kSweepLanes];
        int32_t sweeps = 0;
        const int64_t first_start = (age + kFilterSegment - 1) / kFilterSegment * kFilterSegment;
        double segment_cutoff = fx->segment_cutoff;
        for (int64_t start = first_start; start < age + count; start += kFilterSegment) {
            if (!(start > 0 && start - kFilterSegment < fx->sweep_frames)) continue;
            if (start >= fx->sweep_frames)
                segment_cutoff = fx->cutoff_end;
            else
                segment_cutoff = segment_cutoff * fx->segment_ratio;
            cutoff[sweeps] = segment_cutoff;
            a1[sweeps] = segment_cutoff;
            ++sweeps;
        }
        // Unused lanes hold a cutoff too, so that every lane's series is of a number.
        for (int32_t j = sweeps; j < kSweepLanes; ++j)
            a1[j] = fx->cutoff;
        if (sweeps > 0) SweepCoefficients(*fx, sweeps, a1, a2, a3);
        int32_t sweep = 0;
        int32_t f = 0;
        while (f < count) {
            const int32_t into = static_cast<int32_t>(age % kFilterSegment);
            if (into == 0) {
                if (!(fx->ic1 < kFilterLimit && fx->ic1 > -kFilterLimit && fx->ic2 < kFilterLimit &&
                      fx->ic2 > -kFilterLimit)) {
                    fx->ic1 = 0.0;
                    fx->ic2 = 0.0;
                }
                if (age > 0 && age - kFilterSegment < fx->sweep_frames) {
                    fx->segment_cutoff = cutoff[sweep];
                    fx->a1 = a1[sweep];
                    fx->a2 = a2[sweep];
                    fx->a3 = a3[sweep];
                    ++sweep;
                }
            }
            const int32_t n = std::min(count - f, kFilterSegment - into);
            fx->chain(fx, x + f, n, driven != nullptr ? driven + f : nullptr);
            f += n;
            age += n;
        }
    }
}

// One channel of a unit's signal after its chain: sum = 0.0 + x gain (the first unit of a sum)
// or sum + x gain.
template <bool Store>
MURMEL_VECTOR_CLONES void AddPanned(const double* x, double gain, int32_t count, double* sum) {
    for (int32_t i = 0; i < count; ++i)
        sum[i] = (Store ? 0.0 : sum[i]) + x[i] * gain;
}

constexpr int32_t kEffectPiece = 256; // frames of one piece of the filter
constexpr int32_t kEffectRun = 1024;  // frames of the mixing's stack scratch

// A unit's signal after its chain for `count` frames into x, its clock moved on: piece by
// piece the signal and the filter, each piece's filter beside the drive of the piece before;
// then the rest of the drive, the crush bits (both vectorised) and the hold over all frames.
// Each frame goes through the stages in their order.
void RunChain(UnitState* u, int32_t count, const int16_t* main_values, const int16_t* volume_values,
              double* x) {
    NoiseUnitEffects* fx = &u->fx;
    const bool fused = fx->drive && fx->filter_mode != NOISE_FILTER_OFF;
    int32_t driven = 0; // frames from the start of x that went through the drive
    for (int32_t f = 0; f < count; f += kEffectPiece) {
        const int32_t n = std::min(kEffectPiece, count - f);
        UnitSignal(u, n, main_values + f, volume_values + f, x + f);
        // The piece before is whole: its first n frames are driven here.
        double* partner = fused && f > 0 ? x + f - kEffectPiece : nullptr;
        RunFilterPiece(fx, x + f, n, u->age, partner);
        if (partner != nullptr) driven = f - kEffectPiece + n;
        u->age += n;
    }
    if (fx->drive) RunDrive(fx->drive_gain, x + driven, count - driven);
    if (fx->bits) RunBits(*fx, x, count);
    if (fx->hold_rate > 0) RunHold(fx, x, count);
}

// A unit with effects is finished once its envelope holds at 0 and the chain holds nothing
// (its every later output is +0.0 or -0.0).
void CheckEffectsFinished(UnitState* u) {
    const NoiseUnitEffects& fx = u->fx;
    if (EnvelopeDone(*u) && fx.ic1 == 0.0 && fx.ic2 == 0.0 && (fx.hold_rate == 0 || fx.held == 0.0))
        u->finished = true;
}

// The mixing of a unit with effects (see MixUnit): signal, chain, then the pan gains.
void MixUnitEffects(UnitState* u, int32_t count, int32_t channels, const int16_t* main_values,
                    const int16_t* volume_values, double* const dest[2], bool store) {
    double x[kEffectRun];
    for (int32_t f = 0; f < count; f += kEffectRun) {
        const int32_t n = std::min(kEffectRun, count - f);
        RunChain(u, n, main_values + f, volume_values + f, x);
        for (int32_t c = 0; c < channels; ++c) {
            if (store)
                AddPanned<true>(x, u->gain[c], n, dest[c] + f);
            else
                AddPanned<false>(x, u->gain[c], n, dest[c] + f);
        }
    }
    CheckEffectsFinished(u);
}

// The signal of a unit with effects for `count` frames into x, as MixUnitEffects forms it
// before the pan gains.
void SignalUnitEffects(UnitState* u, int32_t count, const int16_t* main_values,
                       const int16_t* volume_values, double* x) {
    RunChain(u, count, main_values, volume_values, x);
    CheckEffectsFinished(u);
}

// Mixes a unit with or without effects.
inline void MixAny(UnitState* u, int32_t count, int32_t channels, const int16_t* main_values,
                   const int16_t* volume_values, double* const dest[2], bool store) {
    if (u->fx.on)
        MixUnitEffects(u, count, channels, main_values, volume_values, dest, store);
    else
        MixUnit(u, count, channels, main_values, volume_values, dest, store);
}

void ApplyDueJumps(UnitState* u) {
    bool changed = false;
    while (u->jump_index < u->jump_count && u->jump_frames[u->jump_index] <= u->age) {
        u->main.step = u->jump_step[u->jump_index];
        ++u->jump_index;
        changed = true;
    }
    if (changed) FillAmounts(u);
}

// Starts the unit again as if re-triggered: envelope, oscillators, chain, pitch jumps.
void RestartUnit(UnitState* u) {
    u->main = u->main_start;
    u->freq = u->freq_start;
    u->volume = u->volume_start;
    u->stage_index = 0;
    u->stage_start = 0.0;
    u->stage_delta = 0.0;
    u->stage_counter = 0;
    SettleEnvelope(u);
    u->finished = false;
    u->silent = EnvelopeDone(*u);
    FillAmounts(u);
    ResetEffects(&u->fx);
    u->age = 0;
    u->jump_index = 0;
    ApplyDueJumps(u);
}

// A unit with pitch jumps or a repeat: the block is cut where a jump or a restart falls. A
// unit that repeats is never finished: between its envelope's end and the next restart it is
// silent (stores zeros, adds nothing). With `Signal` (a unit with effects) nothing is mixed:
// the unit's signal after its chain goes to x, and -0.0 where the unit adds nothing (-0.0
// times a gain added to a sum leaves every sum as it is, and added to 0.0 gives the 0.0 a
// store of zeros gives).
template <bool Signal>
void RenderUnitEvents(UnitState* u, int32_t count, int32_t channels, int16_t* main_values,
                      int16_t* volume_values, double* const dest[2], bool store, double* x) {
    int32_t f = 0;
    while (f < count) {
        int64_t next = count - f;
        if (u->repeat_frames > 0) next = std::min(next, u->repeat_frames - u->age);
        if (u->jump_index < u->jump_count)
            next = std::min(next, u->jump_frames[u->jump_index] - u->age);
        const int32_t n = static_cast<int32_t>(next);
        double* const part[2] = {Signal ? nullptr : dest[0] + f,
                                 !Signal && channels > 1 ? dest[1] + f : nullptr};
        if (u->silent || u->finished) {
            if (Signal) {
                std::fill(x + f, x + f + n, -0.0);
            } else if (store) {
                for (int32_t c = 0; c < channels; ++c)
                    std::fill(part[c], part[c] + n, 0.0);
            }
            u->age += n;
        } else {
            PickWalk (*u)(u, n, main_values, volume_values);
            const int64_t age = u->age;
            if constexpr (Signal)
                SignalUnitEffects(u, n, main_values, volume_values, x + f);
            else
                MixAny(u, n, channels, main_values, volume_values, part, store);
            u->age = age + n;
            if (u->finished && u->repeat_frames > 0) {
                u->finished = false;
                u->silent = true;
            }
        }
        f += n;
        ApplyDueJumps(u);
        if (u->repeat_frames > 0 && u->age >= u->repeat_frames) RestartUnit(u);
    }
}

// Walks one unit's oscillators over a block and mixes its samples into dest (see MixUnit).
void RenderUnit(UnitState* u, int32_t count, int32_t channels, int16_t* main_values,
                int16_t* volume_values, double* const dest[2], bool store) {
    if (u->events) {
        RenderUnitEvents<false>(u, count, channels, main_values, volume_values, dest, store,
                                nullptr);
        return;
    }
    PickWalk (*u)(u, count, main_values, volume_values);
    MixAny(u, count, channels, main_values, volume_values, dest, store);
}

// RenderUnit's work for a unit with effects, with its signal after the chain going to x
// instead of into sums (-0.0 where it adds nothing, see RenderUnitEvents).
void SignalUnit(UnitState* u, int32_t count, int16_t* main_values, int16_t* volume_values,
                double* x) {
    if (u->events) {
        RenderUnitEvents<true>(u, count, 1, main_values, volume_values, nullptr, false, x);
        return;
    }
    PickWalk (*u)(u, count, main_values, volume_values);
    SignalUnitEffects(u, count, main_values, volume_values, x);
}

// The design's pitch jumps (in time order; equal times in their order in the design) and
// repeat on a unit's clock.
void SetUpDesignEvents(UnitState* u, const NoiseDesign& design, int32_t rate) {
    int32_t order[kNoiseMaxPitchJumps] = {0, 1};
    const int32_t count = std::clamp<int32_t>(design.pitch_jump_count, 0, kNoiseMaxPitchJumps);
    if (count == 2 && design.pitch_jumps[1].time_ms < design.pitch_jumps[0].time_ms) {
        order[0] = 1;
        order[1] = 0;
    }
    double ratio = 1.0;
    for (int32_t i = 0; i < count; ++i) {
        const NoisePitchJump& jump = design.pitch_jumps[order[i]];
        ratio = ratio * NoiseMath_SemitoneRatio(jump.semitones_tenths);
        u->jump_frames[i] = static_cast<int64_t>(rate) * jump.time_ms / 1000;
        u->jump_step[i] = u->base_step * ratio;
    }
    u->jump_count = count;
    u->jump_index = 0;
    u->repeat_frames =
        design.repeat_ms > 0 ? static_cast<int64_t>(rate) * design.repeat_ms / 1000 : 0;
    u->events = u->jump_count > 0 || u->repeat_frames > 0;
    u->age = 0;
    ApplyDueJumps(u);
}

// A 16-bit sample in the byte buffer: little-endian, as the host stores it.
using UnalignedInt16 = int16_t __attribute__((aligned(1), may_alias));

// Truncates, clips to +-32767 and stores one block of frames. The sums are read through
// pointers that the byte stores cannot alias, so the compiler vectorises the loop.
inline int32_t Clip16(double sum) {
    int32_t s = static_cast<int32_t>(sum);
    s = s > 32767 ? 32767 : s;
    return s < -32767 ? -32767 : s;
}

template <int32_t Channels, int32_t Bits>
MURMEL_VECTOR_CLONES void QuantiseAs(const double* const sum[2], int32_t frames, uint8_t* out) {
    const double* __restrict const first = sum[0];
    const double* __restrict const second = sum[Channels - 1];
    uint8_t* __restrict const bytes = out;
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t s0 = Clip16(first[f]);
        const int32_t s1 = Channels == 2 ? Clip16(second[f]) : 0;
        if constexpr (Bits == 8) {
            bytes[f * Channels] = static_cast<uint8_t>((s0 >> 8) + 128);
            if constexpr (Channels == 2) bytes[f * 2 + 1] = static_cast<uint8_t>((s1 >> 8) + 128);
        } else if constexpr (std::endian::native == std::endian::little && Channels == 2) {
            // Both samples of the frame in one 32-bit store (little-endian: left is low).
            const uint32_t pair = static_cast<uint16_t>(s0) |
                                  (static_cast<uint32_t>(static_cast<uint16_t>(s1)) << 16);
            std::memcpy(bytes + 4 * f, &pair, sizeof pair);
        } else {
            for (int32_t c = 0; c < Channels; ++c) {
                const int32_t s = c == 0 ? s0 : s1;
                bytes[2 * (f * Channels + c)] = static_cast<uint8_t>(s & 0xFF);
                bytes[2 * (f * Channels + c) + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
            }
        }
    }
}

// Stores one block of sums as float samples (NoiseBuilder_FloatSample), in host byte order.
template <int32_t Channels>
MURMEL_VECTOR_CLONES void FloatsAs(const double* const sum[2], int32_t frames, uint8_t* out) {
    const double* __restrict const first = sum[0];
    const double* __restrict const second = sum[Channels - 1];
    uint8_t* __restrict const bytes = out;
    for (int32_t f = 0; f < frames; ++f) {
        const float v0 = NoiseBuilder_FloatSample(first[f]);
        std::memcpy(bytes + 4 * Channels * f, &v0, sizeof v0);
        if constexpr (Channels == 2) {
            const float v1 = NoiseBuilder_FloatSample(second[f]);
            std::memcpy(bytes + 8 * f + 4, &v1, sizeof v1);
        }
    }
}

// Quantises a block of sums, or writes silence when no unit added anything to it (every sum
// would be 0.0: 0 in 16 bits, 128 in 8 bits, +0.0 as a float).
void Quantise(const double* const sum[2], bool any, int32_t channels, int32_t bits, int32_t frames,
              uint8_t* out) {
    if (!any) {
        std::memset(out, bits == 8 ? 128 : 0, static_cast<size_t>(frames) * channels * bits / 8);
    } else if (channels == 1) {
        if (bits == 8)
            QuantiseAs<1, 8>(sum, frames, out);
        else if (bits == 16)
            QuantiseAs<1, 16>(sum, frames, out);
        else
            FloatsAs<1>(sum, frames, out);
    } else {
        if (bits == 8)
            QuantiseAs<2, 8>(sum, frames, out);
        else if (bits == 16)
            QuantiseAs<2, 16>(sum, frames, out);
        else
            FloatsAs<2>(sum, frames, out);
    }
}

// Renders units [first, last) into sums in unit order; returns whether any unit wrote.
bool RenderUnits(UnitState* units, int32_t first, int32_t last, int32_t count, int32_t channels,
                 BlockScratch* scratch, double* const sums[2]) {
    bool any = false;
    for (int32_t i = first; i < last; ++i) {
        if (units[i].finished) continue;
        RenderUnit(&units[i], count, channels, scratch->main_value, scratch->volume_value, sums,
                   !any);
        any = true;
    }
    return any;
}

// ---------------------------------------------------------------------------------------------
// 5. Second core
//
// A long build hands its units to the builder's worker thread (noise_builder_threads.h) as
// tasks: the walks of a unit over one chunk after the other, on either thread, and the mixing
// of each walked chunk in unit order on the calling thread, so the sums are formed exactly as
// one thread forms them. A unit with effects does all its work but the pan gains in its walk
// tasks (its signal, chain, pitch jumps and repeat, block by block as one thread does them),
// so the costly chains of several units run on both cores.

// Runs the flanger over a block of sums (zeros when no unit wrote); returns true (the block
// now holds sums).
bool Flange(NoiseFlangerState* flanger, double* const sums[2], bool any, int32_t channels,
            int32_t count) {
    if (!any) {
        for (int32_t c = 0; c < channels; ++c)
            std::fill(sums[c], sums[c] + count, 0.0);
    }
    NoiseFlangerState_Process(flanger, sums, channels, count);
    return true;
}

constexpr int32_t kChunkFrames = 2 * kBlockFrames; // frames of one walk task

// A unit with effects forms its whole signal in its walk task (SignalUnit, block by block as
// the mixing of one thread goes), so the chains of several units run on both threads; the
// mixing adds each signal times the pan gains in unit order. Such a unit's state belongs to its
// tasks: the mixing thread keeps the unit's finished state apart (`mixed_out`), learning from
// each walked chunk whether the unit finished in it (`finished_in`, unit x chunk).
struct ChunkTasks {
    UnitState* units = nullptr;
    int32_t unit_count = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    uint8_t* out = nullptr;
    BlockScratch* scratch = nullptr;
    NoiseFlangerState* flanger = nullptr;
    int32_t chunk_count = 0;
    std::vector<uint8_t> finished_in; // written by the unit's tasks
    std::vector<uint8_t> mixed_out;   // calling thread: the unit adds nothing from here on
};

bool ChunkUnitFinished(void* context, int32_t unit) {
    const ChunkTasks* job = static_cast<ChunkTasks*>(context);
    if (job->units[unit].fx.on) return job->mixed_out[unit] != 0;
    return job->units[unit].finished;
}

void WalkChunk(void* context, int32_t unit, int32_t start, int32_t count, int16_t* main_values,
               int16_t* volume_values, double* signal) {
    ChunkTasks* job = static_cast<ChunkTasks*>(context);
    UnitState* u = &job->units[unit];
    if (u->fx.on) {
        uint8_t* finished =
            &job->finished_in[static_cast<size_t>(unit) * job->chunk_count + start / kChunkFrames];
        // Finished in an earlier chunk: the mixing reads no later one.
        if (u->finished) {
            *finished = 1;
            return;
        }
        for (int32_t f = 0; f < count; f += kBlockFrames) {
            const int32_t n = std::min(kBlockFrames, count - f);
            if (u->finished)
                std::fill(signal + f, signal + f + n, -0.0); // adds nothing (RenderUnitEvents)
            else
                SignalUnit(u, n, main_values + f, volume_values + f, signal + f);
        }
        *finished = u->finished ? 1 : 0;
        return;
    }
    // Past the end of its envelope the unit is finished: nothing reads that walk.
    if (start < u->walk_end) PickWalk (*u)(u, count, main_values, volume_values);
}

// Mixes the walked chunk of every unit in unit order, block by block, and quantises it.
void MixChunk(void* context, int32_t first, int32_t count, const int16_t* const* main_values,
              const int16_t* const* volume_values, const double* const* signals) {
    ChunkTasks* job = static_cast<ChunkTasks*>(context);
    const int32_t last = first + count;
    const size_t frame_bytes = static_cast<size_t>(job->channels) * job->bits / 8;
    double* const sums[2] = {job->scratch->sum[0], job->scratch->sum[1]};
    for (int32_t start = first; start < last; start += kBlockFrames) {
        const int32_t n = std::min(kBlockFrames, last - start);
        bool any = false;
        for (int32_t i = 0; i < job->unit_count; ++i) {
            UnitState* unit = &job->units[i];
            if (unit->fx.on) {
                if (job->mixed_out[i]) continue;
                const double* x = signals[i] + (start - first);
                for (int32_t c = 0; c < job->channels; ++c) {
                    if (any)
                        AddPanned<false>(x, unit->gain[c], n, sums[c]);
                    else
                        AddPanned<true>(x, unit->gain[c], n, sums[c]);
                }
                any = true;
                continue;
            }
            if (unit->finished) continue;
            MixAny(unit, n, job->channels, main_values[i] + (start - first),
                   volume_values[i] + (start - first), sums, !any);
            any = true;
        }
        if (job->flanger->on) any = Flange(job->flanger, sums, any, job->channels, n);
        Quantise(sums, any, job->channels, job->bits, n,
                 job->out + static_cast<size_t>(start) * frame_bytes);
    }
    for (int32_t i = 0; i < job->unit_count; ++i) {
        if (job->units[i].fx.on &&
            job->finished_in[static_cast<size_t>(i) * job->chunk_count + first / kChunkFrames])
            job->mixed_out[i] = 1;
    }
}

// Builds long enough to repay the hand-over use a second core when there is one.
constexpr int32_t kParallelMinFrames = 16384;

// The units of a clamped design that can sound, set up for `rate`. A unit whose main
// oscillator is silent or at 0 % adds only zeros (its every sample is +0.0 or -0.0, which
// changes no sum): it is left out, as is a unit whose envelope is at level 0 throughout.
bool SetUpUnits(const NoiseDesign& design, int32_t rate, std::vector<UnitState>* units) {
    try {
        units->reserve(design.units.size());
        for (const NoiseUnit& unit : design.units) {
            if (!unit.enabled) continue;
            if (unit.main_osc.type == NOISE_WAVE_NONE || unit.main_osc.volume_pct == 0.0f) continue;
            units->emplace_back();
            if (!SetUpUnit(&units->back(), unit, rate, unit.main_osc.frequency_hz, INT32_MAX))
                return false;
            SetUpDesignEvents(&units->back(), design, rate);
            if (units->back().finished) units->pop_back();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Renders `frames` frames of the units into out (channels * bits / 8 bytes a frame), on this
// thread and, for a long render of several units, the builder's worker thread.
bool RenderUnitsInto(const NoiseDesign& design, int32_t rate, std::vector<UnitState>* units,
                     int32_t frames, int32_t channels, int32_t bits, uint8_t* out,
                     bool use_second_core) {
    std::unique_ptr<BlockScratch> scratch;
    NoiseFlangerState flanger;
    try {
        scratch.reset(new BlockScratch);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (design.flanger.delay_ms > 0.0f) {
        if (!NoiseFlangerState_Allocate(&flanger)) return false;
        NoiseFlangerState_Start(&flanger, design, rate, frames);
    }
    const int32_t unit_count = static_cast<int32_t>(units->size());
    // Units on their own clocks (pitch jumps, repeat) walk and mix together on one thread,
    // unless they have effects (their tasks then form their whole signal).
    bool events = false, effects = false;
    for (const UnitState& u : *units) {
        events = events || (u.events && !u.fx.on);
        effects = effects || u.fx.on;
    }
    if (use_second_core && unit_count >= 2 && frames >= kParallelMinFrames && !events) {
        ChunkTasks job;
        job.chunk_count = (frames + kChunkFrames - 1) / kChunkFrames;
        try {
            if (effects) {
                job.finished_in.assign(static_cast<size_t>(unit_count) * job.chunk_count, 0);
                job.mixed_out.assign(unit_count, 0);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        job.units = units->data();
        job.unit_count = unit_count;
        job.channels = channels;
        job.bits = bits;
        job.out = out;
        job.scratch = scratch.get();
        job.flanger = &flanger;
        NoiseBuildTasks tasks;
        tasks.context = &job;
        tasks.unit_count = unit_count;
        tasks.frames = frames;
        tasks.chunk_frames = kChunkFrames;
        tasks.signals = effects;
        tasks.finished = ChunkUnitFinished;
        tasks.walk = WalkChunk;
        tasks.mix = MixChunk;
        if (NoiseBuildThreads_Run(&tasks)) return true;
    }
    const size_t frame_bytes = static_cast<size_t>(channels) * bits / 8;
    double* const sums[2] = {scratch->sum[0], scratch->sum[1]};
    for (int32_t start = 0; start < frames; start += kBlockFrames) {
        const int32_t count = std::min(kBlockFrames, frames - start);
        bool any = RenderUnits(units->data(), 0, unit_count, count, channels, scratch.get(), sums);
        if (flanger.on) any = Flange(&flanger, sums, any, channels, count);
        Quantise(sums, any, channels, bits, count, out + static_cast<size_t>(start) * frame_bytes);
    }
    return true;
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Public interface

double PitchTable_Root() {
    return ComputeRoot();
}

void PitchTable_Compute(float* table) {
    const double root = PitchTable_Root();
    for (int32_t i = 0; i < kPitchTableSize; ++i) {
        double value = std::ldexp(1.0, i / 192 - 8);
        for (int32_t k = 0; k < i % 192; ++k)
            value = value * root;
        table[i] = static_cast<float>(value);
    }
}

float PitchTable_Ratio(int32_t pitch_offset) {
    return kPitchTable.entry[PitchIndex(pitch_offset)];
}

bool WaveTables_Build(WaveTables* tables) {
    static const HarmonicPair kSine[] = {{1, 128}};
    static const HarmonicPair kSaw2[] = {
        {1, 128}, {2, 128},  {3, 128},  {4, 128},  {5, 128},  {6, 128},  {7, 128},  {8, 128},
        {9, 128}, {10, 128}, {11, 128}, {12, 128}, {13, 128}, {14, 128}, {15, 128}, {16, 128}};
    static const HarmonicPair kRect2[] = {{1, 128}, {3, 128},  {5, 128},  {7, 128},
                                          {9, 128}, {11, 128}, {13, 128}, {15, 128}};
    NoiseRandom random;
    random.Reset();
    try {
        for (int32_t t = 0; t < kNoiseWaveTypeCount; ++t) {
            const int32_t length = t == NOISE_WAVE_RANDOM ? kRandomTableLength : kWaveTableLength;
            tables->table[t].assign(length, 0);
        }
    } catch (const std::bad_alloc&) {
        WaveTables_Release(tables);
        return false;
    }
    FillHarmonicTable(&tables->table[NOISE_WAVE_SINE], kSine, 1);
    for (int32_t i = 0; i < kWaveTableLength; ++i) {
        tables->table[NOISE_WAVE_SAW][i] = static_cast<int16_t>(32767.0 - i * 65534.0 / 441);
        tables->table[NOISE_WAVE_RECT][i] = static_cast<int16_t>(i < 220 ? 32767 : -32767);
    }
    for (int32_t i = 0; i < kRandomTableLength; ++i)
        tables->table[NOISE_WAVE_RANDOM][i] = random.Next();
    FillHarmonicTable(&tables->table[NOISE_WAVE_SAW2], kSaw2, 16);
    FillHarmonicTable(&tables->table[NOISE_WAVE_RECT2], kRect2, 8);
    return true;
}

void WaveTables_Release(WaveTables* tables) {
    for (std::vector<int16_t>& table : tables->table) {
        table.clear();
        table.shrink_to_fit();
    }
}

const int16_t* WaveTables_Compiled(int32_t type, bool reverse) {
    if (type == NOISE_WAVE_RANDOM) return kRandomTable.value;
    return ShapeOf(type, reverse);
}

int32_t NoiseBuilder_FrameCount(int32_t sample_count, int32_t samples_per_second) {
    if (samples_per_second <= 0 || 44100 % samples_per_second != 0) return 0;
    if (sample_count <= 0) return 0;
    return sample_count / (44100 / samples_per_second);
}

bool NoiseBuilder_Build(std::vector<uint8_t>* target, NoiseDesign* design, int32_t channels,
                        int32_t samples_per_second, int32_t bits_per_sample, bool use_second_core) {
    if (channels != 1 && channels != 2) return false;
    if (samples_per_second != 11025 && samples_per_second != 22050 && samples_per_second != 44100)
        return false;
    if (bits_per_sample != 8 && bits_per_sample != 16) return false;

    NoiseDesign_Clamp(design);
    std::vector<UnitState> units;
    if (!SetUpUnits(*design, samples_per_second, &units)) return false;

    const int32_t frames = NoiseBuilder_FrameCount(design->sample_count, samples_per_second);
    const size_t bytes = static_cast<size_t>(frames) * channels * bits_per_sample / 8;
    // The old bytes are dropped; a buffer big enough is kept for the new ones, so rebuilding
    // into the same sample does not fault in fresh pages every time.
    target->clear();
    if (target->capacity() > 2 * bytes) target->shrink_to_fit();
    try {
        if (target->capacity() < bytes) {
            target->reserve(NoisePages_FreshCapacity(bytes));
            NoisePages_Prefault(target->data(), bytes, target->capacity());
        }
        target->resize(bytes);
    } catch (const std::bad_alloc&) {
        target->clear();
        target->shrink_to_fit();
        return false;
    }
    if (!RenderUnitsInto(*design, samples_per_second, &units, frames, channels, bits_per_sample,
                         target->data(), use_second_core)) {
        target->clear();
        target->shrink_to_fit();
        return false;
    }
    return true;
}

int64_t NoiseBuilder_RenderFrames(int32_t sample_count, int32_t rate) {
    if (rate < kNoiseRenderRateMin || rate > kNoiseRenderRateMax || sample_count <= 0) return 0;
    return static_cast<int64_t>(sample_count) * rate / 44100;
}

bool NoiseBuilder_Render(const NoiseDesign& design, int32_t channels, int32_t rate, int32_t bits,
                         void* out, bool use_second_core) {
    if (channels != 1 && channels != 2) return false;
    if (rate < kNoiseRenderRateMin || rate > kNoiseRenderRateMax) return false;
    if (bits != 8 && bits != 16 && bits != 32) return false;
    // At most 441000 * 192000 / 44100 frames after the clamp.
    const int64_t frames = NoiseBuilder_RenderFrames(design.sample_count, rate);
    if (frames > INT32_MAX) return false;
    std::vector<UnitState> units;
    if (!SetUpUnits(design, rate, &units)) return false;
    return RenderUnitsInto(design, rate, &units, static_cast<int32_t>(frames), channels, bits,
                           static_cast<uint8_t*>(out), use_second_core);
}

bool NoiseUnitState_SetUp(NoiseUnitState* u, const NoiseUnit& unit, int32_t rate,
                          float main_frequency_hz, int32_t max_points) {
    return SetUpUnit(u, unit, rate, main_frequency_hz, max_points);
}

void NoiseUnitState_SetUpDesign(NoiseUnitState* u, const NoiseDesign& design, int32_t rate) {
    SetUpDesignEvents(u, design, rate);
}

void NoiseUnitState_Render(NoiseUnitState* u, int32_t count, int32_t channels, int16_t* main_values,
                           int16_t* volume_values, double* const dest[2], bool store) {
    RenderUnit(u, count, channels, main_values, volume_values, dest, store);
}

bool NoiseFlangerState_Allocate(NoiseFlangerState* state) {
    try {
        for (std::vector<double>& line : state->line)
            line.assign(kFlangerLineFrames, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void NoiseFlangerState_Start(NoiseFlangerState* state, const NoiseDesign& design, int32_t rate,
                             int64_t total_frames) {
    const NoiseFlanger& flanger = design.flanger;
    state->on = flanger.delay_ms > 0.0f && state->line[0].size() == kFlangerLineFrames &&
                state->line[1].size() == kFlangerLineFrames;
    if (!state->on) return;
    for (std::vector<double>& line : state->line)
        std::fill(line.begin(), line.end(), 0.0);
    state->frame = 0;
    state->total_frames = total_frames > 0 ? total_frames : 1;
    // At most 20 ms (as clamped; limited here too): 3840 frames at 192000 Hz, inside the lines.
    const float delay_ms = std::min(flanger.delay_ms, 20.0f);
    const float delay_end_ms =
        flanger.delay_end_ms >= 0.0f ? std::min(flanger.delay_end_ms, 20.0f) : 0.0f;
    state->delay_start = static_cast<double>(delay_ms) * rate / 1000.0;
    state->delay_end = static_cast<double>(delay_end_ms) * rate / 1000.0;
    state->delay_slope =
        (state->delay_end - state->delay_start) / static_cast<double>(state->total_frames);
    state->feedback = flanger.feedback_pct / 100.0;
    state->wet = flanger.mix_pct / 200.0;
    state->dry = 1.0 - state->wet;
}

// Per frame n and channel: delay D = start + ((end - start) / total frames) n, at least 1;
// the delayed value d is read between the line's values D and D + 1 frames back (linear, from
// the newest: e = D - 1, d = a + (b - a) (e - floor e)), the line takes x + feedback d, and the
// output is x dry + d wet.
void NoiseFlangerState_Process(NoiseFlangerState* state, double* const sums[2], int32_t channels,
                               int32_t count) {
    if (!state->on) return;
    constexpr int64_t kMask = kFlangerLineFrames - 1;
    for (int32_t f = 0; f < count; ++f) {
        const int64_t n = state->frame + f;
        double delay = state->delay_start + state->delay_slope * static_cast<double>(n);
        if (!(delay >= 1.0)) delay = 1.0;
        const double e = delay - 1.0;
        const int64_t whole = static_cast<int64_t>(e);
        const double fraction = e - static_cast<double>(whole);
        const int64_t newer = n - 1 - whole;
        for (int32_t c = 0; c < channels; ++c) {
            double* line = state->line[c].data();
            const double a = line[newer & kMask];
            const double b = line[(newer - 1) & kMask];
            const double d = a + (b - a) * fraction;
            const double x = sums[c][f];
            line[n & kMask] = x + state->feedback * d;
            sums[c][f] = x * state->dry + d * state->wet;
        }
    }
    state->frame += count;
}
