// Voice build and tuning: each unit of a voice becomes a VoiceTone in the stream's format.
//
//   Voice_BuildTones      samples and frame counts (PCM copy + convert, one synthesised cycle
//                         for coordinate and overtone units, the noise builder for designs)
//   Voice_BuildEnvelopes  envelope ticks -> output frames
//   Voice_ComputeSteps    pitch step from key difference and tunings (or beat fit)
//   Voice_ReleaseTones
//
// Interface thread only, and never while a play of the voice may sound: the mixer reads the
// tones' samples and envelope tables by reference.
#include "engine/sources/voice_build.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "engine/design/noise_builder.h"

float g_library_beat_tempo = 0.0f;

namespace {

// Body frames of one synthesised cycle; every cycle repeats 110.25 times a second at step 1.0.
int32_t CycleFrames(int32_t samples_per_second) {
    switch (samples_per_second) {
    case 44100:
        return 400;
    case 22050:
        return 200;
    case 11025:
        return 100;
    default:
        return 0;
    }
}

int32_t ToneCount(const Voice* voice) {
    int64_t count = voice->unit_count;
    if (count > static_cast<int64_t>(voice->units.size())) count = voice->units.size();
    if (count > static_cast<int64_t>(voice->tones.size())) count = voice->tones.size();
    return count > 0 ? static_cast<int32_t>(count) : 0;
}

void EmptyToneSamples(VoiceTone* tone) {
    std::vector<uint8_t>().swap(tone->samples);
    tone->head_frames = 0;
    tone->body_frames = 0;
    tone->tail_frames = 0;
}

// Level of a coordinate unit at position p of its cycle, linear between points.
double CoordinateLevel(const VoiceUnit& unit, int32_t count, int64_t p) {
    // A unit without points is silent.
    if (count == 0) return 0.0;
    const VoicePoint* points = unit.wave_points.data();
    int32_t i = 0;
    while (i < count && points[i].x <= p)
        ++i;
    // Before the first point (its x above 0) the segment would run from the first point to
    // itself, 0 / 0; the first point's level is held there instead.
    if (i == 0) return points[0].y;
    int64_t x1 = points[i - 1].x, y1 = points[i - 1].y;
    int64_t x2, y2;
    if (i == count) {
        // After the last point the wave returns to the first level at the end of the cycle.
        x2 = unit.wave_resolution;
        y2 = points[0].y;
    } else {
        x2 = points[i].x;
        y2 = points[i].y;
    }
    if (p == x1 || x2 == x1) return static_cast<double>(y1);
    return y1 + static_cast<double>(y2 - y1) * static_cast<double>(p - x1) /
                    static_cast<double>(x2 - x1);
}

// One cycle of a coordinate or overtone unit into `samples` (already filled with silence).
void SynthesiseCycle(const VoiceUnit& unit, int32_t channels, int32_t bits_per_sample,
                     int32_t frames, uint8_t* samples) {
    int32_t gain[2] = {64, 64};
    if (channels == 2) {
        if (unit.pan > 64) gain[0] = 128 - unit.pan;
        if (unit.pan < 64) gain[1] = unit.pan;
    }
    int32_t count = unit.wave_point_count;
    if (count < 0 || count > static_cast<int32_t>(unit.wave_points.size()))
        count = static_cast<int32_t>(unit.wave_points.size());
    for (int32_t s = 0; s < frames; ++s) {
        double v;
        if (unit.kind == VOICE_KIND_COORDINATE) {
            // Position in the coordinate space; in 64 bits so a forged resolution cannot
            // overflow, and |p| < |resolution| keeps it in int32 range.
            int64_t p = static_cast<int64_t>(unit.wave_resolution) * s / frames;
            double level = CoordinateLevel(unit, count, p);
            v = unit.volume * level / 128 / 128;
        } else {
            v = HarmonicSum(unit.wave_points.data(), count, unit.volume, frames, s);
        }
        for (int32_t k = 0; k < channels; ++k) {
            double x = gain[k] * v / 64;
            if (x > 1.0) x = 1.0;
            if (x < -1.0) x = -1.0;
            size_t index = static_cast<size_t>(s) * channels + k;
            if (bits_per_sample == 8) {
                samples[index] = static_cast<uint8_t>(static_cast<int32_t>(x * 127.0) + 128);
            } else {
                int16_t value = static_cast<int16_t>(x * 32767.0);
                uint16_t bits = static_cast<uint16_t>(value);
                samples[index * 2] = static_cast<uint8_t>(bits & 0xFF);
                samples[index * 2 + 1] = static_cast<uint8_t>(bits >> 8);
            }
        }
    }
}

bool BuildWaveTone(const VoiceUnit& unit, VoiceTone* tone, int32_t channels,
                   int32_t samples_per_second, int32_t bits_per_sample) {
    int32_t frames = CycleFrames(samples_per_second);
    if (frames == 0) return false;
    uint8_t fill;
    if (bits_per_sample == 8)
        fill = 0x80;
    else if (bits_per_sample == 16)
        fill = 0;
    else
        return false;
    try {
        tone->samples.assign(static_cast<size_t>(frames) * channels * bits_per_sample / 8, fill);
    } catch (const std::exception&) {
        return false;
    }
    SynthesiseCycle(unit, channels, bits_per_sample, frames, tone->samples.data());
    tone->head_frames = 0;
    tone->body_frames = frames;
    tone->tail_frames = 0;
    return true;
}

bool BuildPcmTone(const VoiceUnit& unit, VoiceTone* tone, int32_t channels,
                  int32_t samples_per_second, int32_t bits_per_sample) {
    PcmBuffer temporary;
    if (!PcmBuffer_Copy(&temporary, &unit.pcm)) return false;
    if (!PcmBuffer_Convert(&temporary, channels, samples_per_second, bits_per_sample)) {
        PcmBuffer_Release(&temporary);
        return false;
    }
    // The mixer reads up to body frames from the start of the data: a buffer whose counts
    // promise more frames than it holds is refused rather than read past its end.
    int64_t needed =
        (static_cast<int64_t>(temporary.head_count) + temporary.body_count + temporary.tail_count) *
        channels * bits_per_sample / 8;
    if (temporary.head_count < 0 || temporary.body_count < 0 || temporary.tail_count < 0 ||
        static_cast<int64_t>(temporary.data.size()) < needed) {
        PcmBuffer_Release(&temporary);
        return false;
    }
    tone->samples = std::move(temporary.data);
    tone->head_frames = temporary.head_count;
    tone->body_frames = temporary.body_count;
    tone->tail_frames = temporary.tail_count;
    return true;
}

bool BuildNoiseTone(VoiceUnit* unit, VoiceTone* tone, int32_t channels, int32_t samples_per_second,
                    int32_t bits_per_sample) {
    if (!NoiseBuilder_Build(&tone->samples, &unit->noise_design, channels, samples_per_second,
                            bits_per_sample))
        return false;
    tone->head_frames = 0;
    tone->body_frames =
        NoiseBuilder_FrameCount(unit->noise_design.sample_count, samples_per_second);
    tone->tail_frames = 0;
    return true;
}

// Truncates a frame count computed in double toward zero, saturating at the int32 range
// (ticks and rates come from files; an out-of-range conversion would be undefined).
int32_t TruncateFrames(double frames) {
    if (frames != frames) return 0;
    if (frames >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (frames <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(frames);
}

} // namespace

bool Voice_BuildTones(Voice* voice, int32_t channels, int32_t samples_per_second,
                      int32_t bits_per_sample) {
    if (voice == nullptr) return false;
    int32_t count = ToneCount(voice);
    Voice_CheckToneLifetime(voice->tones.data(), count, "Voice_BuildTones");
    for (int32_t i = 0; i < count; ++i)
        EmptyToneSamples(&voice->tones[i]);
    // One or two interleaved channels; the wave synthesis has one gain per channel.
    bool ok = channels == 1 || channels == 2;
    for (int32_t i = 0; ok && i < count; ++i) {
        VoiceUnit* unit = &voice->units[i];
        VoiceTone* tone = &voice->tones[i];
        switch (unit->kind) {
        case VOICE_KIND_PCM:
            ok = BuildPcmTone(*unit, tone, channels, samples_per_second, bits_per_sample);
            break;
        case VOICE_KIND_COORDINATE:
        case VOICE_KIND_OVERTONE:
            ok = BuildWaveTone(*unit, tone, channels, samples_per_second, bits_per_sample);
            break;
        case VOICE_KIND_NOISE:
            ok = BuildNoiseTone(unit, tone, channels, samples_per_second, bits_per_sample);
            break;
        default:
            // An unknown kind leaves its tone empty (body 0, no samples); the mixer then has
            // nothing to read for it. Not a failure.
            break;
        }
    }
    if (!ok) {
        for (int32_t i = 0; i < count; ++i)
            EmptyToneSamples(&voice->tones[i]);
        return false;
    }
    return true;
}

void Voice_BuildEnvelopes(Voice* voice, int32_t samples_per_second) {
    if (voice == nullptr) return;
    int32_t count = ToneCount(voice);
    for (int32_t i = 0; i < count; ++i) {
        const VoiceUnit& unit = voice->units[i];
        VoiceTone* tone = &voice->tones[i];
        int64_t total = static_cast<int64_t>(unit.envelope_head_count) + unit.envelope_body_count +
                        unit.envelope_tail_count;
        if (total <= 0) continue;
        // The table is made by the voice file reader and freed by release tones; a unit whose
        // points or table are missing keeps an envelope-less tone (played at full level).
        if (static_cast<int64_t>(unit.envelope_points.size()) < total ||
            static_cast<int64_t>(tone->envelope_points.size()) < total)
            continue;
        int32_t kept = 0;
        for (int64_t j = 0; j < total; ++j) {
            const VoicePoint& point = unit.envelope_points[j];
            if (j > 0 && point.x == 0 && point.y == 0) continue;
            ToneEnvelopePoint& entry = tone->envelope_points[kept];
            // A rate of 0 ticks per second cannot be converted; every segment then takes
            // 0 frames (the envelope jumps straight to each level).
            if (unit.envelope_rate == 0)
                entry.frames = 0;
            else
                entry.frames = TruncateFrames(static_cast<double>(point.x) * samples_per_second /
                                              unit.envelope_rate);
            entry.volume = point.y;
            ++kept;
        }
        tone->attack_point_count = kept - 1;
        tone->sustain_point_count = 0;
        tone->release_point_count = 1;
    }
}

void Voice_ComputeSteps(Voice* voice, int32_t samples_per_second) {
    if (voice == nullptr) return;
    int32_t count = ToneCount(voice);
    for (int32_t i = 0; i < count; ++i) {
        const VoiceUnit& unit = voice->units[i];
        VoiceTone* tone = &voice->tones[i];
        float step;
        if ((unit.voice_flags & kVoiceFlagBeatFit) != 0) {
            double divisor = static_cast<double>(samples_per_second) * 60 * voice->tuning;
            double value = divisor == 0.0 ? 0.0
                                          : static_cast<double>(tone->body_frames) *
                                                g_library_beat_tempo / divisor;
            step = std::fabs(value) <= std::numeric_limits<float>::max() ? static_cast<float>(value)
                                                                         : 0.0f;
        } else {
            // Keys come from files: the difference is taken in 64 bits and held to a range
            // in which the pitch table is already at its ends, so its index arithmetic
            // cannot overflow and the ratio is the same as for the true difference.
            int64_t difference = static_cast<int64_t>(voice->key) - unit.basic_key;
            constexpr int64_t kLimit = 1 << 20;
            if (difference > kLimit) difference = kLimit;
            if (difference < -kLimit) difference = -kLimit;
            step = PitchTable_Ratio(static_cast<int32_t>(difference)) * unit.tuning * voice->tuning;
        }
        // Tunings are raw float bits from the file: a step that is not a finite, non-negative
        // number would send the mixer's read position outside the tone, so it becomes 0.
        if (!std::isfinite(step) || step < 0.0f) step = 0.0f;
        tone->step = step;
    }
}

void Voice_ReleaseTones(VoiceTone* tones, int32_t count) {
    if (tones == nullptr) return;
    Voice_CheckToneLifetime(tones, count, "Voice_ReleaseTones");
    for (int32_t i = 0; i < count; ++i) {
        VoiceTone* tone = &tones[i];
        std::vector<ToneEnvelopePoint>().swap(tone->envelope_points);
        EmptyToneSamples(tone);
        tone->attack_point_count = 0;
        tone->sustain_point_count = 0;
        tone->release_point_count = 0;
    }
}
