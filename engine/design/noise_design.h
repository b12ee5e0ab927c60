// Noise design model: the editable description of one procedural sound.
//
//   NoiseDesign   length + up to four units (owns the units)
//   NoiseUnit     envelope, pan and three oscillators (owns its envelope points)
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

struct NoiseUnit {
    int32_t enabled = 0;               // non-zero: sounds, is clamped and saved
    int32_t point_count = 0;           // points in use, never above points.size()
    std::vector<EnvelopePoint> points; // size() is the fixed capacity
    int32_t pan = 0;                   // -100 (left) .. 100 (right)
    NoiseOscillator main_osc{};        // the sounding oscillator
    NoiseOscillator freq_osc{};        // bends main_osc's pitch
    NoiseOscillator volume_osc{};      // shapes the amplitude
};

struct NoiseDesign {
    int32_t sample_count = 0; // length in samples at 44100 Hz, at most 441000
    int32_t unit_count = 0;   // == units.size()
    std::vector<NoiseUnit> units;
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
void NoiseDesign_Clamp(NoiseDesign* design);
void NoiseOscillator_Clamp(NoiseOscillator* oscillator);
void BuildQuality_SetDefaults(BuildQuality* quality);
