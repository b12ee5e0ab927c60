// The sound stream on its real back-ends, with no sound card: ALSA's "null" device (and its
// "file" plug-in, which records what the stream writes) for "wave mapper", SDL2's "dummy"
// (and "disk", which records) drivers for "direct sound".
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/output/voice_mixer.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_test_backend.h"
#include "tests/support/test_files.h"

namespace {

std::atomic<int> g_buffer_events{0};

void CountBufferEvent(int32_t, int32_t) {
    g_buffer_events.fetch_add(1);
}

using ThreadIds = std::set<std::string>;

// The ids of this process's threads.
ThreadIds Threads() {
    // A sanitizer may start a helper thread of its own with the first thread the process
    // creates: one short thread first keeps that out of the comparisons.
    static const bool warmed_up = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed_up;
    ThreadIds ids;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return ids;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ids.insert(entry->d_name);
    closedir(dir);
    return ids;
}

// True when every thread running now already ran at `before`. A thread of `before` may have
// gone. The kernel lists a thread for a moment after pthread_join returns, so a joined thread
// gets a short grace; a thread still running (never joined) stays and fails the check.
::testing::AssertionResult NoThreadsBeyond(const ThreadIds& before) {
    ThreadIds extra;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (;;) {
        extra.clear();
        for (const std::string& id : Threads())
            if (before.count(id) == 0) extra.insert(id);
        if (extra.empty()) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << extra.size() << " thread(s) beyond those before:";
    for (const std::string& id : extra)
        failure << ' ' << id;
    return failure;
}

bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool WaitForBufferEvents(int count) {
    const int target = g_buffer_events.load() + count;
    return WaitUntil([target] { return g_buffer_events.load() >= target; });
}

// Which real back-end a test opens and how it is reached without a sound card.
struct Backend {
    const char* name;
    int32_t use_direct_sound;
    const char* device; // ALSA device name or SDL audio driver
};

void PrintTo(const Backend& backend, std::ostream* out) {
    *out << backend.name;
}

void SelectDevice(const Backend& backend, const std::string& device) {
    if (backend.use_direct_sound != 0)
        setenv("SDL_AUDIODRIVER", device.c_str(), 1);
    else
        SoundStream_SetAlsaDeviceName(device.c_str());
}

StreamParams Params(const Backend& backend, int32_t channels, int32_t rate, int32_t bits,
                    int32_t frames) {
    StreamParams params = MakeStreamParams(channels, rate, bits, frames, backend.use_direct_sound);
    params.status_callback = CountBufferEvent;
    return params;
}

const Backend kAlsaNull{"alsa_null", 0, "null"};
const Backend kSdlDummy{"sdl_dummy", 1, "dummy"};

class RealBackendTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SoundStream_UseTestBackend(false);
        SelectDevice(GetParam(), GetParam().device);
    }
    void TearDown() override {
        SoundStream_Release();
        SoundStream_SetAlsaDeviceName(nullptr);
    }
};

