// The effect stages of a design that are on, as lines of text for `murmelnoise-cli info` (and
// any front end that lists them): one line per stage, units numbered from 1 in design order.
//
//   unit 1: lowpass 300.0 Hz to 5000.0 Hz over 40 ms, resonance 100 %
//   unit 1: drive 60 %
//   unit 2: crush 4 bits, held at 3000 Hz
//   pitch jumps: +12.0 semitones at 10 ms, -5.5 semitones at 20 ms
//   repeat: every 30 ms
//   flanger: delay 1.5 ms to 7.0 ms, feedback -60 %, mix 80 %
//
// Disabled units are left out. Any thread.
#pragma once

#include <string>
#include <vector>

#include "engine/design/noise_design.h"

std::vector<std::string> DesignEffects_Lines(const NoiseDesign& design);
