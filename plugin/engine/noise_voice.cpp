// The any-rate synthesis made resumable: the same state and the same floating-point operations
// in the same order as lib/src/any_rate_render.cpp, kept in fixed arrays so that a note can be
// started and rendered on an audio thread, a block at a time.
#include "plugin/engine/noise_voice.h"

#include <algorithm>
#include <cmath>

namespace {

// 2^(i/12) for i = 0..11, the nearest doubles.
constexpr double kSemitoneRatio[12] = {
    1.0,
    1.0594630943592953,
    1.122462048309373,
    1.189207115002721,
    1.2599210498948732,
    1.3348398541700344,
    1.4142135623730951,
    1.4983070768766815,
    1.5874010519681994,
    1.681792830507429,
    1.7817974362806785,
    1.8877486253633868,
};

constexpr int32_t kVoiceRateMin = 8000;
constexpr int32_t kVoiceRateMax = 192000;
constexpr int32_t kChunkFrames = 64;

const int16_t* RandomTable() {
    return WaveTables_Compiled(NOISE_WAVE_RANDOM, false);
}

void Settle(VoiceUnit* u) {
    while (u->stage_index < u->stage_count) {
        const VoiceStage& p = u->stages[u->stage_index];
        u->stage_delta = p.level - u->stage_start;
        if (p.samples != 0) return;
        u->stage_start = p.level;
        ++u->stage_index;
    }
}

bool Ended(const VoiceUnit& u) {
    return u.stage_index >= u.stage_count && u.stage_start == 0.0;
}

void SetUpOscillator(VoiceOscillator* s, const NoiseOscillator& osc, float frequency_hz,
                     int32_t rate) {
    *s = VoiceOscillator();
    s->random = osc.type == NOISE_WAVE_RANDOM;
    s->silent = osc.type == NOISE_WAVE_NONE;
    s->step = (44100.0 / rate) * (frequency_hz / 100.0);
    if (s->random) {
        s->phase = 0.0;
    } else {
        s->phase = kWaveTableLength * (osc.offset_pct / 100.0);
        if (s->phase >= kWaveTableLength) s->phase = s->phase - kWaveTableLength;
    }
    s->volume_factor = osc.volume_pct / 100.0;
    s->table = WaveTables_Compiled(s->random ? NOISE_WAVE_NONE : osc.type, osc.reverse != 0);
    s->walk_value = 0;
    int32_t index = static_cast<int32_t>((osc.offset_pct / 100.0) * 44100.0);
    if (index >= kRandomTableLength || index < 0) index = 0;
    s->walk_index = index;
    s->walk_delta = RandomTable()[index];
}

inline int32_t Value(const VoiceOscillator& s) {
    if (s.random)
        return s.walk_value + (static_cast<int32_t>(s.phase) * s.walk_delta) / kWaveTableLength;
    return s.table[static_cast<int32_t>(s.phase)];
}

inline void Advance(VoiceOscillator* s, double amount) {
    if (s->silent) return; // reads 0 at every phase
    s->phase = amount + s->phase;
    if (s->phase >= kWaveTableLength) {
        s->phase = s->phase - kWaveTableLength;
        if (s->phase >= kWaveTableLength) s->phase = 0.0;
        if (s->random) {
            const int16_t* random = RandomTable();
            s->walk_value = random[s->walk_index];
            ++s->walk_index;
            if (s->walk_index == kRandomTableLength) s->walk_index = 0;
            s->walk_delta = random[s->walk_index] - s->walk_value;
        }
    }
}

void SetUpUnit(VoiceUnit* u, const NoiseUnit& unit, int32_t rate, int32_t semitones) {
    u->gain[0] = 1.0;
    u->gain[1] = 1.0;
    if (unit.pan < 0) {
        u->gain[1] = (unit.pan + 100.0) / 100.0;
    } else if (unit.pan > 0) {
        u->gain[0] = (100.0 - unit.pan) / 100.0;
    }
    const int32_t count = std::clamp<int32_t>(
        unit.point_count, 0,
        std::min<int32_t>(kVoiceMaxPoints, static_cast<int32_t>(unit.points.size())));
    u->stage_count = count;
    for (int32_t i = 0; i < count; ++i) {
        u->stages[i].samples =
            static_cast<int32_t>(static_cast<int64_t>(rate) * unit.points[i].time_ms / 1000);
        u->stages[i].level = unit.points[i].volume_pct / 100.0;
    }
    u->stage_index = 0;
    u->stage_start = 0.0;
    u->stage_delta = 0.0;
    u->stage_counter = 0;
    Settle(u);
    u->finished = Ended(*u);
    SetUpOscillator(&u->main, unit.main_osc,
                    NoiseVoice_TransposeHz(unit.main_osc.frequency_hz, semitones), rate);
    SetUpOscillator(&u->freq, unit.freq_osc, unit.freq_osc.frequency_hz, rate);
    SetUpOscillator(&u->volume, unit.volume_osc, unit.volume_osc.frequency_hz, rate);
    u->tabulated = !u->freq.random && !u->freq.silent;
    if (u->tabulated) {
        for (int32_t position = 0; position < kWaveTableLength; ++position) {
            const int32_t e = u->freq.table[position] * kModulationDepth / 32767;
            const double scaled = e * u->freq.volume_factor;
            u->ratio_by_position[position] = PitchTable_Ratio(static_cast<int32_t>(scaled));
        }
    }
}

// Adds one unit's samples of `frames` frames to the sums and moves the unit on by as many.
void RenderUnit(VoiceUnit* u, int32_t frames, double* sum0, double* sum1) {
    const double main_volume = u->main.volume_factor;
    const double volume_volume = u->volume.volume_factor;
    const double freq_volume = u->freq.volume_factor;
    const double gain0 = u->gain[0], gain1 = u->gain[1];
    const double silent_amount = static_cast<double>(PitchTable_Ratio(0)) * u->main.step;
    for (int32_t f = 0; f < frames; ++f) {
        const double m = Value(u->main) * main_volume;
        const double v = Value(u->volume) * volume_volume;
        const double y = (v + 32767.0) * m / 65534.0;
        double envelope = u->stage_start;
        const bool ramp = u->stage_index < u->stage_count;
        if (ramp)
            envelope = u->stage_counter * u->stage_delta / u->stages[u->stage_index].samples +
                       u->stage_start;
        sum0[f] = sum0[f] + envelope * (y * gain0);
        sum1[f] = sum1[f] + envelope * (y * gain1);

        double amount;
        if (u->tabulated) {
            amount =
                static_cast<double>(u->ratio_by_position[static_cast<int32_t>(u->freq.phase)]) *
                u->main.step;
        } else if (u->freq.silent) {
            amount = silent_amount;
        } else {
            // A random frequency oscillator: its walk's value as it is, not rescaled.
            const double scaled = Value(u->freq) * freq_volume;
            amount =
                static_cast<double>(PitchTable_Ratio(static_cast<int32_t>(scaled))) * u->main.step;
        }
        Advance(&u->main, amount);
        Advance(&u->freq, u->freq.step);
        Advance(&u->volume, u->volume.step);
        if (ramp) {
            ++u->stage_counter;
            const VoiceStage& p = u->stages[u->stage_index];
            if (u->stage_counter == p.samples) {
                u->stage_counter = 0;
                u->stage_start = p.level;
                u->stage_delta = 0.0;
                ++u->stage_index;
                Settle(u);
                if (Ended(*u)) {
                    u->finished = true;
                    return; // adds only zeros from here on
                }
            }
        }
    }
}

inline float ToFloat(double sum) {
    double x = sum / 32768.0;
    x = x > 1.0 ? 1.0 : x;
    x = x < -1.0 ? -1.0 : x;
    return static_cast<float>(x);
}

} // namespace