TEST_P(RealBackendTest, OpensPlaysReleasesAndReopens) {
    const ThreadIds threads_before = Threads();
    StreamParams params = Params(GetParam(), 2, 44100, 16, 441);
    ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2));
    EXPECT_TRUE(SoundStream_IsOpen());
    EXPECT_EQ(SoundStream_GetSdlDevice() != 0, GetParam().use_direct_sound != 0);
    ASSERT_TRUE(WaitForBufferEvents(3)) << "the device asks for no buffers";

    // Sixteen short once-through plays fill every slot; only the streaming thread's mixing
    // can end them and free the slots for sixteen more.
    const VoiceTone tone = MakeConstantTone16(5000, 20, 2);
    for (int i = 0; i < 16; ++i)
        ASSERT_GE(VoicePlayer_Start(&tone, 1, 0, 1.0f, 100, -1, -1), 2);
    ASSERT_TRUE(WaitForBufferEvents(3));
    for (int i = 0; i < 16; ++i)
        EXPECT_GE(VoicePlayer_Start(&tone, 1, 0, 1.0f, 100, -1, -1), 2);

    // A second open fails and the first one keeps playing.
    StreamParams other = Params(GetParam(), 1, 22050, 8, 220);
    EXPECT_FALSE(SoundStream_Initialize(&other, 16, 2));
    int32_t channels = 0;
    EXPECT_TRUE(SoundStream_GetFormat(&channels, nullptr, nullptr, nullptr));
    EXPECT_EQ(channels, 2);
    EXPECT_TRUE(WaitForBufferEvents(2));

    EXPECT_TRUE(SoundStream_Release());
    EXPECT_FALSE(SoundStream_IsOpen());
    EXPECT_EQ(SoundStream_GetSdlDevice(), 0u);
    EXPECT_TRUE(NoThreadsBeyond(threads_before)) << "the streaming thread outlived the release";
    EXPECT_FALSE(SoundStream_Release());

    // Reopen with another format.
    ASSERT_TRUE(SoundStream_Initialize(&other, 16, 2));
    EXPECT_TRUE(WaitForBufferEvents(2));
    const VoiceTone tone8 = MakeTone8({200, 201, 202});
    EXPECT_GE(VoicePlayer_Start(&tone8, 1, 1, 1.0f, 100, -1, -1), 2);
    EXPECT_TRUE(WaitForBufferEvents(2));
    EXPECT_TRUE(SoundStream_Release());
    EXPECT_TRUE(NoThreadsBeyond(threads_before));
}

struct RefusedCase {
    const char* name;
    int32_t channels;
    int32_t rate;
    int32_t bits;
    int32_t frames;
};

TEST_P(RealBackendTest, RefusedFormatFailsWithNothingLeftOpen) {
    const ThreadIds threads_before = Threads();
    const RefusedCase cases[] = {
        {.name = "24 bits", .channels = 2, .rate = 44100, .bits = 24, .frames = 441},
        {.name = "7 channels", .channels = 7, .rate = 44100, .bits = 16, .frames = 441},
        {.name = "0 channels", .channels = 0, .rate = 44100, .bits = 16, .frames = 441},
        {.name = "rate 0", .channels = 2, .rate = 0, .bits = 16, .frames = 441},
        {.name = "no buffer", .channels = 2, .rate = 44100, .bits = 16, .frames = 0},
        {.name = "negative buffer", .channels = 2, .rate = 44100, .bits = 16, .frames = -441},
    };
    for (const RefusedCase& c : cases) {
        StreamParams params = Params(GetParam(), c.channels, c.rate, c.bits, c.frames);
        EXPECT_FALSE(SoundStream_Initialize(&params, 16, 2)) << c.name;
        EXPECT_FALSE(SoundStream_IsOpen()) << c.name;
        EXPECT_FALSE(SoundStream_GetFormat(nullptr, nullptr, nullptr, nullptr)) << c.name;
        EXPECT_TRUE(NoThreadsBeyond(threads_before)) << c.name;
        EXPECT_FALSE(SoundStream_Release()) << c.name;
    }
    EXPECT_FALSE(SoundStream_Initialize(nullptr, 16, 2));
    StreamParams good = Params(GetParam(), 2, 44100, 16, 441);
    EXPECT_FALSE(SoundStream_Initialize(&good, -1, 2));
    ASSERT_TRUE(SoundStream_Initialize(&good, 16, 2));
    EXPECT_TRUE(WaitForBufferEvents(2));
}

TEST_P(RealBackendTest, MissingDeviceFailsWithNothingLeftOpen) {
    const ThreadIds threads_before = Threads();
    SelectDevice(GetParam(), "murmel_no_such_device");
    StreamParams params = Params(GetParam(), 2, 44100, 16, 441);
    EXPECT_FALSE(SoundStream_Initialize(&params, 16, 2));
    EXPECT_FALSE(SoundStream_IsOpen());
    EXPECT_EQ(SoundStream_GetSdlDevice(), 0u);
    EXPECT_TRUE(NoThreadsBeyond(threads_before));
    EXPECT_FALSE(SoundStream_Release());

    SelectDevice(GetParam(), GetParam().device);
    ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2));
    EXPECT_TRUE(WaitForBufferEvents(2));
}

