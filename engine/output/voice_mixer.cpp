// Voice mixer and play control.
//
//   VoicePlayer_Start / _Stop / _SetSpeed   play control, interface thread, under the lock
//   VoiceMixer_Mix                          adds every playing tone into a buffer
//   per-frame steps                         envelope, mix, alternating offset, advance
//   tone-lifetime guard                     sanitizer and debug builds: tones still read
//
// Arithmetic: sums in float32, read positions in double, envelopes in integers; every stage
// clips (frame sum to +-limit, output to 1..255 or +-32766).
#include "engine/output/voice_mixer.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/output/stream_state.h"

uint8_t g_mixer_frame_counter_8 = 0;
uint8_t g_mixer_frame_counter_16 = 0;

namespace {

// Last issued play id: 1 at program start, never reset, so the first id is 2.
std::atomic<int32_t> g_last_play_id{1};

constexpr int32_t kDefaultPan = 64;
constexpr int32_t kDefaultVolume = 104;

int32_t ReleaseFrames(int32_t release_ms, int32_t samples_per_second) {
    const int64_t frames = static_cast<int64_t>(release_ms) * samples_per_second / 1000;
    // A negative time ends the play at its first frame just like 0 does; clamping keeps the
    // fade factor of a looping tone from turning that frame into a loud spike.
    if (frames < 0) return 0;
    if (frames > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(frames);
}

// A tone can be played only when its data covers its body in the stream's format and its
// envelope counts fit its point array; anything else would read past the tone's arrays.
bool ToneFits(const VoiceTone& tone, int32_t channels, int32_t bits_per_sample) {
    if (tone.body_frames <= 0) return false;
    const int64_t body_bytes =
        static_cast<int64_t>(tone.body_frames) * channels * (bits_per_sample / 8);
    if (static_cast<int64_t>(tone.samples.size()) < body_bytes) return false;
    if (tone.attack_point_count < 0 || tone.sustain_point_count < 0 || tone.release_point_count < 0)
        return false;
    const int64_t points = static_cast<int64_t>(tone.attack_point_count) +
                           tone.sustain_point_count + tone.release_point_count;
    return points <= static_cast<int64_t>(tone.envelope_points.size());
}

VoicePlayer* FindPlay(int32_t play_id) {
    for (int32_t s = 0; s < g_stream.slot_count; ++s) {
        VoicePlayer& player = g_stream.players[s];
        if (player.in_use && player.play_id == play_id) return &player;
    }
    return nullptr;
}

// Envelope level at `counter` frames into segment `index` (towards `to` over `frames` > 0
// frames, from `from`): (to - from) * counter / frames + from in integers, the division
// truncating toward zero. The counter moves on by one frame at a time within a segment, so the
// quotient and remainder of the last frame are carried on instead of dividing again; any other
// change computes them afresh. 64-bit in the middle, so that long segments cannot overflow.
inline int32_t Interpolate(ToneState& tone, int32_t index, int32_t from, int32_t to,
                           int32_t counter, int32_t frames) {
    if (tone.step_index == index && tone.step_start == from && counter - 1 == tone.step_counter) {
        // delta * (counter - 1) = q * frames + r with r of delta's sign and |r| < frames; one
        // more delta keeps that form after at most one carry.
        int64_t quotient = tone.step_quotient + tone.step_delta_quotient;
        int64_t remainder = tone.step_remainder + tone.step_delta_remainder;
        if (remainder >= frames) {
            quotient += 1;
            remainder -= frames;
        } else if (remainder <= -frames) {
            quotient -= 1;
            remainder += frames;
        }
        tone.step_quotient = quotient;
        tone.step_remainder = remainder;
    } else {
        const int64_t delta = static_cast<int64_t>(to) - from;
        const int64_t product = delta * counter;
        tone.step_index = index;
        tone.step_start = from;
        tone.step_quotient = product / frames;
        tone.step_remainder = product % frames;
        tone.step_delta_quotient = delta / frames;
        tone.step_delta_remainder = delta % frames;
    }
    tone.step_counter = counter;
    return static_cast<int32_t>(tone.step_quotient + from);
}

// Envelope step of one playing tone with at least one envelope point.
inline void EnvelopeStep(ToneState& tone, bool key_held) {
    const ToneEnvelopePoint* points = tone.envelope_points;
    int32_t n = tone.envelope_index;
    int32_t k = tone.envelope_counter;
    int32_t start = tone.envelope_start;
    if (key_held) {
        while (n < tone.attack_point_count && k >= points[n].frames) {
            k = 0;
            start = points[n].volume;
            ++n;
        }
        if (n < tone.attack_point_count + tone.sustain_point_count) {
            // Only a sustain point can have 0 (or fewer) frames here: it is reached at once.
            tone.envelope_volume =
                points[n].frames > 0
                    ? Interpolate(tone, n, start, points[n].volume, k, points[n].frames)
                    : points[n].volume;
        } else {
            tone.envelope_volume = start; // the last attack level is held
        }
    } else if (n < tone.attack_point_count + tone.sustain_point_count + tone.release_point_count) {
        if (k < points[n].frames) {
            tone.envelope_volume =
                Interpolate(tone, n, start, points[n].volume, k, points[n].frames);
        } else {
            k = 0;
            start = points[n].volume;
            tone.envelope_volume = start;
            ++n;
            tone.playing = false;
        }
    }
    // (Released without a release point: the level stays; it is not applied to the sound.)
    tone.envelope_index = n;
    tone.envelope_start = start;
    tone.envelope_counter = k < INT32_MAX ? k + 1 : k;
}

// Advance step of one playing tone. kKeyHeld: the caller knows the key is held (nothing
// counts towards the release then).
template <bool kKeyHeld = false>
inline void AdvanceStep(const VoicePlayer& player, ToneState& tone) {
    const bool key_held = kKeyHeld || player.key_held;
    tone.position += static_cast<double>(player.speed * tone.step);
    // A negative or NaN step or speed would move the read position out of the tone's data.
    if (!(tone.position >= 0.0)) tone.position = 0.0;
    const double body = static_cast<double>(tone.body_frames);
    if (!player.loop) {
        if (tone.position >= body) tone.playing = false;
        if (!key_held) ++tone.release_counter;
    } else {
        if (tone.position >= body) {
            tone.position -= body;
            if (tone.position >= body) tone.position = 0.0;
        }
        if (tone.tail_frames == 0 && tone.release_point_count == 0 && !key_held)
            ++tone.release_counter;
    }
    if (tone.release_counter >= player.release_frames) tone.playing = false;
}

// Sum -> int32 by truncation toward zero, saturating (the sum of many loud plays at a huge
// volume must clip, not overflow).
inline int32_t TruncateSum(float sum) {
    if (sum >= 2147483648.0f) return INT32_MAX;
    if (sum > -2147483648.0f) return static_cast<int32_t>(sum);
    return sum < 0.0f ? INT32_MIN : 0;
}

// Source sample of channel `channel` at the tone's read position, scaled to 16 bits.
template <bool kSixteenBits, int32_t kChannels>
inline int32_t RawSample(const ToneState& tone, int32_t channel) {
    const int64_t index = static_cast<int64_t>(tone.position) * kChannels + channel;
    if (kSixteenBits) {
        const uint8_t* p = tone.samples + index * 2;
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
    return (static_cast<int32_t>(tone.samples[index]) - 128) * 256;
}

// Volume, pan and envelope or release fade of the tone's current frame, added to the
// per-channel sums. Per channel the value is computed exactly as
//   v = volume * raw / 128; stereo pan: v = (128 - pan) * v / 64 (left, pan > 64) or
//   pan * v / 64 (right, pan < 64); then envelope * v / 128 when the tone has release points,
//   else v * (release frames - release counter) / fade frames in the last fade frames of a
//   looping play's release.
template <bool kSixteenBits, int32_t kChannels>
inline void AddToneSample(const VoicePlayer& player, const ToneState& tone, int32_t fade_frames,
                          float& sum0, float& sum1) {
    const float volume = static_cast<float>(player.volume);
    float v0 = volume * static_cast<float>(RawSample<kSixteenBits, kChannels>(tone, 0)) / 128.0f;
    float v1 = 0.0f;
    if constexpr (kChannels == 2) {
        v1 = volume * static_cast<float>(RawSample<kSixteenBits, kChannels>(tone, 1)) / 128.0f;
        if (player.pan > 64)
            v0 = static_cast<float>(128 - player.pan) * v0 / 64.0f;
        else if (player.pan < 64)
            v1 = static_cast<float>(player.pan) * v1 / 64.0f;
    }
    if (tone.release_point_count != 0) {
        const float envelope = static_cast<float>(tone.envelope_volume);
        v0 = envelope * v0 / 128.0f;
        if constexpr (kChannels == 2) v1 = envelope * v1 / 128.0f;
    } else if (player.loop && tone.release_counter > player.release_frames - fade_frames) {
        // Linear fade to zero over the last fade_frames of the release time.
        const float left = static_cast<float>(player.release_frames - tone.release_counter);
        const float length = static_cast<float>(fade_frames);
        v0 = v0 * left / length;
        if constexpr (kChannels == 2) v1 = v1 * left / length;
    }
    sum0 += v0;
    if constexpr (kChannels == 2) sum1 += v1;
}

// Frames mixed per pass; the float sums of a pass live on the stack.
constexpr int32_t kChunkFrames = 256;

// Envelope step, sample and advance step of one tone for up to `frames` frames, adding into
// the per-frame sums. The tone's state is worked on in a local copy (kept in registers).
// kKeyHeld: the key is held, so nothing counts towards the release (the release counter, and
// with it the fade, stay as they are). kEnvelope: the tone has envelope points.
template <bool kSixteenBits, int32_t kChannels, bool kKeyHeld, bool kEnvelope>
void MixToneFrames(const VoicePlayer& player, ToneState& tone, float* sums, int32_t frames,
                   int32_t fade_frames) {
    for (int32_t f = 0; f < frames; ++f) {
        if constexpr (kEnvelope) {
            EnvelopeStep(tone, kKeyHeld || player.key_held);
            if (!tone.playing) break;
        }
        float* frame_sums = sums + f * kChannels;
        float sum1 = kChannels == 2 ? frame_sums[kChannels - 1] : 0.0f;
        AddToneSample<kSixteenBits, kChannels>(player, tone, fade_frames, frame_sums[0], sum1);
        if constexpr (kChannels == 2) frame_sums[1] = sum1;
        AdvanceStep<kKeyHeld>(player, tone);
        if (!tone.playing) break;
    }
}

// GCC only: clang does not clone function templates. Sanitizer builds go without: the clones'
// resolvers run before the sanitizer runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) &&                             \
    !defined(MURMEL_SANITIZER_BUILD)
#define MURMEL_MIXER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MURMEL_MIXER_CLONES
#endif

// A 32-bit word anywhere in a tone's bytes (a stereo 16-bit frame).
using UnalignedWord = uint32_t __attribute__((aligned(1), may_alias));

// Adds the samples of the source frames `frame_index` to the sums: per frame and channel
// exactly AddToneSample's float arithmetic, whose every factor stays the same while the key
// is held and the tone has no envelope (the release counter does not move then). The pan
// (kPan: 0 centre, 1 left turned down, 2 right turned down) and the fade are template
// arguments, so the loop has no branch and the compiler vectorises it.
template <bool kSixteenBits, int32_t kChannels, int32_t kPan, bool kFade>
MURMEL_MIXER_CLONES void
AddHeldSamplesAs(const uint8_t* __restrict samples, const int32_t* __restrict frame_index,
                 int32_t frames, float volume, float pan_left, float pan_right, float fade_left,
                 float fade_length, float* __restrict sums) {
    int32_t first = 0;
    if constexpr (kSixteenBits && kChannels == 2 && std::endian::native == std::endian::little) {
        // Four frames at a time: eight lanes, left and right in turn as the sums lie. Each
        // lane does the scalar loop's float operations in its order; a lane that the pan
        // leaves alone is multiplied by 64 and divided by 64, which gives it back exactly.
        using Floats = float __attribute__((vector_size(32)));
        using Ints = int32_t __attribute__((vector_size(32)));
        const Floats pan_factor =
            kPan == 1 ? Floats{pan_left, 64.0f, pan_left, 64.0f, pan_left, 64.0f, pan_left, 64.0f}
            : kPan == 2
                ? Floats{64.0f, pan_right, 64.0f, pan_right, 64.0f, pan_right, 64.0f, pan_right}
                : Floats{};
        const UnalignedWord* words = reinterpret_cast<const UnalignedWord*>(samples);
        for (; first + 4 <= frames; first += 4) {
            const uint32_t w0 = words[frame_index[first]], w1 = words[frame_index[first + 1]];
            const uint32_t w2 = words[frame_index[first + 2]], w3 = words[frame_index[first + 3]];
            const Ints raw = {static_cast<int16_t>(w0 & 0xFFFF), static_cast<int16_t>(w0 >> 16),
                              static_cast<int16_t>(w1 & 0xFFFF), static_cast<int16_t>(w1 >> 16),
                              static_cast<int16_t>(w2 & 0xFFFF), static_cast<int16_t>(w2 >> 16),
                              static_cast<int16_t>(w3 & 0xFFFF), static_cast<int16_t>(w3 >> 16)};
            Floats v = volume * __builtin_convertvector(raw, Floats) / 128.0f;
            if constexpr (kPan != 0) v = pan_factor * v / 64.0f;
            if constexpr (kFade) v = v * fade_left / fade_length;
            Floats sum;
            std::memcpy(&sum, sums + first * 2, sizeof sum);
            sum += v;
            std::memcpy(sums + first * 2, &sum, sizeof sum);
        }
    }
    for (int32_t f = first; f < frames; ++f) {
        const int64_t index = static_cast<int64_t>(frame_index[f]) * kChannels;
        int32_t raw0, raw1 = 0;
        if constexpr (kSixteenBits && kChannels == 2 &&
                      std::endian::native == std::endian::little) {
            // Both samples of the frame in one 32-bit load (little-endian: left is low); the
            // loads of a chunk's frames become gathers.
            const uint32_t pair = reinterpret_cast<const UnalignedWord*>(samples)[frame_index[f]];
            raw0 = static_cast<int16_t>(static_cast<uint16_t>(pair & 0xFFFF));
            raw1 = static_cast<int16_t>(static_cast<uint16_t>(pair >> 16));
        } else if constexpr (kSixteenBits) {
            const uint8_t* p = samples + index * 2;
            raw0 = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            if constexpr (kChannels == 2)
                raw1 = static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8)));
        } else {
            raw0 = (static_cast<int32_t>(samples[index]) - 128) * 256;
            if constexpr (kChannels == 2)
                raw1 = (static_cast<int32_t>(samples[index + 1]) - 128) * 256;
        }
        float v0 = volume * static_cast<float>(raw0) / 128.0f;
        float v1 = 0.0f;
        if constexpr (kChannels == 2) {
            v1 = volume * static_cast<float>(raw1) / 128.0f;
            if constexpr (kPan == 1) v0 = pan_left * v0 / 64.0f;
            if constexpr (kPan == 2) v1 = pan_right * v1 / 64.0f;
        }
        if constexpr (kFade) {
            v0 = v0 * fade_left / fade_length;
            if constexpr (kChannels == 2) v1 = v1 * fade_left / fade_length;
        }
        sums[f * kChannels] += v0;
        if constexpr (kChannels == 2) sums[f * kChannels + 1] += v1;
    }
}

