/*
 * Mixes voices one frame at a time over a fixed set of play slots, each holding up to
 * tones_per_slot tones. Start claims the first free slot and hands out the next play id, and Stop
 * and SetSpeed find a slot by that id. Fill silences the caller's two regions, then calls
 * ProcessFrame once every channels_ samples and adds each frame into the bytes. ProcessFrame runs
 * four phases in a fixed order: envelope step, mix, alternating offset, advance. A slot frees
 * itself once none of its tones is playing.
 */
#include "tests/support/reference_mixer.h"

#include <cstring>

// fade_ is a hundredth of a second in frames, e.g. 441 at 44100 Hz; limit_ clamps mixed values to
// ±127 for 8-bit and ±32767 otherwise.
ReferenceMixer::ReferenceMixer(int32_t channels, int32_t samples_per_second,
                               int32_t bits_per_sample, int32_t slot_count, int32_t tones_per_slot,
                               int32_t last_play_id, uint8_t frame_counter)
    : channels_(channels), rate_(samples_per_second), bits_(bits_per_sample),
      fade_(samples_per_second / 100), limit_(bits_per_sample == 8 ? 127 : 32767),
      tones_per_slot_(tones_per_slot), last_id_(last_play_id), counter_(frame_counter),
      slots_(static_cast<size_t>(slot_count)) {
    for (Slot& slot : slots_)
        slot.tones.assign(static_cast<size_t>(tones_per_slot), Tone{});
}

// Returns -1 when every slot is in use. Otherwise ids count up from last_play_id, so a mixer built
// with 7 returns 8 first. Pan -1 means 64 (centre) and volume -1 means 104.
int32_t ReferenceMixer::Start(const VoiceTone* tones, int32_t tone_count, int32_t loop, float speed,
                              int32_t release_ms, int32_t pan, int32_t volume) {
    Slot* slot = nullptr;
    for (Slot& s : slots_)
        if (!s.in_use) {
            slot = &s;
            break;
        }
    if (slot == nullptr) return -1;
    ++last_id_;
    slot->key_held = 1;
    slot->in_use = 1;
    slot->loop = loop;
    slot->play_id = last_id_;
    slot->speed = speed;
    slot->pan = pan == -1 ? 64 : pan;
    slot->volume = volume == -1 ? 104 : volume;
    // For example, 500 ms at 44100 Hz gives 22050 frames.
    slot->release_frames = release_ms * rate_ / 1000;
    // Clears every tone so tones left from an earlier use beyond tone_count stay silent.
    for (Tone& t : slot->tones)
        t.playing = 0;
    for (int32_t j = 0; j < tones_per_slot_ && j < tone_count; ++j) {
        const VoiceTone& v = tones[j];
        Tone& t = slot->tones[j];
        t.step = v.step;
        t.body_frames = v.body_frames;
        t.tail_frames = v.tail_frames;
        // Keeps raw pointers into the VoiceTone's vectors, so those must stay alive and unchanged
        // while the slot plays.
        t.samples = v.samples.data();
        t.attack = v.attack_point_count;
        t.sustain = v.sustain_point_count;
        t.release = v.release_point_count;
        t.points = v.envelope_points.data();
        t.playing = 1;
        t.position = 0.0;
        t.release_counter = t.envelope_counter = t.envelope_index = 0;
        // With no attack points the envelope starts at full 128, the value the mix divides by.
        t.envelope_volume = t.envelope_start = v.attack_point_count != 0 ? 0 : 128;
    }
    return last_id_;
}

// Only the first in-use slot with the id is touched, and an unknown id does nothing. A soft stop
// moves each tone's envelope to its first release point, ramping from the current volume.
void ReferenceMixer::Stop(int32_t play_id, int32_t immediately) {
    for (Slot& s : slots_) {
        if (!s.in_use || s.play_id != play_id) continue;
        s.key_held = 0;
        if (immediately) {
            s.in_use = 0;
            for (Tone& t : s.tones)
                t.playing = 0;
        } else {
            for (Tone& t : s.tones) {
                t.envelope_start = t.envelope_volume;
                t.envelope_counter = 0;
                t.envelope_index = t.attack + t.sustain;
            }
        }
        return;
    }
}

void ReferenceMixer::SetSpeed(int32_t play_id, float speed) {
    for (Slot& s : slots_)
        if (s.in_use && s.play_id == play_id) {
            s.speed = speed;
            return;
        }
}