// Config's restart: the old device may still be closing on a worker thread when the new one
// opens (SDL's dummy driver allows one device only, so there the new open waits for it). The
// new stream sounds with fresh slots, and the final release leaves no thread behind.
TEST_P(RealBackendTest, RestartOpensTheNewFormatAndTheLastReleaseWaitsForEveryDevice) {
    const ThreadIds threads_before = Threads();
    StreamParams first = Params(GetParam(), 2, 44100, 16, 441);
    StreamParams second = Params(GetParam(), 1, 22050, 8, 220);
    ASSERT_TRUE(SoundStream_Initialize(&first, 16, 2));
    ASSERT_TRUE(WaitForBufferEvents(2));
    const VoiceTone tone = MakeConstantTone16(5000, 44100, 2);
    ASSERT_GE(VoicePlayer_Start(&tone, 1, 0, 1.0f, 100, -1, -1), 2);

    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(SoundStream_ReleaseForRestart()) << round;
        EXPECT_FALSE(SoundStream_IsOpen()) << round;
        const StreamParams& next = round % 2 == 0 ? second : first;
        ASSERT_TRUE(SoundStream_Initialize(&next, 16, 2)) << round;
        int32_t channels = 0;
        EXPECT_TRUE(SoundStream_GetFormat(&channels, nullptr, nullptr, nullptr));
        EXPECT_EQ(channels, next.channels) << round;
        EXPECT_TRUE(WaitForBufferEvents(2)) << round;
    }
    // The play before the first restart ended with its stream: all 16 slots are free again.
    const VoiceTone short_tone = MakeConstantTone16(5000, 20, 2);
    for (int i = 0; i < 16; ++i)
        EXPECT_GE(VoicePlayer_Start(&short_tone, 1, 0, 1.0f, 100, -1, -1), 2) << i;

    EXPECT_TRUE(SoundStream_Release());
    EXPECT_FALSE(SoundStream_ReleaseForRestart());
    EXPECT_TRUE(NoThreadsBeyond(threads_before)) << "a closing device outlived the last release";
}

INSTANTIATE_TEST_SUITE_P(Devices, RealBackendTest, ::testing::Values(kAlsaNull, kSdlDummy),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(info.param.name);
                         });

// A device that is still closing after a restart refills with the epoch of its own stream and
// gets nothing from the new one: it must not advance the new stream's plays or write its
// format into its own buffer.
TEST(RestartEpoch, OnlyTheDeviceOfTheOpenStreamIsRefilled) {
    SoundStream_UseTestBackend(true);
    StreamParams params = MakeStreamParams(2, 44100, 16, 441, 0);
    ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2));
    const uint64_t old_epoch = SoundStream_TestEpoch();
    ASSERT_TRUE(SoundStream_ReleaseForRestart());
    uint8_t region[64];
    std::fill(std::begin(region), std::end(region), 0x55);
    EXPECT_FALSE(SoundStream_TestFillForEpoch(old_epoch, region, sizeof region)) << "closed stream";
    ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2));
    const uint64_t new_epoch = SoundStream_TestEpoch();
    EXPECT_NE(new_epoch, old_epoch);
    const VoiceTone tone = MakeConstantTone16(5000, 100, 2);
    ASSERT_GE(VoicePlayer_Start(&tone, 1, 0, 1.0f, 100, -1, -1), 2);
    const uint8_t counter = VoiceMixer_TestFrameCounter(16);

    EXPECT_FALSE(SoundStream_TestFillForEpoch(old_epoch, region, sizeof region));
    EXPECT_TRUE(std::all_of(std::begin(region), std::end(region), [](uint8_t b) {
        return b == 0x55;
    })) << "the old device's buffer was written";
    EXPECT_EQ(VoiceMixer_TestFrameCounter(16), counter) << "the old device advanced the mix";

    EXPECT_TRUE(SoundStream_TestFillForEpoch(new_epoch, region, sizeof region));
    EXPECT_NE(VoiceMixer_TestFrameCounter(16), counter);
    EXPECT_TRUE(std::any_of(std::begin(region), std::end(region), [](uint8_t b) { return b != 0; }))
        << "the open stream's device got no sound";
    EXPECT_TRUE(SoundStream_Release());
    SoundStream_UseTestBackend(false);
}