template <bool kSixteenBits, int32_t kChannels, bool kFade>
void AddHeldSamplesPanned(const uint8_t* samples, const int32_t* frame_index, int32_t frames,
                          float volume, int32_t pan, float fade_left, float fade_length,
                          float* sums) {
    const float pan_left = static_cast<float>(128 - pan), pan_right = static_cast<float>(pan);
    if (kChannels == 2 && pan > 64)
        AddHeldSamplesAs<kSixteenBits, kChannels, 1, kFade>(samples, frame_index, frames, volume,
                                                            pan_left, pan_right, fade_left,
                                                            fade_length, sums);
    else if (kChannels == 2 && pan < 64)
        AddHeldSamplesAs<kSixteenBits, kChannels, 2, kFade>(samples, frame_index, frames, volume,
                                                            pan_left, pan_right, fade_left,
                                                            fade_length, sums);
    else
        AddHeldSamplesAs<kSixteenBits, kChannels, 0, kFade>(samples, frame_index, frames, volume,
                                                            pan_left, pan_right, fade_left,
                                                            fade_length, sums);
}

template <bool kSixteenBits, int32_t kChannels>
void AddHeldSamples(const uint8_t* samples, const int32_t* frame_index, int32_t frames,
                    float volume, int32_t pan, bool fade, float fade_left, float fade_length,
                    float* sums) {
    if (fade)
        AddHeldSamplesPanned<kSixteenBits, kChannels, true>(samples, frame_index, frames, volume,
                                                            pan, fade_left, fade_length, sums);
    else
        AddHeldSamplesPanned<kSixteenBits, kChannels, false>(samples, frame_index, frames, volume,
                                                             pan, fade_left, fade_length, sums);
}

