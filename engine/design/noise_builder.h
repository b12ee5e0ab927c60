// Noise builder: synthesises a NoiseDesign into interleaved PCM bytes, bit-exactly.
//
//   PitchTable   3072 frequency ratios, 192 per octave (used by the voice build too)
//   WaveTables   the seven 16-bit wave shapes (exposed for tests and benchmarks)
//   NoiseRandom  the 16-bit generator behind the "random" table
//   NoiseBuilder_Build   a design into PCM at the editor's three rates (8 or 16 bits)
//   NoiseBuilder_Render  the same synthesis at any rate from 8000 to 192000 Hz, 8, 16 or 32-bit
//                        float samples, into the caller's memory
//   NoiseUnitState       one unit as the synthesis runs it, for renderers that keep their state
//                        from block to block (the instrument's voices), with its effect chain
//                        (filter -> drive -> crush) and the design's pitch jumps and repeat
//   NoiseFlangerState    the design's flanger over the mixed channels
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/design/noise_design.h"

constexpr int32_t kWaveTableLength = 441;     // positions per cycle (100 Hz at 44100 Hz)
constexpr int32_t kRandomTableLength = 44100; // values in the random table
constexpr int32_t kDesignRate = 44100;        // rate of sample_count, steps and offsets
constexpr int32_t kPitchTableSize = 3072;     // 16 octaves of 192 entries
constexpr int32_t kModulationDepth = 12800;   // pitch units of a full-scale freq osc

// The pitch table is made at compile time: nothing needs to set it up.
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

// -------------------------------------------------------------------------------------------------
// Any rate and float samples

constexpr int32_t kNoiseRenderRateMin = 8000;
constexpr int32_t kNoiseRenderRateMax = 192000;

// sample_count * rate / 44100 rounded down (NoiseBuilder_FrameCount at the builder's three
// rates); 0 for a count of 0 or less or a rate out of range.
int64_t NoiseBuilder_RenderFrames(int32_t sample_count, int32_t rate);

// Renders a clamped design into out: NoiseBuilder_RenderFrames frames of `channels` samples,
// 8 or 16-bit PCM as NoiseBuilder_Build makes it or 32-bit floats (each frame's sum through
// NoiseBuilder_FloatSample). channels 1 or 2, rate kNoiseRenderRateMin..kNoiseRenderRateMax.
// At 11025, 22050 and 44100 Hz with 8 or 16 bits the bytes are NoiseBuilder_Build's. False on
// bad arguments or when working memory cannot be had. Reads the design only; any thread,
// several renders at once each on their own (use_second_core as for NoiseBuilder_Build).
bool NoiseBuilder_Render(const NoiseDesign& design, int32_t channels, int32_t rate, int32_t bits,
                         void* out, bool use_second_core = true);

// A frame's sum as a float sample: sum / 32768 limited to [-1, 1].
inline float NoiseBuilder_FloatSample(double sum) {
    double x = sum / 32768.0;
    x = x > 1.0 ? 1.0 : x;
    x = x < -1.0 ? -1.0 : x;
    return static_cast<float>(x);
}

// -------------------------------------------------------------------------------------------------
// One unit of the synthesis

struct NoiseOscillatorState {
    double step = 0.0;              // table positions per output sample
    double phase = 0.0;             // position in the cycle, [0, 441)
    double volume_factor = 0.0;     // volume_pct / 100
    const int16_t* table = nullptr; // forward or reversed table of the type
    bool random = false;
    bool silent = false;      // type "none": reads 0 everywhere
    bool slow_random = false; // random frequency oscillator with tabulated cycles
    int32_t walk_value = 0;   // random walk at the start of the current cycle
    int32_t walk_delta = 0;   // next random value minus walk_value
    int32_t walk_index = 0;   // next random value's position, 0..44099
};

struct NoiseStagePoint {
    int32_t samples; // ramp length at the output rate
    double level;    // volume_pct / 100
};

// A unit's filter -> drive -> crush chain as it runs (see noise_builder.cpp, "Effects").
struct NoiseUnitEffects {
    bool on = false; // any stage on; else the unit mixes exactly as without effects
    // Filter: state-variable filter in zero-delay form, coefficients per 32-frame segment.
    int32_t filter_mode = NOISE_FILTER_OFF;
    double k = 0.0;                      // damping: sqrt(2) (Butterworth) .. 0.04
    double a1 = 0.0, a2 = 0.0, a3 = 0.0; // coefficients of the current segment
    double ic1 = 0.0, ic2 = 0.0;         // integrator states
    double cutoff = 0.0;                 // start cutoff in Hz
    double cutoff_end = 0.0;             // cutoff once the sweep is over
    double segment_ratio = 0.0;          // cutoff ratio of one 32-frame segment of the sweep
    double segment_cutoff = 0.0;         // the current segment's cutoff
    int64_t sweep_frames = 0;            // 0: no sweep
    double rate = 0.0;                   // output rate
    // Drive: s -> 32767 u / sqrt(1 + u^2), u = s * drive_gain.
    bool drive = false;
    double drive_gain = 0.0;
    // Crush: bits and sample-and-hold.
    bool bits = false;
    double crush_step = 0.0;                  // 65536 / 2^bits
    double crush_inverse_step = 0.0;          // 2^bits / 65536
    double crush_low = 0.0, crush_high = 0.0; // level indices + 65536
    int32_t hold_rate = 0;                    // rate_hz, 0 = no hold
    int32_t hold_out_rate = 0;                // the output rate
    int32_t hold_phase = 0;                   // a new value is taken once it reaches hold_out_rate
    double held = 0.0;
    // The filter's loop for its mode (set up with it; null when the filter is off), which
    // also drives `count` values at `driven` when that is not null.
    void (*chain)(NoiseUnitEffects* fx, double* x, int32_t count, double* driven) = nullptr;
};

