// The ten-second design of the builder's speed figures: four enabled units, every oscillator
// active, stereo 16-bit 44100 Hz output. Its envelopes fall to 0 at 5 s; the variant that holds
// its last level to the end (`hold_to_end`) is the builder's worst case.
#pragma once

#include "engine/design/noise_builder.h"

inline NoiseDesign HeavyDesign(bool hold_to_end = false) {
    NoiseDesign design;
    NoiseDesign_Allocate(&design, 4, 3);
    design.sample_count = 441000;
    const int32_t main_types[] = {NOISE_WAVE_SAW2, NOISE_WAVE_RANDOM, NOISE_WAVE_RECT2,
                                  NOISE_WAVE_SINE};
    for (int32_t i = 0; i < 4; ++i) {
        NoiseUnit& unit = design.units[i];
        unit.enabled = 1;
        unit.points[0] = {50, 100};
        unit.points[1] = {4000, 60};
        unit.points[2] = {5000, hold_to_end ? 30 : 0};
        unit.pan = -60 + 40 * i;
        unit.main_osc = {main_types[i], 220.0f + 110.0f * i, 80.0f, 10.0f * i, i & 1};
        unit.freq_osc = {i == 1 ? NOISE_WAVE_RANDOM : NOISE_WAVE_SINE, 5.0f + i, 20.0f, 0.0f, 0};
        unit.volume_osc = {NOISE_WAVE_SAW, 3.0f + i, 60.0f, 25.0f, 0};
    }
    return design;
}

// The ten-second design with every effect stage on: a swept resonant filter, drive and crush in
// each unit, two pitch jumps, a repeat and the flanger.
inline NoiseDesign HeavyEffectsDesign(bool hold_to_end = false) {
    NoiseDesign design = HeavyDesign(hold_to_end);
    const int32_t modes[] = {NOISE_FILTER_LOWPASS, NOISE_FILTER_BANDPASS, NOISE_FILTER_HIGHPASS,
                             NOISE_FILTER_LOWPASS};
    for (int32_t i = 0; i < 4; ++i) {
        NoiseUnit& unit = design.units[i];
        unit.filter = {modes[i], 300.0f + 500.0f * i, 8000.0f - 1500.0f * i, 4000, 30 + 20 * i};
        unit.drive_pct = 25 + 15 * i;
        unit.crush = {8 + i, 22050 - 3000 * i};
    }
    design.pitch_jump_count = 2;
    design.pitch_jumps[0] = {700, 50};
    design.pitch_jumps[1] = {1400, 70};
    design.repeat_ms = 6000;
    design.flanger = {2.0f, 8.0f, 50, 60};
    return design;
}