// A held tone without envelope: the serial walk of the read position records the source frame
// of every output frame (and where the tone ends), then one element-wise pass adds them.
template <bool kSixteenBits, int32_t kChannels>
void MixHeldTone(const VoicePlayer& player, ToneState& tone, float* sums, int32_t frames,
                 int32_t fade_frames) {
    // AdvanceStep with the key held, on locals (kept in registers): the release counter does
    // not move, so whether it ends the tone is known before the walk.
    int32_t frame_index[kChunkFrames];
    int32_t count = 0;
    double position = tone.position;
    const double increment = static_cast<double>(player.speed * tone.step);
    const double body = static_cast<double>(tone.body_frames);
    const bool once_through = !player.loop;
    const bool released_out = tone.release_counter >= player.release_frames;
    bool playing = true;
    if (increment > 0.0 && position >= 0.0 && !released_out) {
        // The position only grows, so it never needs the guard against leaving the data
        // backwards; only reaching the body's end needs a look.
        while (count < frames) {
            frame_index[count++] = static_cast<int32_t>(position);
            position += increment;
            if (position >= body) {
                if (once_through) {
                    playing = false;
                    break;
                }
                position -= body;
                if (position >= body) position = 0.0;
            }
        }
    }
    while (playing && count < frames) {
        frame_index[count++] = static_cast<int32_t>(position);
        position += increment;
        if (!(position >= 0.0)) position = 0.0;
        if (once_through) {
            if (position >= body) playing = false;
        } else if (position >= body) {
            position -= body;
            if (position >= body) position = 0.0;
        }
        if (released_out) playing = false;
        if (!playing) break;
    }
    tone.position = position;
    if (!playing) tone.playing = false;
    const bool fade = player.loop && tone.release_counter > player.release_frames - fade_frames;
    AddHeldSamples<kSixteenBits, kChannels>(
        tone.samples, frame_index, count, static_cast<float>(player.volume), player.pan, fade,
        static_cast<float>(player.release_frames - tone.release_counter),
        static_cast<float>(fade_frames), sums);
}

