// Randomize and Mutate: the generator, the ranges of each part of a random design, and the
// small changes of a mutation.
//
// Sections: the generator; drawing a design (length, envelope, oscillators, units); mutating.
#include "engine/design/design_random.h"

#include <algorithm>

namespace {

// ---- Helpers ----------------------------------------------------------------------------

int64_t Clamp64(int64_t value, int64_t lo, int64_t hi) {
    return value < lo ? lo : (value > hi ? hi : value);
}

// A whole number from lo to hi spread evenly over octaves: the octave first, then a place in
// it, so that low and high frequencies come up alike (integers only, no pow or log).
int32_t OctaveInt(DesignRandom* random, int32_t lo, int32_t hi) {
    if (lo < 1) lo = 1;
    if (hi <= lo) return lo;
    int32_t octaves = 0;
    for (int64_t top = lo; top < hi; top *= 2)
        ++octaves;
    const int32_t octave = DesignRandom_Int(random, 0, octaves - 1);
    const int64_t from = static_cast<int64_t>(lo) << octave;
    const int64_t to = from * 2 < hi ? from * 2 : hi;
    return DesignRandom_Int(random, static_cast<int32_t>(from), static_cast<int32_t>(to));
}

// Frequencies and percents are drawn in tenths, the precision that the design file keeps.
float Tenths(int32_t tenths) {
    return static_cast<float>(tenths / 10.0);
}

// A number in tenths (rounded), for the integer arithmetic of a mutation.
int64_t ToTenths(float value) {
    const double tenths = static_cast<double>(value) * 10.0;
    if (!(tenths > 0.0)) return 0; // also NaN
    if (tenths >= 4.0e9) return 4000000000LL;
    return static_cast<int64_t>(tenths + 0.5);
}

// Picks an index by weight.
int32_t Weighted(DesignRandom* random, const int32_t* weights, int32_t count) {
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += weights[i];
    int32_t pick = DesignRandom_Int(random, 0, total - 1);
    for (int32_t i = 0; i < count; ++i) {
        if (pick < weights[i]) return i;
        pick -= weights[i];
    }
    return count - 1;
}

// ---- Drawing a design -------------------------------------------------------------------

struct WaveRange {
    NoiseWaveType type;
    int32_t weight;
    int32_t lo_tenths; // main oscillator frequency range
    int32_t hi_tenths;
};

// Main oscillators: tones where each shape sounds clean (bright shapes lower, where their
// overtones stay below the output's limit), noise over its whole band; the random wave's
// frequency is the rate of new random values, so it runs high.
constexpr WaveRange kMainWaves[] = {
    {NOISE_WAVE_SINE, 3, 600, 25000}, {NOISE_WAVE_SAW, 2, 400, 15000},
    {NOISE_WAVE_RECT, 3, 500, 20000}, {NOISE_WAVE_RANDOM, 4, 3000, 441000},
    {NOISE_WAVE_SAW2, 1, 400, 12000}, {NOISE_WAVE_RECT2, 1, 500, 15000},
};

void DrawMain(DesignRandom* random, NoiseOscillator* osc, int32_t unit_count) {
    int32_t weights[6];
    for (int32_t i = 0; i < 6; ++i)
        weights[i] = kMainWaves[i].weight;
    const WaveRange& wave = kMainWaves[Weighted(random, weights, 6)];
    osc->type = wave.type;
    osc->frequency_hz = Tenths(OctaveInt(random, wave.lo_tenths, wave.hi_tenths));
    // A unit without volume modulation sounds at half its main volume: units together stay
    // about within full scale.
    const int32_t top = 1800 / unit_count > 500 ? 1800 / unit_count : 500;
    osc->volume_pct = Tenths(DesignRandom_Int(random, 400, top));
    osc->offset_pct = 0.0f;
    osc->reverse = DesignRandom_Int(random, 0, 3) == 0 ? 1 : 0;
}

// The frequency oscillator bends the pitch: none, vibrato, a sweep over the sound's length,
// a trill, or a random wobble.
void DrawFrequency(DesignRandom* random, NoiseOscillator* osc, int32_t sample_count) {
    static const int32_t weights[] = {4, 2, 3, 1, 1};
    static const NoiseWaveType types[] = {NOISE_WAVE_NONE, NOISE_WAVE_SINE, NOISE_WAVE_SAW,
                                          NOISE_WAVE_RECT, NOISE_WAVE_RANDOM};
    *osc = NoiseOscillator{NOISE_WAVE_NONE, 1.0f, 0.0f, 0.0f, 0};
    osc->type = types[Weighted(random, weights, 5)];
    switch (osc->type) {
    case NOISE_WAVE_SINE:
        osc->frequency_hz = Tenths(DesignRandom_Int(random, 20, 200));
        osc->volume_pct = Tenths(DesignRandom_Int(random, 20, 120));
        osc->offset_pct = Tenths(DesignRandom_Int(random, 0, 1000));
        break;
    case NOISE_WAVE_SAW: {
        // One falling (or, reversed, rising) sweep a little longer than the sound.
        const int32_t cycle_tenths = 441000 / (sample_count > 0 ? sample_count : 1);
        osc->frequency_hz = Tenths(DesignRandom_Int(random, cycle_tenths / 2 + 1, cycle_tenths));
        osc->volume_pct = Tenths(DesignRandom_Int(random, 50, 500));
        osc->reverse = DesignRandom_Int(random, 0, 2) == 0 ? 1 : 0;
        break;
    }
    case NOISE_WAVE_RECT:
        osc->frequency_hz = Tenths(DesignRandom_Int(random, 20, 150));
        osc->volume_pct = Tenths(DesignRandom_Int(random, 20, 100));
        osc->offset_pct = Tenths(DesignRandom_Int(random, 0, 1000));
        break;
    case NOISE_WAVE_RANDOM:
        // Random values are not scaled down to the modulation depth: small volumes.
        osc->frequency_hz = Tenths(DesignRandom_Int(random, 20, 300));
        osc->volume_pct = Tenths(DesignRandom_Int(random, 10, 80));
        osc->offset_pct = Tenths(DesignRandom_Int(random, 0, 1000));
        break;
    default:
        break;
    }
}

// The volume oscillator shapes the amplitude: none, or a tremolo.
void DrawVolume(DesignRandom* random, NoiseOscillator* osc) {
    static const int32_t weights[] = {5, 2, 1, 1, 1};
    static const NoiseWaveType types[] = {NOISE_WAVE_NONE, NOISE_WAVE_SINE, NOISE_WAVE_RECT,
                                          NOISE_WAVE_SAW, NOISE_WAVE_RANDOM};
    *osc = NoiseOscillator{NOISE_WAVE_NONE, 1.0f, 100.0f, 0.0f, 0};
    osc->type = types[Weighted(random, weights, 5)];
    if (osc->type == NOISE_WAVE_NONE) return;
    osc->frequency_hz = osc->type == NOISE_WAVE_RANDOM ? Tenths(DesignRandom_Int(random, 100, 600))
                                                       : Tenths(DesignRandom_Int(random, 20, 300));
    osc->volume_pct = Tenths(DesignRandom_Int(random, 300, 1000));
    osc->offset_pct = Tenths(DesignRandom_Int(random, 0, 1000));
    osc->reverse = DesignRandom_Int(random, 0, 1);
}

// Attack, a fall to a sustain level, then a release to silence, all within the length.
void DrawEnvelope(DesignRandom* random, NoiseUnit* unit, int32_t length_ms) {
    EnvelopePoint* points = unit->points.data();
    const int32_t attack = DesignRandom_Int(random, 0, 1) == 0
                               ? 0
                               : DesignRandom_Int(random, 1, length_ms / 5 > 1 ? length_ms / 5 : 1);
    points[0] = {attack, DesignRandom_Int(random, 60, 100)};
    const int32_t decay = DesignRandom_Int(random, 0, (length_ms - attack) / 2);
    points[1] = {decay, DesignRandom_Int(random, 0, points[0].volume_pct)};
    const int32_t rest = length_ms - attack - decay;
    points[2] = {DesignRandom_Int(random, rest / 3 > 1 ? rest / 3 : 1, rest), 0};
    unit->point_count = 3;
}

// ---- Effects: rare in a random design ---------------------------------------------------

int64_t EnvelopeMs(const NoiseUnit& unit);

// Whether a chance of 1 in `in` comes up.
bool OneIn(DesignRandom* random, int32_t in) {
    return DesignRandom_Int(random, 1, in) == 1;
}

void DrawUnitEffects(DesignRandom* random, NoiseUnit* unit, int32_t length_ms) {
    if (OneIn(random, 6)) {
        NoiseFilter& f = unit->filter;
        f.mode = DesignRandom_Int(random, NOISE_FILTER_LOWPASS, NOISE_FILTER_BANDPASS);
        f.cutoff_hz = static_cast<float>(OctaveInt(random, 150, 9600));
        f.cutoff_end_hz =
            OneIn(random, 2) ? f.cutoff_hz : static_cast<float>(OctaveInt(random, 150, 9600));
        f.sweep_ms = f.cutoff_end_hz != f.cutoff_hz ? DesignRandom_Int(random, 20, length_ms) : 0;
        f.resonance_pct = DesignRandom_Int(random, 0, 80);
    }
    if (OneIn(random, 10)) unit->drive_pct = DesignRandom_Int(random, 10, 70);
    if (OneIn(random, 12)) {
        if (OneIn(random, 2))
            unit->crush.bits = DesignRandom_Int(random, 3, 10);
        else
            unit->crush.rate_hz = OctaveInt(random, 1500, 12000);
    }
}

void DrawDesignEffects(DesignRandom* random, NoiseDesign* design, int32_t length_ms) {
    static const int32_t kJumpTenths[] = {50, 70, 120, -50, -70, -120, 40, 30};
    if (OneIn(random, 10)) {
        design->pitch_jump_count = DesignRandom_Int(random, 1, 2);
        for (int32_t i = 0; i < design->pitch_jump_count; ++i) {
            design->pitch_jumps[i].time_ms = DesignRandom_Int(random, 10, length_ms / 2 + 10);
            design->pitch_jumps[i].semitones_tenths = kJumpTenths[DesignRandom_Int(random, 0, 7)];
        }
    }
    const bool repeat = OneIn(random, 15);
    if (OneIn(random, 12)) {
        NoiseFlanger& f = design->flanger;
        f.delay_ms = Tenths(DesignRandom_Int(random, 10, 80));
        f.delay_end_ms = Tenths(DesignRandom_Int(random, 10, 150));
        f.feedback_pct = DesignRandom_Int(random, -40, 40);
        f.mix_pct = DesignRandom_Int(random, 30, 80);
    }
    // A filter or the flanger rings on after the envelopes: the sound gets room for the tail,
    // so that it still ends in silence (without the room, they are left out).
    bool rings = design->flanger.delay_ms > 0.0f;
    int64_t envelope_ms = 0;
    for (const NoiseUnit& unit : design->units) {
        if (!unit.enabled) continue;
        rings = rings || unit.filter.mode != NOISE_FILTER_OFF;
        envelope_ms = std::max(envelope_ms, EnvelopeMs(unit));
    }
    const int32_t tail_ms = rings ? 200 : 0;
    if (repeat) {
        // Every period holds the envelopes, the tail and a gap of silence; two to four periods.
        const int64_t period = envelope_ms + tail_ms + DesignRandom_Int(random, 20, 60);
        int64_t periods = DesignRandom_Int(random, 2, 4);
        while (periods > 2 && periods * period > kRandomMaxLengthMs)
            --periods;
        if (periods * period <= kRandomMaxLengthMs) {
            design->repeat_ms = static_cast<int32_t>(period);
            design->sample_count = static_cast<int32_t>(periods * period * 441 / 10);
            return;
        }
    }
    if (tail_ms == 0) return;
    if (length_ms + tail_ms <= kRandomMaxLengthMs) {
        design->sample_count = (length_ms + tail_ms) * 441 / 10;
        return;
    }
    design->flanger = NoiseFlanger{};
    for (NoiseUnit& unit : design->units)
        unit.filter = NoiseFilter{};
}

// ---- Mutating ---------------------------------------------------------------------------

// value × (100 + a change of up to ±percent) / 100, in whole numbers.
int64_t Nudge(DesignRandom* random, int64_t value, int32_t percent) {
    return value * (100 + DesignRandom_Int(random, -percent, percent)) / 100;
}

void MutateOscillator(DesignRandom* random, NoiseOscillator* osc) {
    if (osc->type == NOISE_WAVE_NONE) return;
    const int64_t frequency = Clamp64(Nudge(random, ToTenths(osc->frequency_hz), 8), 1, 441000);
    osc->frequency_hz = Tenths(static_cast<int32_t>(frequency));
    const int64_t volume = Clamp64(Nudge(random, ToTenths(osc->volume_pct), 10), 0, 2000);
    osc->volume_pct = Tenths(static_cast<int32_t>(volume));
    const int64_t offset =
        Clamp64(ToTenths(osc->offset_pct) + DesignRandom_Int(random, -50, 50), 0, 1000);
    osc->offset_pct = Tenths(static_cast<int32_t>(offset));
}

int64_t EnvelopeMs(const NoiseUnit& unit) {
    int64_t total = 0;
    for (int32_t p = 0; p < unit.point_count && p < static_cast<int32_t>(unit.points.size()); ++p)
        total += unit.points[p].time_ms > 0 ? unit.points[p].time_ms : 0;
    return total;
}

// Whether an envelope of these milliseconds reaches its last level within sample_count
// samples at 44100 Hz.
bool FitsLength(int64_t envelope_ms, int64_t sample_count) {
    return envelope_ms * 441 / 10 <= sample_count;
}

// A frequency in tenths nudged by up to ±8 %, within lo..hi Hz.
float NudgeHz(DesignRandom* random, float hz, int32_t lo, int32_t hi) {
    return Tenths(static_cast<int32_t>(Clamp64(Nudge(random, ToTenths(hz), 8), lo * 10, hi * 10)));
}

// Moves only the stages that are on.
void MutateUnitEffects(DesignRandom* random, NoiseUnit* unit) {
    NoiseFilter& f = unit->filter;
    if (f.mode != NOISE_FILTER_OFF) {
        f.cutoff_hz = NudgeHz(random, f.cutoff_hz, 20, 20000);
        f.cutoff_end_hz = NudgeHz(random, f.cutoff_end_hz, 20, 20000);
        f.sweep_ms = static_cast<int32_t>(Clamp64(Nudge(random, f.sweep_ms, 10), 0, 10000));
        f.resonance_pct = static_cast<int32_t>(
            Clamp64(f.resonance_pct + DesignRandom_Int(random, -5, 5), 0, 100));
    }
    if (unit->drive_pct > 0)
        unit->drive_pct = static_cast<int32_t>(
            Clamp64(unit->drive_pct + DesignRandom_Int(random, -5, 5), 1, 100));
    if (unit->crush.rate_hz > 0)
        unit->crush.rate_hz =
            static_cast<int32_t>(Clamp64(Nudge(random, unit->crush.rate_hz, 8), 100, 44100));
}

void MutateDesignEffects(DesignRandom* random, NoiseDesign* design) {
    for (int32_t i = 0; i < design->pitch_jump_count && i < kNoiseMaxPitchJumps; ++i) {
        NoisePitchJump& jump = design->pitch_jumps[i];
        jump.time_ms = static_cast<int32_t>(Clamp64(Nudge(random, jump.time_ms, 10), 0, 10000));
        jump.semitones_tenths = static_cast<int32_t>(
            Clamp64(jump.semitones_tenths + DesignRandom_Int(random, -5, 5), -480, 480));
    }
    if (design->repeat_ms > 0)
        design->repeat_ms =
            static_cast<int32_t>(Clamp64(Nudge(random, design->repeat_ms, 10), 10, 10000));
    NoiseFlanger& f = design->flanger;
    if (f.delay_ms > 0.0f) {
        f.delay_ms =
            Tenths(static_cast<int32_t>(Clamp64(Nudge(random, ToTenths(f.delay_ms), 10), 1, 200)));
        f.delay_end_ms = Tenths(
            static_cast<int32_t>(Clamp64(Nudge(random, ToTenths(f.delay_end_ms), 10), 1, 200)));
        f.feedback_pct = static_cast<int32_t>(
            Clamp64(f.feedback_pct + DesignRandom_Int(random, -5, 5), -95, 95));
        f.mix_pct =
            static_cast<int32_t>(Clamp64(f.mix_pct + DesignRandom_Int(random, -5, 5), 0, 100));
    }
}

void MutateUnit(DesignRandom* random, NoiseUnit* unit, int64_t old_count, int64_t new_count) {
    const int32_t count = unit->point_count < static_cast<int32_t>(unit->points.size())
                              ? unit->point_count
                              : static_cast<int32_t>(unit->points.size());
    const bool ended_within = FitsLength(EnvelopeMs(*unit), old_count);
    for (int32_t p = 0; p < count; ++p) {
        EnvelopePoint& point = unit->points[p];
        // The envelope follows the new length, then moves a little on its own.
        const int64_t scaled = old_count > 0
                                   ? static_cast<int64_t>(point.time_ms) * new_count / old_count
                                   : point.time_ms;
        point.time_ms = static_cast<int32_t>(Clamp64(Nudge(random, scaled, 10), 0, 10000));
        if (point.volume_pct > 0)
            point.volume_pct = static_cast<int32_t>(
                Clamp64(point.volume_pct + DesignRandom_Int(random, -10, 10), 1, 100));
    }
    // Still silent before the end: the times shrink together until they fit.
    const int64_t total = EnvelopeMs(*unit);
    if (ended_within && !FitsLength(total, new_count)) {
        const int64_t fit_ms = new_count * 10 / 441;
        for (int32_t p = 0; p < count; ++p)
            unit->points[p].time_ms = static_cast<int32_t>(
                static_cast<int64_t>(unit->points[p].time_ms) * fit_ms / total);
    }
    unit->pan =
        static_cast<int32_t>(Clamp64(unit->pan + DesignRandom_Int(random, -10, 10), -100, 100));
    MutateOscillator(random, &unit->main_osc);
    MutateOscillator(random, &unit->freq_osc);
    MutateOscillator(random, &unit->volume_osc);
    MutateUnitEffects(random, unit);
}

} // namespace