// A device whose own configuration takes one channel only: ALSA's "multi" plug-in over the
// null device, from a configuration file of the test's own.
TEST(AlsaFormatCheck, DeviceRefusingTheChannelCountFailsTheStartCleanly) {
    SoundStream_UseTestBackend(false);
    const std::string config =
        testing::TempDir() + "murmel_alsa_" + std::to_string(getpid()) + ".conf";
    {
        std::ofstream out(config);
        out << "pcm.murmel_mono_only {\n"
               "    type multi\n"
               "    slaves.a { pcm { type null } channels 1 }\n"
               "    bindings.0 { slave a channel 0 }\n"
               "}\n";
    }
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    SoundStream_SetAlsaDeviceName("murmel_mono_only");
    const ThreadIds threads_before = Threads();

    StreamParams stereo = Params(kAlsaNull, 2, 44100, 16, 441);
    EXPECT_FALSE(SoundStream_Initialize(&stereo, 16, 2));
    EXPECT_FALSE(SoundStream_IsOpen());
    EXPECT_TRUE(NoThreadsBeyond(threads_before));

    StreamParams mono = Params(kAlsaNull, 1, 44100, 16, 441);
    EXPECT_TRUE(SoundStream_Initialize(&mono, 16, 2));
    EXPECT_TRUE(WaitForBufferEvents(2));
    EXPECT_TRUE(SoundStream_Release());
    EXPECT_TRUE(NoThreadsBeyond(threads_before));

    unsetenv("ALSA_CONFIG_PATH");
    SoundStream_SetAlsaDeviceName(nullptr);
    std::remove(config.c_str());
}

// ---- what reaches the device ----

std::vector<int16_t> ReadSamples16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[i * 2]) |
                                          (static_cast<uint8_t>(bytes[i * 2 + 1]) << 8));
    return samples;
}

// Records 16-bit mono output of a looping tone (10000 at the default volume 104: 8125) with
// buffer_frames frames per buffer, refilled by the device in chunks of `chunk` frames. The
// recording starts with chunks of plain silence written before the first refill (the ALSA
// thread queues the silence; SDL may play some while the device is still paused); every
// refilled chunk after them must hold the mixer's output: silence or the tone, with the offset
// on every second frame. Chunks that the device takes while the stream closes are not
// refilled, so the check ends with the last refill seen before the release. Returns the number
// of leading silent chunks.
size_t CheckRecordedStream(const Backend& backend, const std::string& path,
                           int32_t buffer_frames = 441, size_t chunk = 441) {
    std::remove(path.c_str());
    StreamParams params = Params(backend, 1, 44100, 16, buffer_frames);
    const int events_before_open = g_buffer_events.load();
    EXPECT_TRUE(SoundStream_Initialize(&params, 16, 2));
    EXPECT_TRUE(WaitForBufferEvents(3));
    const VoiceTone tone = MakeConstantTone16(10000, 100);
    const int32_t id = VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1);
    EXPECT_TRUE(WaitForBufferEvents(6));
    VoicePlayer_Stop(id, 1);
    EXPECT_TRUE(WaitForBufferEvents(3));
    const size_t refills = static_cast<size_t>(g_buffer_events.load() - events_before_open);
    EXPECT_TRUE(SoundStream_Release());

    std::vector<int16_t> samples = ReadSamples16(path);
    std::remove(path.c_str());
    size_t lead_chunks = 0;
    while ((lead_chunks + 1) * chunk <= samples.size() &&
           std::all_of(samples.begin() + static_cast<long>(lead_chunks * chunk),
                       samples.begin() + static_cast<long>((lead_chunks + 1) * chunk),
                       [](int16_t value) { return value == 0; }))
        ++lead_chunks;
    const size_t first = lead_chunks * chunk;
    EXPECT_GE(samples.size(), first + chunk * 9) << "recording too short";
    if (samples.size() > first + refills * chunk) samples.resize(first + refills * chunk);
    size_t tone_samples = 0;
    for (size_t i = first; i < samples.size(); ++i) {
        const int32_t value = samples[i];
        if (!(value == 0 || value == 256 || value == 8125 || value == 8381)) {
            ADD_FAILURE() << "sample " << i << " is " << value;
            break;
        }
        if (value >= 8125) ++tone_samples;
        if (i > first) {
            const bool raised = value == 256 || value == 8381;
            const bool previous_raised = samples[i - 1] == 256 || samples[i - 1] == 8381;
            if (raised == previous_raised) {
                ADD_FAILURE() << "offset does not alternate at sample " << i << " (" << value
                              << " after " << samples[i - 1] << ")";
                break;
            }
        }
    }
    EXPECT_GE(tone_samples, chunk * 3);
    return lead_chunks;
}