// Whether a tone takes the paired walk: playing a looping play with the key held, without
// envelope, moving forward from a valid position and not yet released out.
inline bool PairableTone(const VoicePlayer& player, const ToneState& tone) {
    const bool envelope =
        (tone.attack_point_count | tone.sustain_point_count | tone.release_point_count) != 0;
    return tone.playing && !envelope && player.key_held && player.loop &&
           static_cast<double>(player.speed * tone.step) > 0.0 && tone.position >= 0.0 &&
           tone.release_counter < player.release_frames;
}

// Two pairable tones of one slot: their read-position walks do not depend on each other, so
// one loop walks both (the two chains of additions overlap in the processor), each exactly as
// MixHeldTone walks it; then the samples are added tone by tone, in tone order.
template <bool kSixteenBits, int32_t kChannels>
void MixHeldPair(const VoicePlayer& player, ToneState& first, ToneState& second, float* sums,
                 int32_t frames, int32_t fade_frames) {
    int32_t index0[kChunkFrames], index1[kChunkFrames];
    double p0 = first.position, p1 = second.position;
    const double increment0 = static_cast<double>(player.speed * first.step);
    const double increment1 = static_cast<double>(player.speed * second.step);
    const double body0 = static_cast<double>(first.body_frames);
    const double body1 = static_cast<double>(second.body_frames);
    for (int32_t f = 0; f < frames; ++f) {
        index0[f] = static_cast<int32_t>(p0);
        index1[f] = static_cast<int32_t>(p1);
        p0 += increment0;
        if (p0 >= body0) {
            p0 -= body0;
            if (p0 >= body0) p0 = 0.0;
        }
        p1 += increment1;
        if (p1 >= body1) {
            p1 -= body1;
            if (p1 >= body1) p1 = 0.0;
        }
    }
    first.position = p0;
    second.position = p1;
    const float volume = static_cast<float>(player.volume);
    for (ToneState* tone : {&first, &second}) {
        const bool fade =
            player.loop && tone->release_counter > player.release_frames - fade_frames;
        AddHeldSamples<kSixteenBits, kChannels>(
            tone->samples, tone == &first ? index0 : index1, frames, volume, player.pan, fade,
            static_cast<float>(player.release_frames - tone->release_counter),
            static_cast<float>(fade_frames), sums);
    }
}