// ---- The generator ----------------------------------------------------------------------

void DesignRandom_Seed(DesignRandom* random, uint64_t seed) {
    random->state = seed;
}

uint64_t DesignRandom_Next(DesignRandom* random) {
    uint64_t z = (random->state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int32_t DesignRandom_Int(DesignRandom* random, int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int32_t>(lo + static_cast<int64_t>(DesignRandom_Next(random) % span));
}

// ---- Randomize and Mutate ---------------------------------------------------------------

bool DesignRandom_Randomize(DesignRandom* random, NoiseDesign* design) {
    if (!NoiseDesign_Allocate(design, kNoiseEditorUnitCount, kNoiseEditorPointCount)) return false;
    const int32_t length_ms = OctaveInt(random, kRandomMinLengthMs, kRandomMaxLengthMs);
    design->sample_count = length_ms * 441 / 10;
    // Fewer units come up more often: one to four.
    static const int32_t unit_weights[] = {4, 3, 2, 1};
    const int32_t unit_count = Weighted(random, unit_weights, kRandomMaxUnits) + 1;
    for (int32_t u = 0; u < unit_count; ++u) {
        NoiseUnit& unit = design->units[u];
        unit.enabled = 1;
        DrawEnvelope(random, &unit, length_ms);
        unit.pan = DesignRandom_Int(random, 0, 1) == 0 ? 0 : DesignRandom_Int(random, -60, 60);
        DrawMain(random, &unit.main_osc, unit_count);
        DrawFrequency(random, &unit.freq_osc, design->sample_count);
        DrawVolume(random, &unit.volume_osc);
    }
    // Effects are drawn after everything else, so a seed's units are what they were before
    // effects existed; most designs keep most stages off.
    for (int32_t u = 0; u < unit_count; ++u)
        DrawUnitEffects(random, &design->units[u], length_ms);
    DrawDesignEffects(random, design, length_ms);
    NoiseDesign_Clamp(design);
    return true;
}

void DesignRandom_Mutate(DesignRandom* random, NoiseDesign* design) {
    const int64_t old_count = design->sample_count > 0 ? design->sample_count : 0;
    const int64_t new_count = Clamp64(Nudge(random, old_count, 10), 0, kNoiseMaxSampleCount);
    design->sample_count = static_cast<int32_t>(new_count);
    for (NoiseUnit& unit : design->units) {
        if (unit.enabled != 0) MutateUnit(random, &unit, old_count, new_count);
    }
    MutateDesignEffects(random, design);
    NoiseDesign_Clamp(design);
}
