// The tests' capture back-end and the stream's test hooks (output/stream_test_backend.h).
//
// Built into a library of its own (murmeloutput_testing) that only tests and benchmarks link:
// the program cannot reach any of this. The capture back-end has no device and no thread; the
// test runs each buffer event itself through SoundStream_TestFill.
#include "tests/support/stream_test_backend.h"

#include <atomic>
#include <mutex>

#include "engine/output/stream_state.h"

namespace {

std::atomic<StreamTestRefusal> g_refusal{nullptr};

bool StartCapture() {
    const StreamTestRefusal refuse = g_refusal.load();
    return refuse == nullptr || !refuse(&g_stream.params);
}

bool StopCapture() {
    return true;
}

const StreamBackend kTestBackend{"test", StartCapture, StopCapture};

} // namespace

void SoundStream_SetTestRefusal(StreamTestRefusal refuse) {
    g_refusal.store(refuse);
}

void SoundStream_UseTestBackend(bool use) {
    g_stream_backend_override.store(use ? &kTestBackend : nullptr);
}

bool SoundStream_TestFill(uint8_t* region1, int32_t bytes1, uint8_t* region2, int32_t bytes2) {
    {
        std::lock_guard<std::mutex> guard(g_stream.lock);
        if (!g_stream.open.load() || g_stream.backend != &kTestBackend) return false;
    }
    SoundStream_FillStep(region1, bytes1, region2, bytes2);
    SoundStream_NotifyStatus();
    return true;
}

void SoundStream_SetAlsaDeviceName(const char* name) {
    g_alsa_device_name = name != nullptr && name[0] != '\0' ? name : "default";
}

uint8_t VoiceMixer_TestFrameCounter(int32_t bits_per_sample) {
    std::lock_guard<std::mutex> guard(g_stream.lock);
    return bits_per_sample == 8 ? g_mixer_frame_counter_8 : g_mixer_frame_counter_16;
}

uint64_t SoundStream_TestEpoch() {
    std::lock_guard<std::mutex> guard(g_stream.lock);
    return g_stream.epoch;
}

bool SoundStream_TestFillForEpoch(uint64_t epoch, uint8_t* region, int32_t bytes) {
    return SoundStream_FillStepForEpoch(epoch, region, bytes, nullptr, 0, nullptr);
}
