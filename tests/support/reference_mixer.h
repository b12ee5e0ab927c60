// A plain, frame-by-frame voice mixer written straight from the mixer's rules, with its own
// play slots: tests run it next to the real mixer and compare the bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sources/voice.h"

class ReferenceMixer {
  public:
    ReferenceMixer(int32_t channels, int32_t samples_per_second, int32_t bits_per_sample,
                   int32_t slot_count, int32_t tones_per_slot, int32_t last_play_id,
                   uint8_t frame_counter);
    int32_t Start(const VoiceTone* tones, int32_t tone_count, int32_t loop, float speed,
                  int32_t release_ms, int32_t pan, int32_t volume);
    void Stop(int32_t play_id, int32_t immediately);
    void SetSpeed(int32_t play_id, float speed);
    // Silence, then the mix, over the regions.
    void Fill(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2);

  private:
    struct Tone {
        float step;
        int32_t body_frames, tail_frames;
        const uint8_t* samples;
        int32_t attack, sustain, release;
        const ToneEnvelopePoint* points;
        int32_t playing;
        double position;
        int32_t envelope_volume, release_counter, envelope_counter, envelope_index, envelope_start;
    };
    struct Slot {
        int32_t key_held = 0, in_use = 0, loop = 0, play_id = 0, pan = 0, volume = 0;
        float speed = 0;
        int32_t release_frames = 0;
        std::vector<Tone> tones;
    };
    void ProcessFrame(int32_t* frame);

    int32_t channels_, rate_, bits_, fade_, limit_, tones_per_slot_;
    int32_t last_id_;
    uint8_t counter_;
    std::vector<Slot> slots_;
};