template <bool kSixteenBits, int32_t kChannels>
void MixTone(const VoicePlayer& slot, ToneState& state, float* sums, int32_t frames,
             int32_t fade_frames) {
    const VoicePlayer player = slot;
    ToneState tone = state;
    const bool envelope =
        (tone.attack_point_count | tone.sustain_point_count | tone.release_point_count) != 0;
    if (player.key_held) {
        if (envelope)
            MixToneFrames<kSixteenBits, kChannels, true, true>(player, tone, sums, frames,
                                                               fade_frames);
        else
            MixHeldTone<kSixteenBits, kChannels>(player, tone, sums, frames, fade_frames);
    } else {
        if (envelope)
            MixToneFrames<kSixteenBits, kChannels, false, true>(player, tone, sums, frames,
                                                                fade_frames);
        else
            MixToneFrames<kSixteenBits, kChannels, false, false>(player, tone, sums, frames,
                                                                 fade_frames);
    }
    state = tone;
}

// The mixer over a buffer. Per frame the rules are: envelope step of every tone, the float
// sum per channel over the slots and tones in order, the alternating offset, the advance
// step of every tone. A tone's steps depend only on that tone and its slot, so the work runs
// tone by tone over a chunk of frames; each frame's sum still adds the tones in slot and tone
// order, so every sum, every state and every byte is what frame-by-frame mixing gives.
template <bool kSixteenBits, int32_t kChannels>
void MixBuffer(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2) {
    StreamState& stream = g_stream;
    const int32_t slot_count = stream.slot_count;
    const int32_t tones_per_slot = stream.tones_per_slot;
    const int32_t fade_frames = stream.fade_frames;
    const int32_t limit = stream.sample_limit;
    VoicePlayer* players = stream.players.data();

    const int32_t sample_bytes = kSixteenBits ? 2 : 1;
    const int32_t samples1 = bytes1 / sample_bytes;
    const int32_t samples = samples1 + bytes2 / sample_bytes;
    // A frame starts at every sample whose running count is a multiple of the channel count,
    // so a last, partial frame is mixed too.
    const int32_t frames = (samples + kChannels - 1) / kChannels;

    float sums[kChunkFrames * kChannels];
    int32_t sample = 0;
    for (int32_t first = 0; first < frames; first += kChunkFrames) {
        const int32_t count = frames - first < kChunkFrames ? frames - first : kChunkFrames;
        for (int32_t i = 0; i < count * kChannels; ++i)
            sums[i] = 0.0f;

        for (int32_t s = 0; s < slot_count; ++s) {
            VoicePlayer& player = players[s];
            if (!player.in_use) continue;
            bool any_playing = false;
            for (int32_t t = 0; t < tones_per_slot; ++t) {
                ToneState& tone = player.tones[t];
                if (!tone.playing) continue; // adds 0
                if (t + 1 < tones_per_slot && PairableTone(player, tone) &&
                    PairableTone(player, player.tones[t + 1])) {
                    MixHeldPair<kSixteenBits, kChannels>(player, tone, player.tones[t + 1], sums,
                                                         count, fade_frames);
                    any_playing = true; // looping, held, not released out: both play on
                    ++t;
                    continue;
                }
                MixTone<kSixteenBits, kChannels>(player, tone, sums, count, fade_frames);
                if (tone.playing) any_playing = true;
            }
            if (!any_playing) player.in_use = false;
        }

        for (int32_t f = 0; f < count; ++f) {
            int32_t frame[kChannels];
            for (int32_t i = 0; i < kChannels; ++i) {
                int32_t value = TruncateSum(sums[f * kChannels + i]);
                if (!kSixteenBits) value >>= 8; // arithmetic: divides by 256 rounding down
                if (value > limit) value = limit;
                if (value < -limit) value = -limit;
                frame[i] = kSixteenBits ? value : value + 128;
            }
            // Alternating offset: every second frame one 8-bit step up.
            if (kSixteenBits) {
                if ((++g_mixer_frame_counter_16 & 1) != 0)
                    for (int32_t i = 0; i < kChannels; ++i)
                        if (frame[i] < 32511) frame[i] += 256;
            } else {
                if ((++g_mixer_frame_counter_8 & 1) != 0)
                    for (int32_t i = 0; i < kChannels; ++i)
                        if (frame[i] < 255) frame[i] += 1;
            }
            // Added to what the buffer holds, clipped, region 2 continuing region 1.
            for (int32_t i = 0; i < kChannels && sample < samples; ++i, ++sample) {
                uint8_t* p = sample < samples1
                                 ? region1 + static_cast<size_t>(sample) * sample_bytes
                                 : region2 + static_cast<size_t>(sample - samples1) * sample_bytes;
                if (kSixteenBits) {
                    int32_t out = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
                    out += frame[i];
                    if (out > 32766) out = 32766;
                    if (out < -32766) out = -32766;
                    const uint16_t word = static_cast<uint16_t>(out);
                    p[0] = static_cast<uint8_t>(word & 0xFF);
                    p[1] = static_cast<uint8_t>(word >> 8);
                } else {
                    int32_t out = p[0] + frame[i] - 128;
                    if (out > 255) out = 255;
                    if (out < 1) out = 1;
                    p[0] = static_cast<uint8_t>(out);
                }
            }
        }
    }
}

} // namespace

