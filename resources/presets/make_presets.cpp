// The preset generator: writes the editor's preset designs (resources/presets/*.qvnoise) from
// the readable descriptions below. It is built with the program but never run by the build;
// regenerate the committed files with
//   build/bin/make_presets resources/presets
// A test runs it into a temporary folder and compares the bytes.
//
// How the numbers sound: a main oscillator without volume modulation plays at half its
// volume (200 % is full scale); a frequency oscillator at 100 % bends the pitch by up to 50
// semitones either way (a "random" one is not scaled down, so it takes small volumes); the
// frequency of a "random" main oscillator is the rate of new random values, so low rates give
// dark noise and high rates a bright hiss. Envelope times are ramps from the previous point.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/design/noise_design.h"
#include "engine/design/noise_file.h"

namespace {

// The file keeps tenths: each value is held as the file holds it.
float Tenths(double value) {
    return NoiseFile_Storable(value);
}

NoiseOscillator Osc(NoiseWaveType type, double hz, double volume, double offset = 0.0,
                    int reverse = 0) {
    return NoiseOscillator{type, Tenths(hz), Tenths(volume), Tenths(offset), reverse};
}

const NoiseOscillator kNone{NOISE_WAVE_NONE, 0.0f, 0.0f, 0.0f, 0};

// A square or saw wave starts at full level: its envelope rises over a few milliseconds
// instead of jumping there, which would click. (Noise and sines start at zero by themselves.)
constexpr int32_t kAttackMs = 4;

struct UnitRecipe {
    EnvelopePoint points[3];
    int32_t pan;
    NoiseOscillator main, freq, volume;
};

// The effect stages of a preset, set on the design after its units.
using Effects = void (*)(NoiseDesign* design);

bool WriteDesign(const std::string& folder, const char* file_name, double seconds,
                 std::initializer_list<UnitRecipe> units, Effects effects = nullptr) {
    NoiseDesign design;
    if (!NoiseDesign_Allocate(&design, kNoiseEditorUnitCount, kNoiseEditorPointCount)) return false;
    design.sample_count = static_cast<int32_t>(seconds * 44100.0 + 0.5);
    int32_t u = 0;
    for (const UnitRecipe& recipe : units) {
        NoiseUnit& unit = design.units[u++];
        unit.enabled = 1;
        for (int p = 0; p < 3; ++p)
            unit.points[p] = recipe.points[p];
        unit.pan = recipe.pan;
        unit.main_osc = recipe.main;
        unit.freq_osc = recipe.freq;
        unit.volume_osc = recipe.volume;
    }
    if (effects != nullptr) effects(&design);
    const std::string path = folder + "/" + file_name;
    const bool saved = NoiseFile_Save(path.c_str(), &design);
    if (!saved) std::fprintf(stderr, "make_presets: %s: cannot be written\n", path.c_str());
    return saved;
}

bool WriteAll(const std::string& folder) {
    bool ok = true;
    // Hit: a noise crack over a sine thump whose pitch drops an octave, 0.22 s.
    ok &= WriteDesign(
        folder, "hit.qvnoise", 0.22,
        {{{{0, 100}, {60, 0}, {0, 0}}, 0, Osc(NOISE_WAVE_RANDOM, 8000, 100), kNone, kNone},
         {{{0, 100}, {40, 70}, {160, 0}},
          0,
          Osc(NOISE_WAVE_SINE, 150, 130),
          Osc(NOISE_WAVE_SAW, 4, 24),
          kNone}});
    // Laser: a square wave falling from about 3.2 kHz to 320 Hz in 0.35 s.
    ok &= WriteDesign(folder, "laser.qvnoise", 0.36,
                      {{{{kAttackMs, 80}, {250, 60}, {100, 0}},
                        0,
                        Osc(NOISE_WAVE_RECT, 1000, 100),
                        Osc(NOISE_WAVE_SAW, 2.8, 40),
                        kNone}});
    // Jump: a square wave rising from about 170 Hz to 700 Hz in 0.3 s.
    ok &= WriteDesign(folder, "jump.qvnoise", 0.31,
                      {{{{kAttackMs, 70}, {200, 50}, {100, 0}},
                        0,
                        Osc(NOISE_WAVE_RECT, 350, 100),
                        Osc(NOISE_WAVE_SAW, 3.3, 25, 0, 1),
                        kNone}});
    // Explosion: a bright crack, then 1.5 s of low rumbling noise that darkens as it fades.
    // Crack and rumble at their loudest stay below full scale together (0.3 + 0.6).
    ok &= WriteDesign(
        folder, "explosion.qvnoise", 1.6,
        {{{{0, 100}, {120, 0}, {0, 0}}, 0, Osc(NOISE_WAVE_RANDOM, 20000, 60), kNone, kNone},
         {{{0, 100}, {150, 80}, {1400, 0}},
          0,
          Osc(NOISE_WAVE_RANDOM, 1200, 120),
          Osc(NOISE_WAVE_SAW, 0.6, 20),
          kNone}});
    // Wind: soft low noise in slow gusts of loudness and tone, with a thin hiss, 3 s.
    ok &= WriteDesign(folder, "wind.qvnoise", 3.02,
                      {{{{600, 100}, {1800, 90}, {600, 0}},
                        -20,
                        Osc(NOISE_WAVE_RANDOM, 900, 110),
                        Osc(NOISE_WAVE_SINE, 0.4, 15),
                        Osc(NOISE_WAVE_SINE, 0.3, 70)},
                       {{{600, 100}, {1800, 90}, {600, 0}},
                        20,
                        Osc(NOISE_WAVE_RANDOM, 3000, 35),
                        kNone,
                        Osc(NOISE_WAVE_SINE, 0.5, 80, 50)}});
    // Engine: a low saw that throbs at 25 firings a second with a chugging noise, revving a
    // little, 1.5 s.
    ok &= WriteDesign(folder, "engine.qvnoise", 1.52,
                      {{{{100, 100}, {1200, 100}, {200, 0}},
                        0,
                        Osc(NOISE_WAVE_SAW, 55, 80),
                        Osc(NOISE_WAVE_SAW, 0.6, 5, 0, 1),
                        Osc(NOISE_WAVE_RECT, 25, 60)},
                       {{{100, 100}, {1200, 100}, {200, 0}},
                        0,
                        Osc(NOISE_WAVE_RANDOM, 400, 35),
                        kNone,
                        Osc(NOISE_WAVE_RECT, 25, 100)}});
    // Coin: a square blip, B5 (988 Hz) for 70 ms, then E6 (1319 Hz) fading out, 0.42 s.
    // The frequency oscillator is a slow square starting near the end of its low half: 5 %
    // bends the pitch 2.5 semitones down, then up, around 1141.2 Hz.
    ok &= WriteDesign(folder, "coin.qvnoise", 0.42,
                      {{{{kAttackMs, 70}, {80, 70}, {320, 0}},
                        0,
                        Osc(NOISE_WAVE_RECT, 1141.2, 100),
                        Osc(NOISE_WAVE_RECT, 1, 5, 93),
                        kNone}});
    // Click: a 4 ms tick of bright noise on a 10 ms 2 kHz ping, 0.03 s.
    ok &= WriteDesign(
        folder, "click.qvnoise", 0.03,
        {{{{0, 100}, {4, 0}, {0, 0}}, 0, Osc(NOISE_WAVE_RANDOM, 30000, 150), kNone, kNone},
         {{{0, 100}, {10, 0}, {0, 0}}, 0, Osc(NOISE_WAVE_SINE, 2000, 100), kNone, kNone}});
    // Rain: a hiss whose loudness wanders, and two streams of drops (sines that fade each
    // cycle of a falling saw, at pitches that wander), 2.5 s. The three together stay below
    // full scale in either channel (hiss up to 0.36, drops up to 0.4 and 0.28).
    ok &= WriteDesign(folder, "rain.qvnoise", 2.52,
                      {{{{300, 100}, {1900, 100}, {300, 0}},
                        0,
                        Osc(NOISE_WAVE_RANDOM, 12000, 45),
                        kNone,
                        Osc(NOISE_WAVE_RANDOM, 40, 60)},
                       {{{300, 100}, {1900, 100}, {300, 0}},
                        -40,
                        Osc(NOISE_WAVE_SINE, 1800, 40),
                        Osc(NOISE_WAVE_RANDOM, 11, 6),
                        Osc(NOISE_WAVE_SAW, 11, 100)},
                       {{{300, 100}, {1900, 100}, {300, 0}},
                        40,
                        Osc(NOISE_WAVE_SINE, 3100, 28),
                        Osc(NOISE_WAVE_RANDOM, 7.3, 6, 37),
                        Osc(NOISE_WAVE_SAW, 7.3, 100)}});
    // Alarm: beeps of a square wave alternating between about 1070 and 757 Hz, five beeps a
    // second, 1.6 s. The beeps are gated by the band-limited square (rect2) at 115 %: its
    // edges take a few milliseconds, so a beep neither starts nor stops with a click, and
    // between beeps the tone falls to about a twentieth.
    ok &= WriteDesign(folder, "alarm.qvnoise", 1.62,
                      {{{{kAttackMs, 100}, {1500, 100}, {100, 0}},
                        0,
                        Osc(NOISE_WAVE_RECT, 900, 70),
                        Osc(NOISE_WAVE_RECT, 2.5, 6),
                        Osc(NOISE_WAVE_RECT2, 5, 115)}});
    // The presets below use the effect stages (filter, drive, crush, pitch jumps, repeat and
    // flanger), so their files are of the newer version.
    //
    // Whoosh: white noise through a band-pass whose centre sweeps from 300 Hz to 6 kHz and
    // back down, swelling in and fading out, 1.1 s.
    ok &= WriteDesign(
        folder, "whoosh.qvnoise", 1.1,
        {{{{450, 100}, {0, 100}, {600, 0}}, 0, Osc(NOISE_WAVE_RANDOM, 44100, 110), kNone, kNone}},
        [](NoiseDesign* d) {
            d->units[0].filter = {NOISE_FILTER_BANDPASS, 300.0f, 6000.0f, 500, 55};
        });
    // Power-up: a square arpeggio, a fourth and then an octave above its 330 Hz start, played
    // four times by a 180 ms repeat, 0.72 s.
    ok &= WriteDesign(
        folder, "powerup.qvnoise", 0.72,
        {{{{kAttackMs, 70}, {150, 55}, {20, 0}}, 0, Osc(NOISE_WAVE_RECT, 330, 100), kNone, kNone}},
        [](NoiseDesign* d) {
            d->pitch_jump_count = 2;
            d->pitch_jumps[0] = {55, 50};
            d->pitch_jumps[1] = {110, 70};
            d->repeat_ms = 180;
        });
    // Retro hit: the noise crack and the falling thump of Hit, crushed to 6 bits and held at
    // 5 kHz, 0.22 s.
    ok &= WriteDesign(
        folder, "retrohit.qvnoise", 0.22,
        {{{{0, 100}, {60, 0}, {0, 0}}, 0, Osc(NOISE_WAVE_RANDOM, 8000, 100), kNone, kNone},
         {{{0, 100}, {40, 70}, {160, 0}},
          0,
          Osc(NOISE_WAVE_SINE, 150, 130),
          Osc(NOISE_WAVE_SAW, 4, 24),
          kNone}},
        [](NoiseDesign* d) {
            for (int32_t u = 0; u < 2; ++u)
                d->units[u].crush = {6, 5000};
        });
    // Thunder: white noise through a low-pass falling from 2.5 kHz to 120 Hz over 1.5 s, with
    // some drive for weight: a crack that rolls away, 2.3 s.
    ok &= WriteDesign(folder, "thunder.qvnoise", 2.3,
                      {{{{30, 100}, {400, 70}, {1800, 0}},
                        0,
                        Osc(NOISE_WAVE_RANDOM, 44100, 60),
                        kNone,
                        Osc(NOISE_WAVE_RANDOM, 6, 30)}},
                      [](NoiseDesign* d) {
                          d->units[0].filter = {NOISE_FILTER_LOWPASS, 2500.0f, 120.0f, 1500, 20};
                          d->units[0].drive_pct = 30;
                      });
    // Resonant zap: a saw at 440 Hz through a ringing low-pass whose cutoff falls from 8 kHz to
    // 300 Hz in a quarter of a second, 0.3 s.
    ok &= WriteDesign(
        folder, "zap.qvnoise", 0.3,
        {{{{kAttackMs, 100}, {200, 70}, {90, 0}}, 0, Osc(NOISE_WAVE_SAW, 440, 40), kNone, kNone}},
        [](NoiseDesign* d) {
            d->units[0].filter = {NOISE_FILTER_LOWPASS, 8000.0f, 300.0f, 250, 85};
        });
    // Flanged jet: a rushing hiss through a flanger whose delay grows from 1 to 9 ms, with
    // feedback, so its comb sweeps down like a passing jet, 2.5 s.
    ok &= WriteDesign(
        folder, "jet.qvnoise", 2.5,
        {{{{500, 100}, {1300, 90}, {600, 0}}, 0, Osc(NOISE_WAVE_RANDOM, 15000, 60), kNone, kNone}},
        [](NoiseDesign* d) {
            d->flanger = {1.0f, 9.0f, 60, 100};
        });
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_presets FOLDER\n");
        return 2;
    }
    return WriteAll(argv[1]) ? 0 : 1;
}