float NoiseVoice_TransposeHz(float hz, int32_t semitones) {
    if (semitones == 0) return hz;
    const int32_t octave = semitones >= 0 ? semitones / 12 : -((11 - semitones) / 12);
    const int32_t step = semitones - 12 * octave; // 0..11
    const double scaled = std::ldexp(static_cast<double>(hz) * kSemitoneRatio[step], octave);
    const float result = static_cast<float>(scaled);
    return result > 44100.0f ? 44100.0f : result;
}

void NoiseVoice_TransposeDesign(NoiseDesign* design, int32_t semitones) {
    for (NoiseUnit& unit : design->units)
        unit.main_osc.frequency_hz = NoiseVoice_TransposeHz(unit.main_osc.frequency_hz, semitones);
}

bool NoiseVoice_Start(NoiseVoice* voice, const NoiseDesign& design, int32_t rate,
                      int32_t semitones) {
    voice->unit_count = 0;
    voice->frames_left = 0;
    voice->frames_total = 0;
    if (rate < kVoiceRateMin || rate > kVoiceRateMax) return false;
    for (const NoiseUnit& unit : design.units) {
        if (voice->unit_count == kVoiceMaxUnits) break;
        if (!unit.enabled) continue;
        // A unit whose main oscillator is silent adds only zeros.
        if (unit.main_osc.type == NOISE_WAVE_NONE || unit.main_osc.volume_pct == 0.0f) continue;
        VoiceUnit* u = &voice->units[voice->unit_count];
        SetUpUnit(u, unit, rate, semitones);
        if (!u->finished) ++voice->unit_count;
    }
    voice->frames_total =
        design.sample_count > 0 ? static_cast<int64_t>(design.sample_count) * rate / 44100 : 0;
    voice->frames_left = voice->frames_total;
    return true;
}

int32_t NoiseVoice_Render(NoiseVoice* voice, float* left, float* right, int32_t frames) {
    const int32_t total =
        static_cast<int32_t>(std::min<int64_t>(std::max<int32_t>(frames, 0), voice->frames_left));
    double sum0[kChunkFrames], sum1[kChunkFrames];
    for (int32_t start = 0; start < total; start += kChunkFrames) {
        const int32_t count = std::min(kChunkFrames, total - start);
        std::fill(sum0, sum0 + count, 0.0);
        std::fill(sum1, sum1 + count, 0.0);
        for (int32_t i = 0; i < voice->unit_count; ++i) {
            VoiceUnit* u = &voice->units[i];
            if (!u->finished) RenderUnit(u, count, sum0, sum1);
        }
        for (int32_t f = 0; f < count; ++f) {
            left[start + f] = ToFloat(sum0[f]);
            right[start + f] = ToFloat(sum1[f]);
        }
    }
    voice->frames_left -= total;
    return total;
}
