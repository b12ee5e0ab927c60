// A resumable noise synthesiser: one sounding note of a design, rendered block by block at
// any rate, whose frames equal a whole render of the (transposed) design frame for frame
// (NoiseBuilder_Render with float output). It runs the builder's own unit synthesis
// (NoiseUnitState) a few frames at a time.
//
// All state lives inside NoiseVoice (no allocation, no locks, no files): Start and Render may
// run on an audio thread. The one exception is the flanger's delay lines, which the voice's
// constructor allocates (not on an audio thread); copying a voice into another copies the
// lines' contents into the other's lines without allocating. Pitch is by re-synthesis: a note k
// semitones up multiplies every unit's main oscillator frequency by 2^(k/12)
// (NoiseVoice_TransposeHz); modulator rates and envelope times stay, so the sound keeps its length
// at every note.
#pragma once

#include <cstdint>

#include "engine/design/noise_builder.h"
#include "engine/design/noise_design.h"

constexpr int32_t kVoiceMaxUnits = 4;
constexpr int32_t kVoiceMaxPoints = 3;

struct NoiseVoice {
    NoiseVoice() { NoiseFlangerState_Allocate(&flanger); }
    NoiseUnitState units[kVoiceMaxUnits];
    NoiseFlangerState flanger; // the design's flanger over the voice's two channels
    int32_t unit_count = 0;    // units that can sound
    int64_t frames_left = 0;   // frames of the design still to come
    int64_t frames_total = 0;  // the design's length at the voice's rate
};

// The main oscillator frequency of a note `semitones` away from the design's own pitch:
// hz * 2^(semitones / 12) in double (from a fixed table of the twelve semitone ratios, so it
// is the same on every machine), rounded to float and limited to 44100 as the clamp does.
float NoiseVoice_TransposeHz(float hz, int32_t semitones);
// Transposes a design in place: every unit's main oscillator through NoiseVoice_TransposeHz.
// A whole render of the result is what a voice started with the same semitones plays.
void NoiseVoice_TransposeDesign(NoiseDesign* design, int32_t semitones);

// Sets the voice up for a clamped design at `rate` (8000..192000), transposed by `semitones`.
// Only the first kVoiceMaxUnits enabled units and kVoiceMaxPoints points take part (a design
// never has more). False for a rate out of range. Audio thread safe.
bool NoiseVoice_Start(NoiseVoice* voice, const NoiseDesign& design, int32_t rate,
                      int32_t semitones);
// Writes the next frames (at most `frames`) as floats into left and right; returns how many
// were written, fewer than asked only when the design ends (0 once it has ended).
// Audio thread safe.
int32_t NoiseVoice_Render(NoiseVoice* voice, float* left, float* right, int32_t frames);
inline bool NoiseVoice_Ended(const NoiseVoice& voice) {
    return voice.frames_left <= 0;
}
