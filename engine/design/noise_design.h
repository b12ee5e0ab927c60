// Noise design model: the editable description of one procedural sound.
//
//   NoiseDesign   length + up to four units (owns the units)
//   NoiseUnit     envelope, pan, three oscillators (owns its envelope points) and the effect
//                 chain filter -> drive -> crush
//   NoiseFilter, NoiseCrush, NoisePitchJump, NoiseFlanger   the effect stages; every one is off
//                 in a fresh record, and a design whose stages are all off sounds as before
//   BuildQuality  the output format of the editor's Build
//
// Records are plain; allocate / copy / release return true or false and never throw.
#pragma once

#include <cstdint>
#include <vector>

enum NoiseWaveType : int32_t {
    NOISE_WAVE_NONE = 0,
    NOISE_WAVE_SINE = 1,
    NOISE_WAVE_SAW = 2,
    NOISE_WAVE_RECT = 3,
    NOISE_WAVE_RANDOM = 4,
    NOISE_WAVE_SAW2 = 5,
    NOISE_WAVE_RECT2 = 6,
};
constexpr int32_t kNoiseWaveTypeCount = 7;

// Entries of the editor's wave combos, indexed by NoiseWaveType.
extern const char* const kNoiseWaveTypeNames[kNoiseWaveTypeCount];

constexpr int32_t kNoiseMaxSampleCount = 441000; // ten seconds at 44100 Hz
constexpr int32_t kNoiseEditorUnitCount = 4;
constexpr int32_t kNoiseEditorPointCount = 3;

struct EnvelopePoint {
    int32_t time_ms;    // ramp duration from the previous point, 0..10000
    int32_t volume_pct; // level reached, 0..100
};

struct NoiseOscillator {
    int32_t type;       // NoiseWaveType, 0..6
    float frequency_hz; // cycles per second, 0..44100
    float volume_pct;   // 0..200
    float offset_pct;   // start position in percent of a cycle, 0..100
    int32_t reverse;    // non-zero: shape read backwards
};

enum NoiseFilterMode : int32_t {
    NOISE_FILTER_OFF = 0,
    NOISE_FILTER_LOWPASS = 1,
    NOISE_FILTER_HIGHPASS = 2,
    NOISE_FILTER_BANDPASS = 3,
};
constexpr int32_t kNoiseFilterModeCount = 4;
// Names of the filter modes in files and menus, indexed by NoiseFilterMode.
extern const char* const kNoiseFilterModeNames[kNoiseFilterModeCount];

// Two-pole state-variable filter of a unit; its cutoff moves from cutoff_hz to cutoff_end_hz
// over sweep_ms on an exponential path, then stays.
struct NoiseFilter {
    int32_t mode = NOISE_FILTER_OFF; // NoiseFilterMode
    float cutoff_hz = 1000.0f;       // 20..20000
    float cutoff_end_hz = 1000.0f;   // 20..20000
    int32_t sweep_ms = 0;            // 0 (no sweep) .. 10000
    int32_t resonance_pct = 0;       // 0 (Butterworth) .. 100
};

// Bit and rate reduction of a unit.
struct NoiseCrush {
    int32_t bits = 0;    // 0 = off, else 1..15: 2^bits levels over the full scale
    int32_t rate_hz = 0; // 0 = off, else 100..44100: sample-and-hold rate
};

// From time_ms on (after each restart of a repeat), every unit's main oscillator frequency is
// multiplied by 2^(semitones / 12); the jumps add up.
struct NoisePitchJump {
    int32_t time_ms = 0;          // 0..10000
    int32_t semitones_tenths = 0; // -480..480 (tenths of a semitone)
};
constexpr int32_t kNoiseMaxPitchJumps = 2;

// Short delay over the mixed sound, per channel, moving linearly from delay_ms to
// delay_end_ms over the sound.
struct NoiseFlanger {
    float delay_ms = 0.0f;     // 0 = off, else 0.1..20
    float delay_end_ms = 0.0f; // 0.1..20 while on
    int32_t feedback_pct = 0;  // -95..95
    int32_t mix_pct = 0;       // 0..100
};