int32_t VoicePlayer_Start(const VoiceTone* tones, int32_t tone_count, bool loop, float speed,
                          int32_t release_ms, int32_t pan, int32_t volume) {
    if (!g_stream.open.load()) return g_last_play_id.load();
    std::lock_guard<std::mutex> guard(g_stream.lock);
    if (!g_stream.open.load()) return g_last_play_id.load();

    VoicePlayer* player = nullptr;
    for (int32_t s = 0; s < g_stream.slot_count && player == nullptr; ++s)
        if (!g_stream.players[s].in_use) player = &g_stream.players[s];
    if (player == nullptr) return -1;

    // Ids stay positive: 0 means "nothing plays" to callers and -1 "no slot".
    int32_t play_id = g_last_play_id.load();
    play_id = play_id < INT32_MAX ? play_id + 1 : 1;
    g_last_play_id.store(play_id);

    const StreamParams& params = g_stream.params;
    player->key_held = true;
    player->in_use = true;
    player->loop = loop;
    player->play_id = play_id;
    player->speed = speed;
    player->pan = pan == -1 ? kDefaultPan : pan;
    player->volume = volume == -1 ? kDefaultVolume : volume;
    player->release_frames = ReleaseFrames(release_ms, params.samples_per_second);

    const int32_t tones_per_slot = g_stream.tones_per_slot;
    for (int32_t t = 0; t < tones_per_slot; ++t)
        player->tones[t].playing = false;
    if (tones == nullptr) tone_count = 0;
    for (int32_t j = 0; j < tones_per_slot && j < tone_count; ++j) {
        const VoiceTone& source = tones[j];
        ToneState& tone = player->tones[j];
        tone = ToneState{};
        if (!ToneFits(source, params.channels, params.bits_per_sample)) continue;
        tone.step = source.step;
        tone.head_frames = source.head_frames;
        tone.body_frames = source.body_frames;
        tone.tail_frames = source.tail_frames;
        tone.samples = source.samples.data();
        tone.attack_point_count = source.attack_point_count;
        tone.sustain_point_count = source.sustain_point_count;
        tone.release_point_count = source.release_point_count;
        tone.envelope_points = source.envelope_points.data();
        tone.playing = true;
        tone.position = 0.0;
        tone.release_counter = 0;
        tone.envelope_counter = 0;
        tone.envelope_index = 0;
        tone.envelope_volume = source.attack_point_count != 0 ? 0 : 128;
        tone.envelope_start = tone.envelope_volume;
    }
    return play_id;
}

