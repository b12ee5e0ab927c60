// One note of a design: the builder's unit set-up and unit synthesis (NoiseUnitState), run
// a chunk of frames at a time into fixed arrays, so that a note can be started and rendered on
// an audio thread, a block at a time, and equal a whole render frame for frame.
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
        NoiseUnitState* u = &voice->units[voice->unit_count];
        // At most three points: the set-up allocates nothing.
        NoiseUnitState_SetUp(u, unit, rate,
                             NoiseVoice_TransposeHz(unit.main_osc.frequency_hz, semitones),
                             kVoiceMaxPoints);
        // Pitch jumps ride on the transposed main oscillators; the filter stays where it is.
        NoiseUnitState_SetUpDesign(u, design, rate);
        if (!u->finished) ++voice->unit_count;
    }
    voice->frames_total = NoiseBuilder_RenderFrames(design.sample_count, rate);
    voice->frames_left = voice->frames_total;
    NoiseFlangerState_Start(&voice->flanger, design, rate, voice->frames_total);
    return true;
}

int32_t NoiseVoice_Render(NoiseVoice* voice, float* left, float* right, int32_t frames) {
    const int32_t total =
        static_cast<int32_t>(std::min<int64_t>(std::max<int32_t>(frames, 0), voice->frames_left));
    double sum0[kChunkFrames], sum1[kChunkFrames];
    double* const sums[2] = {sum0, sum1};
    int16_t main_values[kChunkFrames], volume_values[kChunkFrames];
    for (int32_t start = 0; start < total; start += kChunkFrames) {
        const int32_t count = std::min(kChunkFrames, total - start);
        // The units' samples are summed in unit order, the first stored, as a whole render
        // sums them; nothing sounding is silence.
        bool any = false;
        for (int32_t i = 0; i < voice->unit_count; ++i) {
            NoiseUnitState* u = &voice->units[i];
            if (u->finished) continue;
            NoiseUnitState_Render(u, count, 2, main_values, volume_values, sums, !any);
            any = true;
        }
        if (voice->flanger.on) {
            if (!any) {
                std::fill(sum0, sum0 + count, 0.0);
                std::fill(sum1, sum1 + count, 0.0);
            }
            NoiseFlangerState_Process(&voice->flanger, sums, 2, count);
            any = true;
        }
        for (int32_t f = 0; f < count; ++f) {
            left[start + f] = any ? NoiseBuilder_FloatSample(sum0[f]) : 0.0f;
            right[start + f] = any ? NoiseBuilder_FloatSample(sum1[f]) : 0.0f;
        }
    }
    voice->frames_left -= total;
    return total;
}