struct NoiseUnitState {
    double gain[2] = {1.0, 1.0};
    NoiseStagePoint stages[3 + 1] = {};
    int32_t stage_count = 0;
    std::vector<NoiseStagePoint> extra_stages; // only for units holding more than 3 points
    const NoiseStagePoint* Points() const {
        return extra_stages.empty() ? stages : extra_stages.data();
    }
    int32_t stage_index = 0;
    double stage_start = 0.0;
    double stage_delta = 0.0;
    int32_t stage_counter = 0;
    // Set once the envelope holds at level 0: every later sample is +0.0 or -0.0, which
    // changes no sum, so the unit is left out from then on.
    bool finished = false;
    // Frames after which the envelope holds at level 0 (the unit is finished from the block
    // that follows); INT64_MAX when it never does. Parallel builds walk no further.
    int64_t walk_end = INT64_MAX;
    NoiseOscillatorState main, freq, volume;
    // The main and volume oscillators' volume factors for the mixing, which may run on another
    // thread than the walk that updates the oscillator states.
    double main_volume = 0.0, volume_volume = 0.0;
    // Main oscillator advance for each table position of a table-shaped frequency oscillator:
    // PitchTable_Ratio(trunc(value * 12800 / 32767 * volume factor)) * main step.
    double amount_by_position[kWaveTableLength] = {};
    // The effect chain, and the design's pitch jumps and repeat (NoiseUnitState_SetUpDesign).
    NoiseUnitEffects fx;
    bool events = false;       // pitch jumps or repeat: the unit runs on its own clock
    int64_t age = 0;           // frames since the start or the last restart
    int64_t repeat_frames = 0; // 0: no repeat
    int32_t jump_count = 0;    // pitch jumps, in time order
    int32_t jump_index = 0;    // next jump to apply
    int64_t jump_frames[kNoiseMaxPitchJumps] = {};
    double jump_step[kNoiseMaxPitchJumps] = {};                // main step from that jump on
    double base_step = 0.0;                                    // main step before any jump
    NoiseOscillatorState main_start, freq_start, volume_start; // for restarts
    bool silent = false; // inside a repeat: holds at level 0 until the next restart
};

// Sets a unit of a clamped design up for output at `rate` (kNoiseRenderRateMin..Max), with the
// main oscillator at main_frequency_hz (the unit's own, or a transposed one) and at most
// max_points envelope points. Allocates only for more than three points; false when that
// fails. Any thread.
bool NoiseUnitState_SetUp(NoiseUnitState* u, const NoiseUnit& unit, int32_t rate,
                          float main_frequency_hz, int32_t max_points);
// Adds the design's pitch jumps and repeat to a unit set up by NoiseUnitState_SetUp for the
// same rate (jump and repeat times are measured from the unit's start). A design without
// them changes nothing. Allocates nothing. Any thread.
void NoiseUnitState_SetUpDesign(NoiseUnitState* u, const NoiseDesign& design, int32_t rate);
// Renders the unit's next `count` frames into dest[0] (and dest[1] for two channels): stored
// (0.0 plus the sample) when `store`, else added, and moves the unit on. main_values and
// volume_values are scratch of `count` values. Call only while !u->finished (a unit that
// repeats is never finished). Allocates nothing. Any thread.
void NoiseUnitState_Render(NoiseUnitState* u, int32_t count, int32_t channels, int16_t* main_values,
                           int16_t* volume_values, double* const dest[2], bool store);

// -------------------------------------------------------------------------------------------------
// The design's flanger

// Longest flanger delay in frames (20 ms at 192000 Hz) fits the delay lines' 4096 frames.
constexpr int32_t kFlangerLineFrames = 4096;

struct NoiseFlangerState {
    bool on = false;
    std::vector<double>
        line[2];              // delay lines, kFlangerLineFrames each (NoiseFlangerState_Allocate)
    int64_t frame = 0;        // frames processed
    int64_t total_frames = 1; // the sound's length: the delay moves over it
    double delay_start = 0.0; // delay in frames at frame 0
    double delay_end = 0.0;   // delay in frames at the end
    double delay_slope = 0.0; // (delay_end - delay_start) / total_frames
    double feedback = 0.0;    // feedback_pct / 100
    double wet = 0.0, dry = 1.0; // mix_pct / 200 and 1 - wet
};

// Gives the state its delay lines (the only allocation; not on an audio thread). False when
// memory cannot be had.
bool NoiseFlangerState_Allocate(NoiseFlangerState* state);
// Starts the flanger of a clamped design for a sound of total_frames frames at `rate`: clears
// the lines, allocates nothing. on stays false (and Process does nothing) when the design's
// flanger is off or the lines were never allocated. Any thread.
void NoiseFlangerState_Start(NoiseFlangerState* state, const NoiseDesign& design, int32_t rate,
                             int64_t total_frames);
// Runs the flanger over `count` frames of the channel sums in place (channels 1 or 2).
// Allocates nothing. Any thread.
void NoiseFlangerState_Process(NoiseFlangerState* state, double* const sums[2], int32_t channels,
                               int32_t count);
