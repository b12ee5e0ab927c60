// The instrument behind the plug-in, free of any plug-in framework: a design played on MIDI
// notes by 16 live voices (engine/design/noise_voice.h), sample-accurate, with one-shot and
// gate modes, velocity, output gain, seeded variations and voice stealing with a short fade.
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

constexpr int32_t kInstrumentVoices = 16;
constexpr int32_t kInstrumentReleaseMs = 100; // gate mode: a released note sounds on this long
constexpr int32_t kInstrumentStealMs = 5;     // a stolen voice fades out over this long

enum InstrumentMode : int32_t { INSTRUMENT_ONE_SHOT = 0, INSTRUMENT_GATE = 1 };

// A MIDI message at a frame of the block.
struct InstrumentEvent {
    uint32_t frame;
    uint8_t data[3];
};

// The velocity curve: (velocity / 127)^2, so 127 is full level, 64 about -12 dB, 32 about
// -24 dB. 0 (a note-off) gives 0.
float Instrument_VelocityLevel(int32_t velocity);

class Instrument {
  public:
    Instrument();
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // Sets the output rate (8000..192000) and silences every voice. Not during Run.
    void SetRate(int32_t rate);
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

    // Renders `frames` frames into left and right (overwritten), applying the events, sorted
    // by frame, at their frames. Audio thread.
    void Run(float* left, float* right, uint32_t frames, const InstrumentEvent* events,
             uint32_t count);
    // Silences every voice at once and restarts the note count of variations. Audio thread.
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
    };

    void TakePublished();
    void NoteOn(int32_t note, int32_t velocity);
    void NoteOff(int32_t note);
    void RenderSlot(Slot* slot, float* left, float* right, uint32_t frames);
    void Mix(float* left, float* right, uint32_t frames);

    int32_t rate_ = 44100;
    int32_t root_ = 69;
    int32_t mode_ = INSTRUMENT_ONE_SHOT;
    float gain_ = 1.0f;
    int32_t variation_ = 0;
    uint64_t age_counter_ = 0;
    int64_t notes_played_ = 0;

    Prepared* current_ = nullptr;             // audio thread's design
    std::atomic<Prepared*> pending_{nullptr}; // published, not yet taken
    std::atomic<Prepared*> retired_{nullptr}; // replaced, to be freed by the loader
    Prepared* retire_later_ = nullptr;        // replaced while retired_ was still full

    Slot voices_[kInstrumentVoices];
    Slot fading_[kInstrumentVoices];
};