struct NoiseUnit {
    int32_t enabled = 0;               // non-zero: sounds, is clamped and saved
    int32_t point_count = 0;           // points in use, never above points.size()
    std::vector<EnvelopePoint> points; // size() is the fixed capacity
    int32_t pan = 0;                   // -100 (left) .. 100 (right)
    NoiseOscillator main_osc{};        // the sounding oscillator
    NoiseOscillator freq_osc{};        // bends main_osc's pitch
    NoiseOscillator volume_osc{};      // shapes the amplitude
    NoiseFilter filter{};              // after the envelope and volume oscillator
    int32_t drive_pct = 0;             // 0 = off .. 100: saturation after the filter
    NoiseCrush crush{};                // after the drive, before the pan
};

struct NoiseDesign {
    int32_t sample_count = 0; // length in samples at 44100 Hz, at most 441000
    int32_t unit_count = 0;   // == units.size()
    std::vector<NoiseUnit> units;
    int32_t pitch_jump_count = 0; // 0..kNoiseMaxPitchJumps entries of pitch_jumps in use
    NoisePitchJump pitch_jumps[kNoiseMaxPitchJumps] = {};
    int32_t repeat_ms = 0; // 0 = off, else 10..10000: every unit restarts this often
    NoiseFlanger flanger{};
};

struct BuildQuality {
    int32_t channels = 2;               // 1 or 2
    int32_t samples_per_second = 44100; // 11025, 22050 or 44100
    int32_t bits_per_sample = 16;       // 8 or 16
};

// Allocates unit_count zero-filled units, each with point_capacity zeroed points in use.
// On failure the design is left empty.
bool NoiseDesign_Allocate(NoiseDesign* design, int32_t unit_count, int32_t point_capacity);
void NoiseDesign_Release(NoiseDesign* design);
// Deep copy into an empty destination; every unit gets exactly point_count points.
bool NoiseDesign_Copy(NoiseDesign* destination, const NoiseDesign* source);
// Copies a unit into an existing one whose point capacity holds the source's point_count.
// Returns false (copying nothing) when it does not.
bool NoiseUnit_CopyInto(NoiseUnit* destination, const NoiseUnit* source);
// The editor's starting design; expects 4 units of 3 points fresh from Allocate.
void NoiseDesign_SetDefaults(NoiseDesign* design);
// Clamps every field into its range (NaN included), the effect stages as well.
void NoiseDesign_Clamp(NoiseDesign* design);
// Clamps a unit's effect fields (as NoiseDesign_Clamp does for every enabled unit).
void NoiseEffects_Clamp(NoiseFilter* filter, int32_t* drive_pct, NoiseCrush* crush);
// True when any of the unit's effect fields differs from a fresh unit's (the filter, drive or
// crush); such a unit needs the newer file versions.
bool NoiseUnit_HasEffects(const NoiseUnit& unit);
// True when the pitch jumps, repeat or flanger differ from a fresh design's.
bool NoiseDesign_HasDesignEffects(const NoiseDesign& design);
// True when the design or any of its units uses an effect field (see the two above).
bool NoiseDesign_UsesEffects(const NoiseDesign& design);
// Field-by-field equality of the effect fields (floats compared bit for bit).
bool NoiseUnit_EffectsEqual(const NoiseUnit& a, const NoiseUnit& b);
bool NoiseDesign_DesignEffectsEqual(const NoiseDesign& a, const NoiseDesign& b);
// Copies the design-level effect fields (pitch jumps, repeat, flanger).
void NoiseDesign_CopyDesignEffects(NoiseDesign* destination, const NoiseDesign* source);
void NoiseOscillator_Clamp(NoiseOscillator* oscillator);
void BuildQuality_SetDefaults(BuildQuality* quality);
