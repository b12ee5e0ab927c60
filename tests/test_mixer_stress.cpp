// Play control against a live streaming thread: thousands of starts, stops (both kinds),
// speed changes and format queries from this thread while the stream mixes 64-frame buffers
// on its own, with reopenings in between. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/output/voice_mixer.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_test_backend.h"

namespace {

// Counts calls of the status callback. The streaming thread makes those calls while the test
// thread reads the count, so the counter is atomic.
std::atomic<int> g_buffer_events{0};

// Registered as params.status_callback. It ignores both arguments, and each call counts as one
// buffer event.
void CountBufferEvent(int32_t, int32_t) {
    g_buffer_events.fetch_add(1);
}

// Waits for count more events than were seen on entry. It polls every 200 µs and returns false
// after 20 s, so a stalled stream fails the assertion instead of hanging the test.
bool WaitForBufferEvents(int count) {
    const int target = g_buffer_events.load() + count;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_buffer_events.load() < target) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The test parameter: a name for printing, and the use_direct_sound value passed on to
// MakeStreamParams.
struct Backend {
    const char* name;
    int32_t use_direct_sound;
};

// Lets gtest print a parameter by its name instead of as raw bytes.
void PrintTo(const Backend& backend, std::ostream* out) {
    *out << backend.name;
}

class MixerStressTest : public ::testing::TestWithParam<Backend> {
  protected:
    // Turns the test backend off so the stream opens for real. SDL is pointed at its dummy driver
    // and ALSA at its null device, so neither backend needs sound hardware.
    void SetUp() override {
        SoundStream_UseTestBackend(false);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundStream_SetAlsaDeviceName("null");
    }
    // Releases the stream even when an assertion ended the test mid-round, and resets the ALSA
    // device name with nullptr.
    void TearDown() override {
        SoundStream_Release();
        SoundStream_SetAlsaDeviceName(nullptr);
    }
};

TEST_P(MixerStressTest, PlayControlWhileTheStreamingThreadMixes) {
    // Tones with and without envelopes, short and long, in both formats the test opens.
    VoiceTone tones16[2] = {MakeConstantTone16(12000, 37, 2), MakeConstantTone16(-9000, 500, 2)};
    // The long 16-bit tone gets a one-point attack and a one-point release, so both envelope paths
    // run during mixing.
    tones16[1].attack_point_count = 1;
    tones16[1].release_point_count = 1;
    tones16[1].envelope_points = {{30, 128}, {40, 0}};
    VoiceTone tones8[2] = {MakeTone8({200, 60, 180, 90}), MakeTone8({140, 120, 150})};
    // The steps are not whole numbers: one is below 1 and one is above 1.
    tones8[0].step = 0.7f;
    tones8[1].step = 1.9f;

    // A fixed seed gives the same operation sequence on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    int32_t last_id = 0;
    int64_t operations = 0;
    for (int round = 0; round < 6; ++round) {
        // Even rounds open 16-bit stereo at 44100 Hz and odd rounds 8-bit mono at 22050 Hz, both
        // with 64-frame buffers. Over six rounds the stream is reopened five times, switching
        // format each time.
        const bool stereo16 = round % 2 == 0;
        StreamParams params = MakeStreamParams(stereo16 ? 2 : 1, stereo16 ? 44100 : 22050,
                                               stereo16 ? 16 : 8, 64, GetParam().use_direct_sound);
        params.status_callback = CountBufferEvent;
        ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2)) << "round " << round;
        const VoiceTone* tones = stereo16 ? tones16 : tones8;
        const int events_at_open = g_buffer_events.load();
        // Ids carry on from earlier rounds, so the cleanup loop only needs this round's range.
        const int32_t first_id_of_round = last_id + 1;

        std::vector<int32_t> live;
        for (int i = 0; i < 4000; ++i, ++operations) {
            // Out of ten draws, 0–3 start a voice, 4–5 stop one, 6–8 change a speed and 9 queries
            // the format. With no live id, the draw always starts a voice, so stop and speed
            // always have a target.
            const int what = static_cast<int>(random() % 10);
            if (what < 4 || live.empty()) {
                const int32_t id = VoicePlayer_Start(tones, 1 + static_cast<int32_t>(random() % 2),
                                                     static_cast<int32_t>(random() % 2), 1.0f,
                                                     static_cast<int32_t>(random() % 30), -1, -1);
                // A result of -1 means nothing started. Any other id must exceed every earlier
                // one, across rounds as well.
                if (id != -1) {
                    ASSERT_GT(id, last_id) << "ids must keep counting";
                    last_id = id;
                    live.push_back(id);
                }
            } else if (what < 6) {
                // Picks a random live id, stops it with kind 0 or 1, and drops it from the test's
                // list.
                const size_t at = random() % live.size();
                VoicePlayer_Stop(live[at], static_cast<int32_t>(random() % 2));
                live.erase(live.begin() + static_cast<long>(at));
            } else if (what < 9) {
                // The speed is 0.25 + k·0.5 for k from 0 to 7, so it ranges from 0.25 to 3.75.
                VoicePlayer_SetSpeed(live[random() % live.size()],
                                     0.25f + static_cast<float>(random() % 8) * 0.5f);
            } else {
                int32_t channels = 0;
                // Only the channel count is requested; the other outputs are passed as nullptr.
                ASSERT_TRUE(SoundStream_GetFormat(&channels, nullptr, nullptr, nullptr));
                ASSERT_EQ(channels, stereo16 ? 2 : 1);
            }
            // Spreads the operations over some tens of buffers.
            if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        // At least 10 callbacks during the 4000 operations show that mixing really overlapped
        // them.
        EXPECT_GE(g_buffer_events.load() - events_at_open, 10)
            << "the streaming thread hardly ran during the operations";

        // Everything stopped at once: every slot is free again for the next starts.
        for (int32_t id = first_id_of_round; id <= last_id; ++id)
            VoicePlayer_Stop(id, 1);
        // After this round's ids are all stopped with kind 1, sixteen starts must succeed and a
        // seventeenth must fail. This shows that the stopped voices gave their slots back at once
        // and that sixteen starts fill every slot.
        for (int i = 0; i < 16; ++i) {
            const int32_t id = VoicePlayer_Start(tones, 2, 1, 1.0f, 100, -1, -1);
            ASSERT_NE(id, -1) << "slot " << i << " was not freed";
            last_id = id;
        }
        EXPECT_EQ(VoicePlayer_Start(tones, 2, 1, 1.0f, 100, -1, -1), -1);
        // Lets at least two buffers mix all sixteen tones before the release.
        ASSERT_TRUE(WaitForBufferEvents(2));
        // Released while it plays sixteen tones.
        ASSERT_TRUE(SoundStream_Release());
    }
    // 24000 operations confirm that no round ended early.
    EXPECT_EQ(operations, 6 * 4000);
}

// Runs the test once per backend. The lambda names each instance after its backend, for example
// …/alsa_null.
INSTANTIATE_TEST_SUITE_P(Devices, MixerStressTest,
                         ::testing::Values(Backend{.name = "alsa_null", .use_direct_sound = 0},
                                           Backend{.name = "sdl_dummy", .use_direct_sound = 1}),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