void ReferenceMixer::ProcessFrame(int32_t* frame) {
    // 1. Envelope step.
    for (Slot& s : slots_) {
        if (!s.in_use) continue;
        for (Tone& t : s.tones) {
            if (!t.playing || t.attack + t.sustain + t.release == 0) continue;
            const ToneEnvelopePoint* p = t.points;
            int32_t& n = t.envelope_index;
            int32_t& k = t.envelope_counter;
            // Each point ramps linearly from envelope_start to its volume over its frame count:
            // from 0 toward 128 over 4 frames, k=2 gives 64.
            if (s.key_held) {
                while (n < t.attack && k >= p[n].frames) {
                    k = 0;
                    t.envelope_start = p[n].volume;
                    n += 1;
                }
                if (n < t.attack + t.sustain)
                    t.envelope_volume =
                        (p[n].volume - t.envelope_start) * k / p[n].frames + t.envelope_start;
                else
                    t.envelope_volume = t.envelope_start;
            } else {
                // After release the tone ramps toward point n and stops playing once k reaches
                // that point's frames.
                if (k < p[n].frames) {
                    t.envelope_volume =
                        (p[n].volume - t.envelope_start) * k / p[n].frames + t.envelope_start;
                } else {
                    k = 0;
                    t.envelope_start = p[n].volume;
                    t.envelope_volume = t.envelope_start;
                    n += 1;
                    t.playing = 0;
                }
            }
            k += 1;
        }
        bool any = false;
        for (Tone& t : s.tones)
            any = any || t.playing;
        if (!any) s.in_use = 0;
    }
    // 2. Mix, channel by channel.
    for (int32_t i = 0; i < channels_; ++i) {
        float sum = 0.0f;
        for (Slot& s : slots_) {
            if (!s.in_use) continue;
            for (Tone& t : s.tones) {
                float value = 0.0f;
                if (t.playing) {
                    // position is truncated to a whole frame in interleaved samples; 8-bit samples
                    // are unsigned around 128 and scaled by 256.
                    const int32_t at = static_cast<int32_t>(t.position) * channels_ + i;
                    int32_t raw;
                    if (bits_ == 8) {
                        raw = (t.samples[at] - 128) * 256;
                    } else {
                        int16_t word;
                        std::memcpy(&word, t.samples + at * 2, 2);
                        raw = word;
                    }
                    // In stereo only the far side is cut: pan 96 scales the left channel by 32/64,
                    // so it plays at half.
                    float v = static_cast<float>(s.volume * raw) / 128.0f;
                    if (channels_ == 2) {
                        if (i == 0 && s.pan > 64) v = static_cast<float>(128 - s.pan) * v / 64.0f;
                        if (i == 1 && s.pan < 64) v = static_cast<float>(s.pan) * v / 64.0f;
                    }
                    // Tones with release points follow the envelope; others, when looping, fade
                    // linearly over the last fade_ frames before release_frames.
                    if (t.release != 0) {
                        value = static_cast<float>(t.envelope_volume) * v / 128.0f;
                    } else {
                        if (s.loop == 1 && t.release_counter > s.release_frames - fade_)
                            v = v * static_cast<float>(s.release_frames - t.release_counter) /
                                static_cast<float>(fade_);
                        value = v;
                    }
                }
                sum += value;
            }
        }
        int32_t value = static_cast<int32_t>(sum);
        // 8-bit sums go back to 8-bit range before the clamp and are re-biased by 128 on output.
        if (bits_ == 8) value >>= 8;
        if (value > limit_) value = limit_;
        if (value < -limit_) value = -limit_;
        frame[i] = bits_ == 8 ? value + 128 : value;
    }
    // 3. Alternating offset.
    counter_ = static_cast<uint8_t>(counter_ + 1);
    // The counter is bumped before the test, so a mixer built with counter 0 offsets its first
    // frame.
    if (counter_ % 2 == 1)
        for (int32_t i = 0; i < channels_; ++i) {
            if (bits_ == 8 && frame[i] < 255) frame[i] += 1;
            if (bits_ == 16 && frame[i] < 32511) frame[i] += 256;
        }
    // 4. Advance step.
    for (Slot& s : slots_) {
        if (!s.in_use) continue;
        for (Tone& t : s.tones) {
            if (!t.playing) continue;
            // Non-looping tones stop past the body, while looping ones wrap once and restart at 0
            // if a step exceeds the whole body.
            t.position += s.speed * t.step;
            if (s.loop == 0) {
                if (t.position >= t.body_frames) t.playing = 0;
                if (!s.key_held) t.release_counter += 1;
            } else {
                if (t.position >= t.body_frames) {
                    t.position -= t.body_frames;
                    if (t.position >= t.body_frames) t.position = 0.0;
                }
                if (t.tail_frames == 0 && t.release == 0 && !s.key_held) t.release_counter += 1;
            }
            // A release_ms of 0 gives release_frames 0, which stops every tone at its first
            // advance.
            if (t.release_counter >= s.release_frames) t.playing = 0;
        }
        bool any = false;
        for (Tone& t : s.tones)
            any = any || t.playing;
        if (!any) s.in_use = 0;
    }
}

void ReferenceMixer::Fill(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2) {
    const int silence = bits_ == 8 ? 0x80 : 0;
    std::memset(region1, silence, static_cast<size_t>(bytes1));
    if (bytes2 > 0) std::memset(region2, silence, static_cast<size_t>(bytes2));
    int32_t frame[2] = {0, 0};
    int32_t count = 0;
    const int32_t sample_bytes = bits_ / 8;
    uint8_t* regions[2] = {region1, region2};
    // count runs across both regions, so a frame split at the boundary continues in region2.
    const int32_t sizes[2] = {bytes1 / sample_bytes, bytes2 / sample_bytes};
    for (int r = 0; r < 2; ++r) {
        for (int32_t n = 0; n < sizes[r]; ++n, ++count) {
            if (count % channels_ == 0) ProcessFrame(frame);
            if (bits_ == 8) {
                int32_t out = regions[r][n] + frame[count % channels_] - 128;
                // Since the regions hold silence, out is the frame value clamped to 1..255 here
                // and to ±32766 for 16-bit.
                regions[r][n] = static_cast<uint8_t>(out < 1 ? 1 : out > 255 ? 255 : out);
            } else {
                int16_t word;
                std::memcpy(&word, regions[r] + n * 2, 2);
                int32_t out = word + frame[count % channels_];
                word = static_cast<int16_t>(out < -32766 ? -32766 : out > 32766 ? 32766 : out);
                std::memcpy(regions[r] + n * 2, &word, 2);
            }
        }
    }
}
