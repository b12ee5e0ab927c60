// Sound stream: open and release, the fill step, the format query and the test back-end.
//
//   SoundStream_Initialize / SoundStream_Release   module lifecycle, back-end choice
//   SoundStream_FillStep                           one buffer refill under the lock
//   SoundStream_GetFormat                          format of the open stream, no lock
//
// The device back-ends live in their own files (output/stream_alsa.cpp, output/stream_sdl.cpp)
// behind StreamBackend; the tests' capture back-end is in a library of its own.
#include "engine/output/sound_stream.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/output/stream_state.h"
#include "engine/output/voice_mixer.h"

StreamState& g_stream = *new StreamState();
std::atomic<const StreamBackend*> g_stream_backend_override{nullptr};

namespace {

// Largest values accepted for the slot table; the program asks for 16 slots of 2 tones.
constexpr int32_t kMaxSlotCount = 1024;
constexpr int32_t kMaxTonesPerSlot = 64;
// Largest buffer accepted: about 21 s at 48000 Hz, far beyond the 1 s the settings offer.
constexpr int32_t kMaxBufferFrames = 1 << 20;
constexpr int32_t kMaxSamplesPerSecond = 1000000;

void PrintFatal(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

StreamFatalHandler g_fatal_handler = PrintFatal;

// The formats the mixer can write: 1 or 2 channels of 8 or 16 bits, a positive rate and a
// positive buffer length that keeps every byte count within int32.
bool FormatSupported(const StreamParams& params) {
    if (params.channels != 1 && params.channels != 2) return false;
    if (params.bits_per_sample != 8 && params.bits_per_sample != 16) return false;
    if (params.samples_per_second <= 0 || params.samples_per_second > kMaxSamplesPerSecond)
        return false;
    if (params.buffer_frames <= 0 || params.buffer_frames > kMaxBufferFrames) return false;
    return true;
}

void FreeSlots() {
    g_stream.players.clear();
    g_stream.players.shrink_to_fit();
    g_stream.tones.clear();
    g_stream.tones.shrink_to_fit();
    g_stream.slot_count = 0;
    g_stream.tones_per_slot = 0;
}

bool AllocateSlots(int32_t slot_count, int32_t tones_per_slot) {
    try {
        g_stream.players.assign(static_cast<size_t>(slot_count), VoicePlayer{});
        g_stream.tones.assign(static_cast<size_t>(slot_count) * tones_per_slot, ToneState{});
    } catch (const std::bad_alloc&) {
        FreeSlots();
        return false;
    }
    for (int32_t s = 0; s < slot_count; ++s) {
        g_stream.players[s].tones =
            tones_per_slot > 0 ? &g_stream.tones[static_cast<size_t>(s) * tones_per_slot] : nullptr;
    }
    g_stream.slot_count = slot_count;
    g_stream.tones_per_slot = tones_per_slot;
    return true;
}

void SetOpen(bool open) {
    std::lock_guard<std::mutex> guard(g_stream.lock);
    g_stream.open.store(open);
}

} // namespace

bool SoundStream_Initialize(const StreamParams* params, int32_t slot_count,
                            int32_t tones_per_slot) {
    if (g_stream.open.load()) return false;
    if (params == nullptr || !FormatSupported(*params)) return false;
    if (slot_count < 0 || slot_count > kMaxSlotCount) return false;
    if (tones_per_slot < 0 || tones_per_slot > kMaxTonesPerSlot) return false;

    if (!AllocateSlots(slot_count, tones_per_slot)) return false;
    g_stream.params = *params;
    g_stream.fade_frames = params->samples_per_second / 100;
    g_stream.sample_limit = params->bits_per_sample == 8 ? 127 : 32767;

    const StreamBackend* backend = g_stream_backend_override.load();
    if (backend == nullptr) backend = params->use_direct_sound ? &kSdlBackend : &kAlsaBackend;
    {
        // Open before the device starts, so that the first buffer it asks for is refilled.
        std::lock_guard<std::mutex> guard(g_stream.lock);
        g_stream.backend = backend;
        ++g_stream.epoch;
        g_stream.open.store(true);
    }

    if (backend->start()) {
        VoiceMixer_InstallToneGuard();
        return true;
    }

    {
        std::lock_guard<std::mutex> guard(g_stream.lock);
        g_stream.open.store(false);
        g_stream.backend = nullptr;
    }
    FreeSlots();
    return false;
}

namespace {

bool Release(bool wait_for_device) {
    if (!g_stream.open.load()) return false;
    // From here on the streaming thread refills nothing.
    SetOpen(false);

    VoiceMixer_RemoveToneGuard();
    const StreamBackend* backend = g_stream.backend;
    const bool device_closed = !wait_for_device && backend->stop_later != nullptr
                                   ? backend->stop_later()
                                   : backend->stop();
    if (!device_closed) g_fatal_handler("release WAVEMAPPER", "fatal");

    {
        std::lock_guard<std::mutex> guard(g_stream.lock);
        g_stream.backend = nullptr;
    }
    // The streaming thread has ended, or (closing later) refills nothing for this stream any
    // more: nothing reads the slot table.
    FreeSlots();
    return true;
}

} // namespace

bool SoundStream_Release() {
    return Release(true);
}

bool SoundStream_ReleaseForRestart() {
    return Release(false);
}

bool SoundStream_IsOpen() {
    return g_stream.open.load();
}

bool SoundStream_FormatSupported(const StreamParams* params) {
    return params != nullptr && FormatSupported(*params);
}

void SoundStream_SetFatalHandler(StreamFatalHandler handler) {
    g_fatal_handler = handler != nullptr ? handler : PrintFatal;
}

namespace {

// Under the lock.
bool FillLocked(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2) {
    if (region1 == nullptr || bytes1 < 0) bytes1 = 0;
    if (region2 == nullptr || bytes2 < 0) bytes2 = 0;
    if (!g_stream.open.load(std::memory_order_relaxed)) return false;
    // A song renderer would write its output here; nothing ever plays a song, so the buffer
    // starts as silence.
    const int silence = g_stream.params.bits_per_sample == 8 ? 0x80 : 0;
    if (bytes1 > 0) std::memset(region1, silence, static_cast<size_t>(bytes1));
    if (bytes2 > 0) std::memset(region2, silence, static_cast<size_t>(bytes2));
    VoiceMixer_Mix(region1, bytes1, region2, bytes2);
    return true;
}

} // namespace

bool SoundStream_FillStep(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2) {
    std::lock_guard<std::mutex> guard(g_stream.lock);
    return FillLocked(region1, bytes1, region2, bytes2);
}

bool SoundStream_FillStepForEpoch(uint64_t epoch, uint8_t* region1, int32_t bytes1,
                                  uint8_t* region2, int32_t bytes2,
                                  StreamStatusCallback* status_callback) {
    std::lock_guard<std::mutex> guard(g_stream.lock);
    if (g_stream.epoch != epoch) return false;
    if (!FillLocked(region1, bytes1, region2, bytes2)) return false;
    if (status_callback != nullptr) *status_callback = g_stream.params.status_callback;
    return true;
}

void SoundStream_NotifyStatus() {
    // The parameters change only while no streaming thread exists.
    const StreamStatusCallback status_callback = g_stream.params.status_callback;
    // The song player's position and end flag: no song ever plays.
    if (status_callback != nullptr) status_callback(0, 0);
}

bool SoundStream_GetFormat(int32_t* channels, int32_t* samples_per_second, int32_t* bits_per_sample,
                           int32_t* buffer_frames) {
    const bool open = g_stream.open.load();
    if (channels != nullptr) *channels = open ? g_stream.params.channels : 0;
    if (samples_per_second != nullptr)
        *samples_per_second = open ? g_stream.params.samples_per_second : 0;
    if (bits_per_sample != nullptr) *bits_per_sample = open ? g_stream.params.bits_per_sample : 0;
    if (buffer_frames != nullptr) *buffer_frames = open ? g_stream.params.buffer_frames : 0;
    return open;
}