void VoicePlayer_Stop(int32_t play_id, bool immediately) {
    if (!g_stream.open.load()) return;
    std::lock_guard<std::mutex> guard(g_stream.lock);
    VoicePlayer* player = FindPlay(play_id);
    if (player == nullptr) return;
    player->key_held = false;
    const int32_t tones_per_slot = g_stream.tones_per_slot;
    if (immediately) {
        player->in_use = false;
        for (int32_t t = 0; t < tones_per_slot; ++t)
            player->tones[t].playing = false;
        return;
    }
    // The release segment starts from the level the envelope has now.
    for (int32_t t = 0; t < tones_per_slot; ++t) {
        ToneState& tone = player->tones[t];
        tone.envelope_start = tone.envelope_volume;
        tone.envelope_counter = 0;
        tone.envelope_index = tone.attack_point_count + tone.sustain_point_count;
    }
}

void VoicePlayer_SetSpeed(int32_t play_id, float speed) {
    if (!g_stream.open.load()) return;
    std::lock_guard<std::mutex> guard(g_stream.lock);
    VoicePlayer* player = FindPlay(play_id);
    if (player != nullptr) player->speed = speed;
}

void VoiceMixer_Mix(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2) {
    if (region1 == nullptr || bytes1 < 0) bytes1 = 0;
    if (region2 == nullptr || bytes2 < 0) bytes2 = 0;
    const bool sixteen_bits = g_stream.params.bits_per_sample == 16;
    if (g_stream.params.channels == 2) {
        if (sixteen_bits)
            MixBuffer<true, 2>(region1, bytes1, region2, bytes2);
        else
            MixBuffer<false, 2>(region1, bytes1, region2, bytes2);
    } else {
        if (sixteen_bits)
            MixBuffer<true, 1>(region1, bytes1, region2, bytes2);
        else
            MixBuffer<false, 1>(region1, bytes1, region2, bytes2);
    }
}