TEST(RecordedStream, AlsaFilePluginReceivesSilenceThenTheMix) {
    SoundStream_UseTestBackend(false);
    const std::string path =
        testing::TempDir() + "murmel_alsa_" + std::to_string(getpid()) + ".raw";
    SoundStream_SetAlsaDeviceName(("file:FILE=" + path + ",FORMAT=raw").c_str());
    // The thread queues two buffers of plain silence before the first refill.
    EXPECT_EQ(CheckRecordedStream(kAlsaNull, path), 2u);
    SoundStream_SetAlsaDeviceName(nullptr);
}

TEST(RecordedStream, SdlDiskDriverReceivesTheMix) {
    SoundStream_UseTestBackend(false);
    const std::string path = testing::TempDir() + "murmel_sdl_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    CheckRecordedStream(kSdlDummy, path);
}

// Config Ok with nothing changed on SDL2's disk driver, which writes every device to one file:
// the new device starts the recording afresh and it grows with what the new stream plays. (When
// the new device opened while the old one still closed, the old one put its length back and
// the recording stood still for as long as it had run.)
TEST(RecordedStream, SdlDiskRestartRecordsOnFromTheNewDevice) {
    SoundStream_UseTestBackend(false);
    const std::string path =
        testing::TempDir() + "murmel_sdl_restart_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    const auto size = [&] { return static_cast<int64_t>(testfiles::ReadFile(path).size()); };
    StreamParams params = MakeStreamParams(2, 44100, 16, 4410, 1);
    ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int64_t before = size();
    ASSERT_GT(before, 44100 * 4 / 2) << "the first device recorded too little";
    ASSERT_TRUE(SoundStream_ReleaseForRestart());
    ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2));
    // Once the old device has surely closed (it drains for two buffer lengths), the recording
    // holds less than before, and it grows.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    int64_t first = -1;
    const bool grows = WaitUntil(
        [&] {
            const int64_t now = size();
            if (now >= before) return false;
            if (first < 0) first = now;
            return now > first;
        },
        1000);
    EXPECT_TRUE(grows) << "before " << before << ", now " << size();
    EXPECT_TRUE(SoundStream_Release());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::remove(path.c_str());
}

// Devices that grant other sizes than the stream asks for (a ring of two buffers of buffer
// frames in periods of buffer frames): a test device that plays in real time and grants only
// its own fixed period and ring, as dmix does. The stream must sound, refilling in the granted
// period (at most half the ring) and queuing its silence up to two buffers or the ring.
struct FixedDeviceCase {
    const char* name;
    int32_t period_frames; // what the device grants
    int32_t ring_frames;
    int32_t buffer_frames; // what the stream asks for
    size_t lead_chunks;    // chunks of silence queued at the start
};

void PrintTo(const FixedDeviceCase& c, std::ostream* out) {
    *out << c.name;
}

