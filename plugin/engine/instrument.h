// The instrument behind the plug-in, free of any plug-in framework: a design played on MIDI
// notes by 16 live voices (engine/design/noise_voice.h), sample-accurate, with one-shot and
// gate modes, velocity, output gain, seeded variations and voice stealing with a short fade.
// Pitch bend (within bend_range semitones) and the mod wheel (vibrato) move the main
// oscillators of sounding voices by re-synthesis, phase-continuously, every 64 frames;
// CC64 (sustain) holds gate-mode notes until the pedal is released.
//
// Threads: Run and the parameter setters belong to the audio thread and never allocate, lock
// or touch files. Publish is called from one other thread at a time (a loader); the design it
// hands over is taken by the next Run, and the one it replaces is freed later by Publish or
// by the destructor, never on the audio thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/design/noise_design.h"
#include "engine/design/noise_voice.h"
#include "plugin/engine/handoff.h"

constexpr int32_t kInstrumentVoices = 16;
constexpr int32_t kInstrumentReleaseMs = 100; // gate mode: a released note sounds on this long
constexpr int32_t kInstrumentStealMs = 5;     // a stolen voice fades out over this long
constexpr int32_t kInstrumentRateMin = 8000;
constexpr int32_t kInstrumentRateMax = 384000;
constexpr int32_t kInstrumentBendRangeMax = 24; // semitones
constexpr int32_t kInstrumentBendRangeDefault = 2;
// The mod wheel's vibrato: a triangle of this rate and, with the wheel at the top, this depth
// (semitones either way).
constexpr double kInstrumentVibratoHz = 5.5;
constexpr double kInstrumentVibratoSemitones = 0.5;
// Bend and vibrato depth glide to a new value with this time constant.
constexpr double kInstrumentGlideMs = 10.0;

enum InstrumentMode : int32_t { INSTRUMENT_ONE_SHOT = 0, INSTRUMENT_GATE = 1 };

// A MIDI message at a frame of the block.
struct InstrumentEvent {
    uint32_t frame;
    uint8_t data[3];
};

// The velocity curve: (velocity / 127)^2, so 127 is full level, 64 about -12 dB, 32 about
// -24 dB. 0 (a note-off) gives 0.
float Instrument_VelocityLevel(int32_t velocity);
// A control value as a host sent it, made safe to use and to convert to an integer: NaN gives
// `fallback`, anything else is limited to [lo, hi] (so +-inf and 1e10 give an end).
float Instrument_ControlValue(float value, float lo, float hi, float fallback);
// The same rounded to the nearest integer.
int32_t Instrument_ControlInt(float value, int32_t lo, int32_t hi, int32_t fallback);
// 2^(semitones / 12) from + - * / only (a series), so it is the same on every machine;
// within 1e-12 of the true ratio for |semitones| <= 48.
double Instrument_PitchRatio(double semitones);

class Instrument {
  public:
    Instrument();
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // Sets the output rate and silences every voice. A rate outside kInstrumentRateMin..Max
    // leaves the instrument silent and gives false. Not during Run.
    bool SetRate(int32_t rate);
    int32_t Rate() const { return rate_; }

    // Hands a design (clamped here) to the audio thread; the next Run plays it for every new
    // note, notes already sounding play on. Resets the note count of variations. False when
    // out of memory (nothing changes). Loader thread, one at a time.
    bool Publish(const NoiseDesign& design);

    // Parameters. Audio thread (or while Run is not running).
    void SetRoot(int32_t note) { root_ = note; }
    void SetMode(int32_t mode) {
        mode_ = mode == INSTRUMENT_GATE ? INSTRUMENT_GATE : INSTRUMENT_ONE_SHOT;
    }
    void SetGainDb(float db);
    void SetVariation(int32_t seed) { variation_ = seed > 0 ? seed : 0; }
    void SetBendRange(int32_t semitones);

    // Renders `frames` frames into left and right (overwritten), applying the events, sorted
    // by frame, at their frames. Audio thread.
    void Run(float* left, float* right, uint32_t frames, const InstrumentEvent* events,
             uint32_t count);
    // Silences every voice at once, restarts the note count of variations and sets bend, mod
    // wheel and sustain to rest. Audio thread.
    void Reset();

    int32_t SoundingVoices() const; // voices and fading stolen voices; audio thread
    int64_t NotesPlayed() const { return notes_played_; }

  private:
    struct Prepared;
    struct Slot {
        NoiseVoice voice;
        bool active = false;
        int32_t note = 0;
        uint64_t age = 0;
        float level = 1.0f;
        bool released = false;
        int32_t release_counter = 0;
        int32_t fade_left = 0; // > 0: stolen, fading out over fade_total frames
        int32_t fade_total = 0;
        bool sustained = false;                // note-off came while the pedal was down
        double ratio = 1.0;                    // pitch ratio applied to the main oscillators
        double base_step[kVoiceMaxUnits] = {}; // main oscillator steps as the note started
    };

    void TakePublished();
    void NoteOn(int32_t note, int32_t velocity);
    void NoteOff(int32_t note);
    void Controller(int32_t number, int32_t value);
    void UpdatePitch(uint32_t frames);
    void ApplyPitch(Slot* slot) const;
    void RenderSlot(Slot* slot, float* left, float* right, uint32_t frames);
    void Mix(float* left, float* right, uint32_t frames);

    int32_t rate_ = 44100;
    int32_t root_ = 69;
    int32_t mode_ = INSTRUMENT_ONE_SHOT;
    float gain_ = 1.0f;
    int32_t variation_ = 0;
    uint64_t age_counter_ = 0;
    int64_t notes_played_ = 0;

    int32_t bend_range_ = kInstrumentBendRangeDefault;
    double bend_position_ = 0.0; // the bend wheel, -1..1
    double bend_now_ = 0.0;      // semitones, gliding to bend_position_ * bend_range_
    double mod_position_ = 0.0;  // the mod wheel, 0..1
    double mod_now_ = 0.0;       // gliding to mod_position_
    double vibrato_phase_ = 0.0; // cycles, 0..1
    double ratio_ = 1.0;         // the pitch ratio of this chunk
    bool sustain_ = false;

    Handoff<Prepared> designs_;

    Slot voices_[kInstrumentVoices];
    Slot fading_[kInstrumentVoices];
};
