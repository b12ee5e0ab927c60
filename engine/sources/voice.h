// Voice model and voice file (.qvvoice), and the built, playable tone of a unit.
//
//   Voice      key, tuning, units and their tones (parallel arrays)
//   VoiceUnit  one sound source: coordinate wave, overtone wave, noise design or PCM
//   VoiceTone  the unit built in the stream's format (see sources/voice_build.h)
#pragma once

#include <cstdint>
#include <vector>

#include "engine/design/noise_design.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/pcm_buffer.h"

enum VoiceKind : int32_t {
    VOICE_KIND_COORDINATE = 0,
    VOICE_KIND_OVERTONE = 1,
    VOICE_KIND_NOISE = 2,
    VOICE_KIND_PCM = 3,
};

constexpr uint32_t kVoiceFlagLoop = 0x01;
constexpr uint32_t kVoiceFlagSmooth = 0x02;
constexpr uint32_t kVoiceFlagBeatFit = 0x04;
constexpr uint32_t kDataFlagWave = 0x01;
constexpr uint32_t kDataFlagEnvelope = 0x02;
constexpr int32_t kVoiceDefaultKey = 0x4500; // key 69 in 1/256 semitone
constexpr int32_t kVoiceFileVersion = 20060111;

struct VoicePoint {
    int32_t x; // coordinate: position 0..255; overtone: harmonic; envelope: ticks
    int32_t y; // coordinate: level -128..127; overtone: amplitude; envelope: volume (128 full)
};

struct VoiceUnit {
    int32_t basic_key = 0;    // 1/256 semitone
    int32_t volume = 0;       // 128 = full
    int32_t pan = 0;          // 0..128, 64 centre
    float tuning = 0.0f;      // extra pitch factor, 1.0 = none
    uint32_t voice_flags = 0; // kVoiceFlag*
    uint32_t data_flags = 0;  // kDataFlag*
    int32_t kind = 0;         // VoiceKind
    PcmBuffer pcm;            // kind PCM
    int32_t wave_point_count = 0;
    int32_t wave_resolution = 0; // width of one cycle (kind coordinate)
    std::vector<VoicePoint> wave_points;
    int32_t envelope_rate = 0; // ticks per second
    int32_t envelope_head_count = 0;
    int32_t envelope_body_count = 0;
    int32_t envelope_tail_count = 0;
    std::vector<VoicePoint> envelope_points;
    NoiseDesign noise_design; // kind noise
};

struct ToneEnvelopePoint {
    int32_t frames; // segment length in output frames
    int32_t volume; // 0..128
};

struct VoiceTone {
    float step = 0.0f; // source frames per output frame at speed 1.0
    int32_t head_frames = 0;
    int32_t body_frames = 0; // played length (once-through end / loop wrap)
    int32_t tail_frames = 0;
    std::vector<uint8_t> samples; // frames in the stream's format
    int32_t attack_point_count = 0;
    int32_t sustain_point_count = 0;
    int32_t release_point_count = 0;
    std::vector<ToneEnvelopePoint> envelope_points;
};

struct Voice {
    int32_t key = 0; // 1/256 semitone
    float tuning = 0.0f;
    int32_t unit_count = 0;
    std::vector<VoiceUnit> units;
    std::vector<VoiceTone> tones; // parallel to units
};

// Tone-lifetime guard. The mixer reads a playing tone's samples and envelope points by
// reference, so rebuilding or freeing tones that a play still reads is a use after free on the
// streaming thread. In sanitizer and debug builds (MURMEL_TONE_GUARD) the sound stream installs
// a check while it is open; Voice_BuildTones, Voice_ReleaseTones and Voice_AllocateUnits call it
// before they drop tone data, and it ends the program with a message naming the play slot.
#if defined(MURMEL_SANITIZER_BUILD) || !defined(NDEBUG)
#define MURMEL_TONE_GUARD 1
#endif
// Interface thread. Ends the program when a play still reads any of tones[0 .. count).
typedef void (*ToneLifetimeCheck)(const VoiceTone* tones, int32_t count, const char* operation);
// Interface thread. Installs the check (null removes it). The sound stream installs it on
// open and removes it on release.
void Voice_SetToneLifetimeCheck(ToneLifetimeCheck check);
// Interface thread. Runs the installed check, if any; does nothing unless MURMEL_TONE_GUARD.
void Voice_CheckToneLifetime(const VoiceTone* tones, int32_t count, const char* operation);

// Drops the unit and tone arrays and allocates `count` zeroed units and tones.
bool Voice_AllocateUnits(Voice* voice, int32_t count);
void VoiceUnit_InitializePcm(VoiceUnit* unit);
void VoiceUnit_InitializeNoise(VoiceUnit* unit);
// Frees each unit's contents (noise design, envelope and wave points, PCM data).
void Voice_ReleaseUnits(VoiceUnit* units, int32_t count);
// Reads a .qvvoice file from an open descriptor into the voice.
bool VoiceFile_Read(DataDescriptor* descriptor, Voice* voice, bool* newer_format);
