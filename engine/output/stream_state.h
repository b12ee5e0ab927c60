// Internal state shared by the sound stream, its back-ends and the voice mixer.
//
//   ToneState, VoicePlayer   the play-slot table (one VoicePlayer per slot)
//   StreamState              the stream's module globals, guarded by `lock`
//   SoundStream_FillStep     one buffer refill (silence, then mixing) under the lock
//   StreamBackend            one device back-end: ALSA ("wave mapper"), SDL2 ("direct sound"),
//                            or the tests' capture back-end
//
// Not for callers outside output/ (tests use output/stream_test_backend.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/sources/voice.h"

// One tone of a play. Fields up to envelope_points are copied from the VoiceTone at start;
// the rest are the mixer's own.
struct ToneState {
    float step = 0.0f;                                  // source frames per output frame
    int32_t head_frames = 0;                            // copied, unused by the mixer
    int32_t body_frames = 0;                            // once-through end / loop wrap
    int32_t tail_frames = 0;                            // only zero / non-zero matters
    const uint8_t* samples = nullptr;                   // stream format, from frame 0
    int32_t attack_point_count = 0;                     // points passed while held
    int32_t sustain_point_count = 0;                    // points after the attack points
    int32_t release_point_count = 0;                    // points used after release
    const ToneEnvelopePoint* envelope_points = nullptr; // {frames, volume 0..128}
    bool playing = false;                               // the tone sounds
    double position = 0.0;                              // read position in source frames
    int32_t envelope_volume = 0;                        // 0..128
    int32_t release_counter = 0;                        // output frames since release
    int32_t envelope_counter = 0;                       // output frames into the segment
    int32_t envelope_index = 0;                         // current envelope point
    int32_t envelope_start = 0;                         // level the segment starts from
    // The last envelope interpolation, (to - start) * counter = quotient * frames + remainder,
    // so that the next counter's value comes without a division.
    int32_t step_index = -1;   // envelope index it belongs to (-1: none yet)
    int32_t step_start = 0;    // envelope start it belongs to
    int32_t step_counter = -2; // envelope counter it was computed for
    int64_t step_quotient = 0;
    int64_t step_remainder = 0;
    int64_t step_delta_quotient = 0;  // (to - start) / frames of the segment
    int64_t step_delta_remainder = 0; // (to - start) % frames of the segment
};

// One play slot.
struct VoicePlayer {
    bool key_held = false;      // from start until stopped
    bool in_use = false;        // the slot holds a play
    bool loop = false;          // looping; false: once through
    int32_t play_id = 0;        // id handed to the caller
    int32_t pan = 64;           // 0 left .. 128 right
    int32_t volume = 104;       // gain x 128
    float speed = 1.0f;         // multiplies every tone's step
    int32_t release_frames = 0; // length of the release in output frames
    ToneState* tones = nullptr; // tones_per_slot entries
};

// One device back-end of the stream. Interface thread. start opens the device and its
// streaming thread for g_stream.params, or fails with nothing left open. stop (only after a
// successful start) stops the device, ends the thread and frees everything; it returns false
// when the device could not be stopped or closed cleanly (the rest is still given back).
// stop_later (may be null: stop is used) does the same, except that the device's last steps may
// still run on a worker thread after it returns; the device no longer touches the stream (its
// refills carry an older epoch), and the next start or stop waits for those steps only where it
// must.
struct StreamBackend {
    const char* name;
    bool (*start)();
    bool (*stop)();
    bool (*stop_later)() = nullptr;
};

extern const StreamBackend kAlsaBackend; // "wave mapper", output/stream_alsa.cpp
extern const StreamBackend kSdlBackend;  // "direct sound", output/stream_sdl.cpp

// When set, SoundStream_Initialize opens this back-end whatever use_direct_sound says. Only the
// test back-end (output/stream_test_backend.cpp, linked into tests and benchmarks) sets it;
// the program leaves it null. Interface thread.
extern std::atomic<const StreamBackend*> g_stream_backend_override;

struct StreamState {
    std::mutex lock;                        // the one stream lock
    std::atomic<bool> open{false};          // written under the lock, read by both threads
    StreamParams params;                    // copy of the Initialize parameters
    int32_t fade_frames = 0;                // samples per second / 100 (10 ms)
    int32_t sample_limit = 0;               // 127 (8-bit) or 32767 (16-bit)
    int32_t slot_count = 0;                 // play slots
    int32_t tones_per_slot = 0;             // tone states per slot
    std::vector<VoicePlayer> players;       // slot_count entries
    std::vector<ToneState> tones;           // slot_count * tones_per_slot entries
    const StreamBackend* backend = nullptr; // the open back-end, null while closed
    uint64_t epoch = 0;                     // counts the opens; written under the lock
};

// Never destroyed: a program that exits without SoundStream_Release must not pull the lock and
// the slots from under a streaming thread that still runs.
extern StreamState& g_stream;

// Streaming thread (or the test back-end's caller). Takes the lock; when the stream is open,
// writes silence over both regions and mixes every playing sound into them, and returns true;
// returns false, touching nothing, when the stream is closed. Allocates nothing.
bool SoundStream_FillStep(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2);
// Streaming thread. As SoundStream_FillStep, but refills only while the stream is open with the
// given epoch (the value of g_stream.epoch when the device started): a device that is still
// closing after a restart gets false and must write silence itself. On true, *status_callback
// (when not null) gets the stream's status callback, read under the lock, since a restart may
// change it while this device's thread still runs; the caller calls it after the refill.
bool SoundStream_FillStepForEpoch(uint64_t epoch, uint8_t* region1, int32_t bytes1,
                                  uint8_t* region2, int32_t bytes2,
                                  StreamStatusCallback* status_callback);
// Streaming thread, no lock. Ends one buffer event (refilled or not): calls the status
// callback when one is set.
void SoundStream_NotifyStatus();

// The mixer's frame counters of the alternating offset, one per output width: 0 at program
// start, wrap at 256, never reset. Touched only under the stream lock.
extern uint8_t g_mixer_frame_counter_8;
extern uint8_t g_mixer_frame_counter_16;

// Interface thread. Install / remove the tone-lifetime check of sources/voice.h while the
// stream is open (sanitizer and debug builds; no-ops otherwise).
void VoiceMixer_InstallToneGuard();
void VoiceMixer_RemoveToneGuard();

// The ALSA device that the "wave mapper" back-end opens: "default" unless a test names
// another. Interface thread, stream closed.
extern std::string g_alsa_device_name;