class FixedDeviceTest : public ::testing::TestWithParam<FixedDeviceCase> {
  protected:
    void SetUp() override {
        SoundStream_UseTestBackend(false);
        const FixedDeviceCase& c = GetParam();
        // A file name of its own per case: ALSA keeps a configuration it has read for as long
        // as the file's name, inode and modification second stay the same.
        const std::string base =
            testing::TempDir() + "murmel_fixed_" + c.name + "_" + std::to_string(getpid());
        config_ = base + ".conf";
        recording_ = base + ".raw";
        std::ofstream out(config_);
        out << "pcm_type.murmel_fixed { lib \"" << MURMEL_ALSA_FIXED_DEVICE << "\" }\n"
            << "pcm.murmel_fixed { type murmel_fixed file \"" << recording_
            << "\" channels 1 period_size " << c.period_frames << " buffer_size " << c.ring_frames
            << " }\n";
        out.close();
        setenv("ALSA_CONFIG_PATH", config_.c_str(), 1);
        SoundStream_SetAlsaDeviceName("murmel_fixed");
    }
    void TearDown() override {
        SoundStream_Release();
        unsetenv("ALSA_CONFIG_PATH");
        SoundStream_SetAlsaDeviceName(nullptr);
        std::remove(config_.c_str());
        std::remove(recording_.c_str());
    }

    std::string config_;
    std::string recording_;
};

TEST_P(FixedDeviceTest, StreamSoundsInTheGrantedPeriods) {
    const FixedDeviceCase& c = GetParam();
    const size_t chunk = static_cast<size_t>(std::min(c.period_frames, c.ring_frames / 2));
    EXPECT_EQ(CheckRecordedStream(kAlsaNull, recording_, c.buffer_frames, chunk), c.lead_chunks);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FixedDeviceTest,
    ::testing::Values(
        // A 0.25 s buffer on a ring of 93 ms: the ring holds not even one buffer.
        FixedDeviceCase{.name = "RingShorterThanOneBuffer",
                        .period_frames = 1024,
                        .ring_frames = 4096,
                        .buffer_frames = 11025,
                        .lead_chunks = 4},
        // Two buffers of 10 ms do not fit the ring of 512 frames.
        FixedDeviceCase{.name = "RingShorterThanTwoBuffers",
                        .period_frames = 256,
                        .ring_frames = 512,
                        .buffer_frames = 441,
                        .lead_chunks = 2},
        // Periods far longer than the buffers asked for.
        FixedDeviceCase{.name = "PeriodLongerThanTheBuffer",
                        .period_frames = 2048,
                        .ring_frames = 4096,
                        .buffer_frames = 441,
                        .lead_chunks = 2}),
    [](const ::testing::TestParamInfo<FixedDeviceCase>& info) {
        return std::string(info.param.name);
    });

// Opening the SDL2 device must not take the process's signals over (SDL would install its
// own SIGINT and SIGTERM handlers, and Ctrl-C and kill would stop working), not even when the
// environment asks SDL for them.
TEST(SdlSignals, OpeningTheDeviceLeavesSigintAndSigtermAlone) {
    SoundStream_UseTestBackend(false);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "0", 1);
    const int signals[] = {SIGINT, SIGTERM};
    struct sigaction before[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(sigaction(signals[i], nullptr, &before[i]), 0);

    StreamParams params = Params(kSdlDummy, 2, 44100, 16, 441);
    ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2));
    ASSERT_NE(SoundStream_GetSdlDevice(), 0u);
    ASSERT_TRUE(WaitForBufferEvents(2));
    for (int i = 0; i < 2; ++i) {
        struct sigaction now;
        ASSERT_EQ(sigaction(signals[i], nullptr, &now), 0);
        EXPECT_EQ(reinterpret_cast<void*>(now.sa_handler),
                  reinterpret_cast<void*>(before[i].sa_handler))
            << "signal " << signals[i] << " has another handler while the device is open";
        EXPECT_EQ(now.sa_flags, before[i].sa_flags) << "signal " << signals[i];
    }
    EXPECT_TRUE(SoundStream_Release());
    unsetenv("SDL_NO_SIGNAL_HANDLERS");
}

} // namespace