#ifdef MURMEL_TONE_GUARD
namespace {

// Whether `pointer` lies within the `count` elements from `first`.
template <typename T> bool Within(const T* pointer, const T* first, size_t count) {
    return pointer != nullptr && first != nullptr && pointer >= first && pointer < first + count;
}

// The installed tone-lifetime check: ends the program when a playing tone of a play in use
// reads the samples or envelope points of any of the given tones.
void CheckTonesNotPlaying(const VoiceTone* tones, int32_t count, const char* operation) {
    std::lock_guard<std::mutex> guard(g_stream.lock);
    if (!g_stream.open.load()) return;
    for (int32_t s = 0; s < g_stream.slot_count; ++s) {
        const VoicePlayer& player = g_stream.players[s];
        if (!player.in_use) continue;
        for (int32_t t = 0; t < g_stream.tones_per_slot; ++t) {
            const ToneState& state = player.tones[t];
            if (!state.playing) continue;
            for (int32_t i = 0; i < count; ++i) {
                const VoiceTone& tone = tones[i];
                if (Within(state.samples, tone.samples.data(), tone.samples.size()) ||
                    Within(state.envelope_points, tone.envelope_points.data(),
                           tone.envelope_points.size())) {
                    std::fprintf(stderr,
                                 "%s: tones freed or rebuilt while play slot %d still reads "
                                 "them: stop the play at once first\n",
                                 operation, static_cast<int>(s));
                    std::fflush(stderr);
                    std::abort();
                }
            }
        }
    }
}

} // namespace

void VoiceMixer_InstallToneGuard() {
    Voice_SetToneLifetimeCheck(CheckTonesNotPlaying);
}

void VoiceMixer_RemoveToneGuard() {
    Voice_SetToneLifetimeCheck(nullptr);
}
#else
void VoiceMixer_InstallToneGuard() {}
void VoiceMixer_RemoveToneGuard() {}
#endif
