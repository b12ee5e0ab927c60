// Voice mixer and play control on the test back-end: every fill is run by the test and its
// bytes are checked. Counters are read before each fill, so the alternating offset is known
// whatever ran earlier in the process.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/output/voice_mixer.h"
#include "engine/sources/voice_build.h"
#include "tests/support/reference_mixer.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_test_backend.h"

namespace {

class VoiceMixerTest : public ::testing::Test {
  protected:
    // Runs after every test, also after a failed assertion, so the next test finds no stream and
    // the test back-end off. Release returns false when no stream is open, as
    // ClosedStreamReportsNothingAndReleaseFails checks, so its result is not checked here.
    void TearDown() override {
        SoundStream_Release();
        SoundStream_UseTestBackend(false);
    }

    // Fills `frames` frames of 16-bit output and returns them without the alternating offset.
    std::vector<int32_t> Mixed16(int32_t frames) {
        // The result holds frames * channels values, interleaved. A stereo call of 2 frames gives
        // 4 values.
        int32_t channels = 0;
        SoundStream_GetFormat(&channels, nullptr, nullptr, nullptr);
        // Read before the fill because the fill moves the counter on by one per frame. Read
        // afterwards, the raised frames would be matched against the wrong positions.
        const uint8_t counter = VoiceMixer_TestFrameCounter(16);
        return WithoutOffset16(Fill16(frames), channels, counter);
    }
};

// ---- play ids and slots ----

TEST_F(VoiceMixerTest, IdsCountOnAcrossReopeningAndClosedStreamReturnsLastId) {
    // Constant sample 100 for 16 frames. Its level does not matter here; only the returned ids are
    // checked.
    const VoiceTone tone = MakeConstantTone16(100, 16);
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    // Ids are counted per process, so the first value depends on earlier tests. Only the floor of
    // 2 and the step of one between starts are fixed.
    const int32_t first = VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1);
    EXPECT_GE(first, 2);
    EXPECT_EQ(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1), first + 1);
    // The id counter is kept across Release.
    ASSERT_TRUE(SoundStream_Release());

    // Closed: nothing starts, the last issued id comes back.
    EXPECT_EQ(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1), first + 1);

    // Reopened in another format, the counter still goes on. Even a start with a tone count of 0
    // issues the next id, first + 2.
    ASSERT_TRUE(OpenTestStream(2, 22050, 16));
    EXPECT_EQ(VoicePlayer_Start(&tone, 0, 1, 1.0f, 100, -1, -1), first + 2);
}

TEST_F(VoiceMixerTest, SeventeenthStartFailsAndStopOfMinusOneDoesNothing) {
    const VoiceTone tone = MakeConstantTone16(100, 16);
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    std::vector<int32_t> ids;
    // Fills all 16 slots. Each start takes the next id.
    for (int i = 0; i < 16; ++i)
        ids.push_back(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1));
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(ids[i], ids[i - 1] + 1);
    EXPECT_EQ(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1), -1);
    // The failed start issued no id.
    VoicePlayer_Stop(-1, 1);
    // Ids start at 2, so -1 and 0 match no play. Neither stop frees a slot, so the next start
    // still fails.
    VoicePlayer_Stop(0, 1);
    EXPECT_EQ(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1), -1);

    // Freeing one slot lets exactly one more start in. Its id, ids[15] + 1, shows the failed
    // starts used up no ids.
    VoicePlayer_Stop(ids[5], 1);
    EXPECT_EQ(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1), ids[15] + 1);
    EXPECT_EQ(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1), -1);
}

// ---- silence and the alternating offset ----

struct SilenceCase {
    int32_t channels;
    int32_t bits;
};

// Runs the silence check once for each channel count and sample width in the Formats list below.
class SilenceTest : public VoiceMixerTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTest, NothingPlayingAlternatesFrameByFrameOverBothRegions) {
    const SilenceCase c = GetParam();
    ASSERT_TRUE(OpenTestStream(c.channels, 44100, c.bits));
    // 1 byte per sample at 8 bits, 2 at 16.
    const int32_t sample_bytes = c.bits / 8;
    // 7 frames, split inside a frame on stereo: the second region continues the first.
    const int32_t frames = 7;
    // The buffer is prefilled with 0x5A, a value that never appears in the expected output. The
    // checks can only pass if the fill writes every byte of both regions.
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * c.channels * sample_bytes, 0x5A);
    // Mono 16-bit: (1 * 3 + 1) * 2 = 8 bytes, whole frames 0..3. Stereo 16-bit: (2 * 3 + 1) * 2 =
    // 14 bytes, frames 0..2 plus channel 0 of frame 3. The second region must pick up mid-frame.
    const int32_t split = (c.channels * 3 + 1) * sample_bytes;
    const uint8_t counter = VoiceMixer_TestFrameCounter(c.bits);
    ASSERT_TRUE(SoundStream_TestFill(bytes.data(), split, bytes.data() + split,
                                     static_cast<int32_t>(bytes.size()) - split));
    for (int32_t f = 0; f < frames; ++f) {
        for (int32_t ch = 0; ch < c.channels; ++ch) {
            const size_t at = (static_cast<size_t>(f) * c.channels + ch) * sample_bytes;
            // The offset is per frame, so every channel of a frame is raised or not together.
            const bool raised = OffsetAt(counter, f);
            if (c.bits == 8) {
                // 8-bit silence is the centre byte 0x80. The offset adds one step to it.
                EXPECT_EQ(bytes[at], raised ? 0x81 : 0x80) << "frame " << f << " channel " << ch;
            } else {
                // Samples are little-endian: low byte first, then the high byte shifted up 8. The
                // cast to int16_t restores the sign. Silence is 0 and the offset is 256.
                const int32_t value = static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
                EXPECT_EQ(value, raised ? 256 : 0) << "frame " << f << " channel " << ch;
            }
        }
    }
    // The counter moves on once per frame, not per region or per sample: 7 frames on stereo too.
    // The uint8_t cast makes the compare wrap at 256 as the counter does.
    EXPECT_EQ(VoiceMixer_TestFrameCounter(c.bits), static_cast<uint8_t>(counter + frames));
}

INSTANTIATE_TEST_SUITE_P(Formats, SilenceTest,
                         ::testing::Values(SilenceCase{.channels = 1, .bits = 8},
                                           SilenceCase{.channels = 2, .bits = 8},
                                           SilenceCase{.channels = 1, .bits = 16},
                                           SilenceCase{.channels = 2, .bits = 16}));

// ---- one frame's value: volume, pan, 8-bit scaling ----

struct LevelCase {
    // Used in failure messages and, with its non-alphanumeric characters replaced, as the test
    // name suffix.
    const char* name;
    int32_t channels;
    int32_t bits;
    int32_t pan;         // -1: default 64
    int32_t volume;      // -1: default 104
    int32_t sample;      // 16-bit source sample, or 8-bit source byte
    int32_t expected[2]; // output per channel, without the alternating offset
};

class LevelTest : public VoiceMixerTest, public ::testing::WithParamInterface<LevelCase> {};

// The tone holds 8 frames of one value and loops, and only 4 frames are filled. So every output
// frame is the same scaled value plus that frame's offset.
TEST_P(LevelTest, OneToneComesOutAtTheExpectedLevel) {
    const LevelCase c = GetParam();
    ASSERT_TRUE(OpenTestStream(c.channels, 44100, c.bits));
    VoiceTone tone;
    if (c.bits == 16) {
        tone = MakeTone16(std::vector<int16_t>(8 * c.channels, static_cast<int16_t>(c.sample)),
                          c.channels);
    } else {
        // The 8-bit bytes are set after construction, so body_frames is set to 8 to match them.
        tone = MakeTone8({}, c.channels);
        tone.samples.assign(8 * c.channels, static_cast<uint8_t>(c.sample));
        tone.body_frames = 8;
    }
    // Speed 1.0 and release 100 play no part here: the play is never stopped within the 4 filled
    // frames.
    ASSERT_GE(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, c.pan, c.volume), 2);
    // Read after the start and right before the fill, so OffsetAt(counter, f) lines up with output
    // frame f.
    const uint8_t counter = VoiceMixer_TestFrameCounter(c.bits);
    if (c.bits == 16) {
        const std::vector<int16_t> out = Fill16(4);
        for (int32_t f = 0; f < 4; ++f)
            for (int32_t ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(out[f * c.channels + ch],
                          c.expected[ch] + (OffsetAt(counter, f) ? 256 : 0))
                    << c.name << " frame " << f << " channel " << ch;
    } else {
        // At 8 bits the offset is +1 on the byte, not +256.
        const std::vector<uint8_t> out = Fill8(4);
        for (int32_t f = 0; f < 4; ++f)
            for (int32_t ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(out[f * c.channels + ch], c.expected[ch] + (OffsetAt(counter, f) ? 1 : 0))
                    << c.name << " frame " << f << " channel " << ch;
    }
}

// Pan 64, the default, leaves both channels full. Towards 128, channel 0 falls linearly to
// silence; towards 0, channel 1 does, so pan 32 gives 32 * 10000 / 64 = 5000 on channel 1. At 8
// bits the byte is centred, scaled by 256, and shifted back. With pan 0, byte 192 stays 192 on
// channel 0 and channel 1 holds silence, 128.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelTest,
    ::testing::Values(
        // 10000 * 104 / 128 = 8125
        LevelCase{.name = "mono default volume",
                  .channels = 1,
                  .bits = 16,
                  .pan = -1,
                  .volume = -1,
                  .sample = 10000,
                  .expected = {8125, 0}},
        LevelCase{.name = "mono full volume negative",
                  .channels = 1,
                  .bits = 16,
                  .pan = -1,
                  .volume = 128,
                  .sample = -12345,
                  .expected = {-12345, 0}},
        LevelCase{.name = "stereo centre",
                  .channels = 2,
                  .bits = 16,
                  .pan = -1,
                  .volume = 128,
                  .sample = 10000,
                  .expected = {10000, 10000}},
        LevelCase{.name = "pan 0 silences channel 1",
                  .channels = 2,
                  .bits = 16,
                  .pan = 0,
                  .volume = 128,
                  .sample = 10000,
                  .expected = {10000, 0}},
        LevelCase{.name = "pan 128 silences channel 0",
                  .channels = 2,
                  .bits = 16,
                  .pan = 128,
                  .volume = 128,
                  .sample = 10000,
                  .expected = {0, 10000}},
        // (128 - 96) * 10000 / 64 = 5000 on the left
        LevelCase{.name = "pan 96",
                  .channels = 2,
                  .bits = 16,
                  .pan = 96,
                  .volume = 128,
                  .sample = 10000,
                  .expected = {5000, 10000}},
        LevelCase{.name = "pan 32",
                  .channels = 2,
                  .bits = 16,
                  .pan = 32,
                  .volume = 128,
                  .sample = 10000,
                  .expected = {10000, 5000}},
        // byte 200: (200 - 128) * 256 * 104 / 128 = 14976, >> 8 = 58, + 128 = 186
        LevelCase{.name = "8-bit default volume",
                  .channels = 1,
                  .bits = 8,
                  .pan = -1,
                  .volume = -1,
                  .sample = 200,
                  .expected = {186, 0}},
        // byte 20: -108 * 256 = -27648, * 104 / 128 = -22464, >> 8 = -88 (rounds down), 40
        LevelCase{.name = "8-bit negative rounds down",
                  .channels = 1,
                  .bits = 8,
                  .pan = -1,
                  .volume = -1,
                  .sample = 20,
                  .expected = {40, 0}},
        LevelCase{.name = "8-bit pan 0",
                  .channels = 2,
                  .bits = 8,
                  .pan = 0,
                  .volume = 128,
                  .sample = 192,
                  .expected = {192, 128}}),
    [](const ::testing::TestParamInfo<LevelCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores, so "mono default
        // volume" becomes "mono_default_volume".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The play is given three tones, but only the first two are mixed: 1000 + 300 = 1300 on every
// frame. The 7000 tone never shows.
TEST_F(VoiceMixerTest, OnlyTheFirstTwoTonesOfAPlaySound) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    const VoiceTone tones[3] = {MakeConstantTone16(1000, 8), MakeConstantTone16(300, 8),
                                MakeConstantTone16(7000, 8)};
    ASSERT_GE(VoicePlayer_Start(tones, 3, 1, 1.0f, 100, -1, 128), 2);
    EXPECT_EQ(Mixed16(3), (std::vector<int32_t>{1300, 1300, 1300}));
}

// Volume 81 scales each sample to 100 * 81 / 128 = 63.28125 in float. The four plays are added
// before any rounding.
TEST_F(VoiceMixerTest, PlaysSumInFloatAcrossSlots) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    // 100 * 81 / 128 = 63.28125 per play; four plays sum to 253.125 before truncation (not
    // 4 x 63 = 252).
    const VoiceTone tone = MakeConstantTone16(100, 8);
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 81), 2);
    EXPECT_EQ(Mixed16(2), (std::vector<int32_t>{253, 253}));
}

// ---- clipping ----

TEST_F(VoiceMixerTest, FrameSumClipsToTheSampleLimit) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    // Two tones in one play, each at the 16-bit maximum, add to 65534 in each frame.
    const VoiceTone loud[2] = {MakeConstantTone16(32767, 8), MakeConstantTone16(32767, 8)};
    const int32_t id = VoicePlayer_Start(loud, 2, 1, 1.0f, 100, -1, 128);
    // Read once before both fills of this test. The second fill therefore starts two frames later.
    const uint8_t counter = VoiceMixer_TestFrameCounter(16);
    // 65534 clips to 32767 (too high for the offset), and the output to 32766.
    EXPECT_EQ(Fill16(2), (std::vector<int16_t>{32766, 32766}));
    // Stopped at once, so the next start can reuse the slot without the first play fading into the
    // checks.
    VoicePlayer_Stop(id, 1);

    // Each tone sits at the 16-bit minimum, so the frame sum is -65536.
    const VoiceTone low[2] = {MakeConstantTone16(-32768, 8), MakeConstantTone16(-32768, 8)};
    ASSERT_GE(VoicePlayer_Start(low, 2, 1, 1.0f, 100, -1, 128), 2);
    // This fill follows the 2-frame fill above, so its frame f has counter index counter + 2 + f.
    // The check below offsets the counter by 2 for that.
    const std::vector<int16_t> out = Fill16(2);
    // -65536 clips to -32767; the offset frame rises to -32511, the other clips to -32766.
    for (int f = 0; f < 2; ++f)
        EXPECT_EQ(out[f], OffsetAt(static_cast<uint8_t>(counter + 2), f) ? -32511 : -32766);

    // Reopened at 8 bits to run the same two clip checks on bytes.
    ASSERT_TRUE(SoundStream_Release());
    ASSERT_TRUE(OpenTestStream(1, 44100, 8));
    // Byte 255 is 127 steps above the centre. Two of them go past the top, and the output stays at
    // 255 on every frame, offset or not.
    const VoiceTone loud8[2] = {MakeTone8({255, 255}), MakeTone8({255, 255})};
    const int32_t id8 = VoicePlayer_Start(loud8, 2, 1, 1.0f, 100, -1, 128);
    EXPECT_EQ(Fill8(2), (std::vector<uint8_t>{255, 255}));
    VoicePlayer_Stop(id8, 1);
    // Byte 0 is 128 below the centre. Two of them clip at the bottom, which is 1 rather than 0,
    // and the offset frame reads 2.
    const VoiceTone low8[2] = {MakeTone8({0, 0}), MakeTone8({0, 0})};
    ASSERT_GE(VoicePlayer_Start(low8, 2, 1, 1.0f, 100, -1, 128), 2);
    // Read just before this fill, so no shift is needed, unlike the 16-bit check above.
    const uint8_t counter8 = VoiceMixer_TestFrameCounter(8);
    const std::vector<uint8_t> out8 = Fill8(2);
    for (int f = 0; f < 2; ++f)
        EXPECT_EQ(out8[f], OffsetAt(counter8, f) ? 2 : 1);
}

// Below the fill step: the mixer adds into whatever the buffer holds and clips the result.
TEST_F(VoiceMixerTest, OutputClipsTo1To255AndPlusMinus32766) {
    // VoiceMixer_Mix is called directly, below the fill step. No silence is written and no offset
    // is added, so the clipped value is the whole result.
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    const VoiceTone up = MakeConstantTone16(20000, 8);
    int32_t id = VoicePlayer_Start(&up, 1, 1, 1.0f, 100, -1, 128);
    // The buffer already holds 20000 per sample. Adding the tone's 20000 gives 40000, which clips
    // to 32766.
    int16_t words[2] = {20000, 20000};
    // 4 bytes are two 16-bit samples in the first region. A null second region of length 0 stands
    // for no second region.
    VoiceMixer_Mix(reinterpret_cast<uint8_t*>(words), 4, nullptr, 0);
    EXPECT_EQ(words[0], 32766);
    EXPECT_EQ(words[1], 32766);
    // Stopped at once so only the falling tone adds into the next call.
    VoicePlayer_Stop(id, 1);
    const VoiceTone down = MakeConstantTone16(-20000, 8);
    id = VoicePlayer_Start(&down, 1, 1, 1.0f, 100, -1, 128);
    words[0] = words[1] = -20000;
    // The same two samples split into two 2-byte regions, one sample each, so the clip applies in
    // both regions.
    VoiceMixer_Mix(reinterpret_cast<uint8_t*>(words), 2, reinterpret_cast<uint8_t*>(words + 1), 2);
    EXPECT_EQ(words[0], -32766);
    EXPECT_EQ(words[1], -32766);
    ASSERT_TRUE(SoundStream_Release());

    // At 8 bits, byte 250 in the buffer plus a tone 122 steps above centre goes past the top and
    // clips to 255.
    ASSERT_TRUE(OpenTestStream(1, 44100, 8));
    const VoiceTone up8 = MakeTone8({250, 250});
    id = VoicePlayer_Start(&up8, 1, 1, 1.0f, 100, -1, 128);
    uint8_t bytes[2] = {250, 250};
    VoiceMixer_Mix(bytes, 2, nullptr, 0);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 255);
    VoicePlayer_Stop(id, 1);
    // Byte 5 in the buffer plus a tone 123 below centre goes under the bottom and clips to 1.
    const VoiceTone down8 = MakeTone8({5, 5});
    VoicePlayer_Start(&down8, 1, 1, 1.0f, 100, -1, 128);
    bytes[0] = bytes[1] = 5;
    VoiceMixer_Mix(bytes, 2, nullptr, 0);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
}

// ---- positions, loops, speed ----

TEST_F(VoiceMixerTest, OnceThroughToneEndsAtItsBodyAndFreesTheSlot) {
    // The fourth argument, 1, leaves a single play slot, as the failing second start shows.
    ASSERT_TRUE(OpenTestStream(1, 44100, 16, 1, 2));
    const VoiceTone tone = MakeTone16({1000, 2000, 3000});
    // Loop flag 0: the tone plays its body once.
    ASSERT_GE(VoicePlayer_Start(&tone, 1, 0, 1.0f, 100, -1, 128), 2);
    EXPECT_EQ(VoicePlayer_Start(&tone, 1, 0, 1.0f, 100, -1, 128), -1); // the only slot
    // The three body frames, then silence: the play ended after the body's last frame.
    EXPECT_EQ(Mixed16(5), (std::vector<int32_t>{1000, 2000, 3000, 0, 0}));
    // The ended play gave its only slot back, so a new start succeeds.
    EXPECT_GE(VoicePlayer_Start(&tone, 1, 0, 1.0f, 100, -1, 128), 2);
}

struct LoopCase {
    float step;
    std::vector<int32_t> expected;
};

class LoopTest : public VoiceMixerTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopTest, LoopingPositionWrapsOrRestartsAtZero) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    VoiceTone tone = MakeTone16({1000, 2000, 3000, 4000});
    // The step is the position advance per output frame at speed 1.0. The sample is read at the
    // truncated position, so 1.5 reads sample 1 (2000).
    tone.step = GetParam().step;
    ASSERT_GE(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128), 2);
    // Fills exactly as many frames as the case expects values.
    EXPECT_EQ(Mixed16(static_cast<int32_t>(GetParam().expected.size())), GetParam().expected);
}

// When the position passes the end, one body length is subtracted once. If the position is still
// at or past the end, it goes to 0 instead of subtracting again.
INSTANTIATE_TEST_SUITE_P(Steps, LoopTest,
                         ::testing::Values(
                             // 0, 1.5, 3, 4.5 - 4 = 0.5, 2, 3.5
                             LoopCase{1.5f, {1000, 2000, 4000, 1000, 3000, 4000}},
                             // 0, 5 - 4 = 1, 6 - 4 = 2, 3, 8 - 4 = 4 is still past the end: 0
                             LoopCase{5.0f, {1000, 2000, 3000, 4000, 1000, 2000}},
                             // More than one body length past the end every time: always back to 0.
                             LoopCase{9.0f, {1000, 1000, 1000, 1000}}));

TEST_F(VoiceMixerTest, SpeedChangeTakesEffectOnTheNextBuffer) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    const VoiceTone tone = MakeTone16({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000});
    const int32_t id = VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128);
    // Positions 0 and 1 at speed 1.
    EXPECT_EQ(Mixed16(2), (std::vector<int32_t>{1000, 2000}));
    // From the next buffer the position advances by 2 per frame: positions 2, 4 and 6 read 3000,
    // 5000 and 7000.
    VoicePlayer_SetSpeed(id, 2.0f);
    EXPECT_EQ(Mixed16(3), (std::vector<int32_t>{3000, 5000, 7000}));
    VoicePlayer_SetSpeed(id + 100, 0.5f); // no such play: nothing changes
    // Speed 2 still holds. Position 8 minus the body length of 8 is 0, then 2 follows: 1000, 3000.
    EXPECT_EQ(Mixed16(2), (std::vector<int32_t>{1000, 3000}));
    VoicePlayer_SetSpeed(id, 0.5f);
    // Half speed from position 4: 4, 4.5, 5 read 5000, 5000, 6000.
    EXPECT_EQ(Mixed16(3), (std::vector<int32_t>{5000, 5000, 6000}));
}

// ---- release ----

TEST_F(VoiceMixerTest, ReleasedLoopingToneFadesOverTheLast441Of4410Frames) {
    // At 44100 Hz, a release of 100 ms is 4410 frames. The fade covers its last tenth, 441 frames.
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    const VoiceTone tone = MakeConstantTone16(10000, 100);
    const int32_t id = VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128);
    // While the key is held, the release countdown does not run, however long the play sounds.
    EXPECT_EQ(Mixed16(1000), std::vector<int32_t>(1000, 10000)); // held: no countdown
    // Flag 0 starts the release instead of stopping at once.
    VoicePlayer_Stop(id, 0);
    const std::vector<int32_t> out = Mixed16(4500);
    // Release frames 0..3969 at full level; then v * (4410 - counter) / 441.
    for (int f = 0; f <= 3969; ++f)
        ASSERT_EQ(out[f], 10000) << "frame " << f;
    EXPECT_EQ(out[3970], 9977); // 10000 * 440 / 441 = 9977.3
    EXPECT_EQ(out[4100], 7029); // 10000 * 310 / 441 = 7029.5
    EXPECT_EQ(out[4409], 22);   // 10000 * 1 / 441 = 22.7
    // Each fading frame is no louder than the one before.
    for (int f = 3970; f < 4409; ++f)
        ASSERT_GE(out[f], out[f + 1]) << "frame " << f;
    for (int f = 4410; f < 4500; ++f)
        ASSERT_EQ(out[f], 0) << "frame " << f;
    // The play ended by itself: its id no longer answers.
    VoicePlayer_SetSpeed(id, 0.0f);
    // The id matches no play any more. The zero speed changes nothing and the output stays silent.
    EXPECT_EQ(Mixed16(2), (std::vector<int32_t>{0, 0}));
}

TEST_F(VoiceMixerTest, ReleasedOnceThroughToneIsCutWithoutFade) {
    // Release of 10 ms at 1000 Hz is 10 frames. The body of 100 frames is longer than that.
    ASSERT_TRUE(OpenTestStream(1, 1000, 16));
    // Release 10 ms at 1000 Hz: 10 frames; fade length 10 would cover them all if it applied.
    const VoiceTone tone = MakeConstantTone16(10000, 100);
    // Loop flag 0 makes the tone play through once.
    const int32_t id = VoicePlayer_Start(&tone, 1, 0, 1.0f, 10, -1, 128);
    VoicePlayer_Stop(id, 0);
    // Full level for the whole 10-frame release, then silence: no fade, unlike the looping tone
    // above.
    std::vector<int32_t> expected(10, 10000);
    expected.resize(12, 0);
    EXPECT_EQ(Mixed16(12), expected);
}

TEST_F(VoiceMixerTest, ReleasedLoopingToneWithTailSoundsUntilStoppedAtOnce) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    // A 10-frame looping body. tail_frames of 1 changes how the release ends.
    VoiceTone tone = MakeConstantTone16(10000, 10);
    tone.tail_frames = 1;
    const int32_t id = VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128); // 4410 release frames
    VoicePlayer_Stop(id, 0);
    // 5000 frames is well past the 4410-frame release, yet every frame stays at full level. With a
    // tail, the release neither fades nor ends the play.
    EXPECT_EQ(Mixed16(5000), std::vector<int32_t>(5000, 10000));
    // Only stopping at once ends it.
    VoicePlayer_Stop(id, 1);
    EXPECT_EQ(Mixed16(3), std::vector<int32_t>(3, 0));
}

TEST_F(VoiceMixerTest, ReleaseEnvelopeStartsFromTheCurrentLevel) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    VoiceTone tone = MakeConstantTone16(10000, 400);
    tone.attack_point_count = 1;
    tone.release_point_count = 1;
    // The points are read as pairs {frames, target level}, on a level scale where 128 is full. The
    // first attack_point_count points form the attack, then come the sustain points, then the
    // release points.
    tone.envelope_points = {{100, 128}, {50, 0}};
    const int32_t id = VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128);
    // Attack: level 128 * k / 100 for k = 0, 1, ...; 10000 * level / 128.
    const std::vector<int32_t> attack = Mixed16(50);
    // The attack starts at level 0, so the first frame is silent.
    EXPECT_EQ(attack[0], 0);
    EXPECT_EQ(attack[1], 78);    // level 1
    EXPECT_EQ(attack[49], 4843); // level 62
    VoicePlayer_Stop(id, 0);
    // Released at frame 50 of a 100-frame attack. The release segment starts from the level
    // reached so far.
    const std::vector<int32_t> release = Mixed16(52);
    EXPECT_EQ(release[0], 4843);  // from 62, not from the attack target 128
    EXPECT_EQ(release[25], 2421); // level 62 - 62 * 25 / 50 = 31
    EXPECT_EQ(release[49], 156);  // level 62 - 3038 / 50 = 2
    EXPECT_EQ(release[50], 0);    // the release segment is done: the tone ended
    EXPECT_EQ(release[51], 0);
}

TEST_F(VoiceMixerTest, AttackEnvelopeHoldsItsLastLevelWhileTheKeyIsHeld) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    VoiceTone tone = MakeConstantTone16(12800, 50);
    tone.attack_point_count = 2;
    tone.release_point_count = 1;
    // Attack: 4 frames towards 128, then 4 frames towards 64. Release: 10 frames to 0, never
    // reached here since the key is held.
    tone.envelope_points = {{4, 128}, {4, 64}, {10, 0}};
    // A constant 12800 turns level L into 12800 * L / 128 = 100 * L, so each output value is the
    // level times 100.
    ASSERT_GE(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128), 2);
    // 0, 32, 64, 96 (towards 128), then 128 .. towards 64: 128, 112, 96, 80, then held at 64.
    EXPECT_EQ(Mixed16(11), (std::vector<int32_t>{0, 3200, 6400, 9600, 12800, 11200, 9600, 8000,
                                                 6400, 6400, 6400}));
}

TEST_F(VoiceMixerTest, SustainPointWithoutFramesIsReachedAtOnce) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    VoiceTone tone = MakeConstantTone16(12800, 50);
    tone.attack_point_count = 1;
    tone.sustain_point_count = 1;
    tone.release_point_count = 1;
    // The attack runs 2 frames towards 128, giving levels 0 and 64. The 0-frame sustain point then
    // sets the level to 50 at once, and it holds there.
    tone.envelope_points = {{2, 128}, {0, 50}, {4, 0}};
    const int32_t id = VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128);
    EXPECT_EQ(Mixed16(5), (std::vector<int32_t>{0, 6400, 5000, 5000, 5000}));
    // Each release frame k reads 50 - 50 * k / 4 in integer steps. Frame 1: 50 - 12 = 38, so 3800.
    // Frame 3: 50 - 37 = 13, so 1300. Frame 4 reaches 0 and the tone ends.
    VoicePlayer_Stop(id, 0);
    // From 50 towards 0 over 4 frames, then the tone ends.
    EXPECT_EQ(Mixed16(5), (std::vector<int32_t>{5000, 3800, 2500, 1300, 0}));
}

// ---- tones the mixer must not read ----

TEST_F(VoiceMixerTest, ToneWhoseDataDoesNotCoverItsBodyIsNotPlayed) {
    // Stereo, so each 2-frame fill returns 4 values.
    ASSERT_TRUE(OpenTestStream(2, 44100, 16));
    VoiceTone short_data = MakeTone16({1000, 1000, 2000, 2000}, 2);
    // The tone claims 50 body frames but its data holds only 2.
    short_data.body_frames = 50; // data holds 2 frames
    VoiceTone bad_envelope = MakeTone16({1000, 1000, 2000, 2000}, 2);
    // The release point count is 3 while the envelope_points list is empty.
    bad_envelope.release_point_count = 3; // no points at all
    const VoiceTone good = MakeTone16({7, 7, 7, 7}, 2);
    const VoiceTone tones[2] = {short_data, good};
    // Start still returns an id for a play holding the bad tone. Within it, only the good tone is
    // mixed.
    ASSERT_GE(VoicePlayer_Start(tones, 2, 1, 1.0f, 100, -1, 128), 2);
    // This play holds only the bad-envelope tone and adds nothing to the output.
    ASSERT_GE(VoicePlayer_Start(&bad_envelope, 1, 1, 1.0f, 100, -1, 128), 2);
    // Only the good tone's 7 on both channels of both frames: neither faulty tone adds anything.
    EXPECT_EQ(Mixed16(2), (std::vector<int32_t>{7, 7, 7, 7}));
}

// ---- tone lifetime ----

// The operations that drop tone data a play may read.
struct ToneOperation {
    // Used in failure messages and to build the death message that is expected.
    const char* name;
    void (*run)(Voice* voice);
};

// Each entry drops or rebuilds the tones held in a Voice: building anew, releasing, and
// reallocating units.
const ToneOperation kToneOperations[] = {
    {.name = "Voice_BuildTones",
     .run = [](Voice* voice) { Voice_BuildTones(voice, 1, 44100, 16); }},
    {.name = "Voice_ReleaseTones",
     .run = [](Voice* voice) { Voice_ReleaseTones(voice->tones.data(), voice->unit_count); }},
    {.name = "Voice_AllocateUnits", .run = [](Voice* voice) { Voice_AllocateUnits(voice, 1); }},
};

// A voice of two PCM units whose tones are built by hand: a plain one and one with an envelope.
Voice TwoToneVoice(int32_t frames) {
    // Two units are allocated, each set up as PCM and given a constant 16-bit tone, 1000 and 2000.
    Voice voice;
    EXPECT_TRUE(Voice_AllocateUnits(&voice, 2));
    for (int32_t i = 0; i < 2; ++i) {
        VoiceUnit_InitializePcm(&voice.units[i]);
        voice.tones[i] = MakeConstantTone16(static_cast<int16_t>(1000 * (i + 1)), frames);
    }
    // Only the second tone has an envelope: 10 frames up to full, then a release of 10 frames to
    // 0.
    voice.tones[1].attack_point_count = 1;
    voice.tones[1].release_point_count = 1;
    voice.tones[1].envelope_points = {{10, 128}, {10, 0}};
    return voice;
}

class ToneLifetimeTest : public VoiceMixerTest {
  protected:
    // GTEST_SKIP in SetUp ends the test before its body runs.
    void SetUp() override {
#ifndef MURMEL_TONE_GUARD
        GTEST_SKIP() << "the tone-lifetime check is built only into sanitizer and debug builds "
                        "(MURMEL_TONE_GUARD); this build has neither";
#endif
        // Each test opens its own stream. TearDown from the base fixture closes it.
        ASSERT_TRUE(OpenTestStream(1, 44100, 16));
        // Slot 0 plays other tones, so the voice's play is in slot 1.
        ASSERT_GE(VoicePlayer_Start(&other_, 1, 1, 1.0f, 100, -1, -1), 2);
    }

    // The expected death text names the operation and the slot whose play still reads the tones.
    static std::string Message(const ToneOperation& operation, int slot) {
        return std::string(operation.name) + ": tones freed or rebuilt while play slot " +
               std::to_string(slot) + " still reads them: stop the play at once first";
    }

    // Constant 300 for 32 frames, looped in slot 0 for the whole test. It never touches the
    // voice's tones.
    const VoiceTone other_ = MakeConstantTone16(300, 32);
};

TEST_F(ToneLifetimeTest, DroppingTonesOfAPlayThatSoundsEndsTheProgram) {
    // EXPECT_DEATH runs its statement in a child process, so the parent's voice and play stay as
    // they were. The next steps can go on with them.
    for (const ToneOperation& operation : kToneOperations) {
        Voice voice = TwoToneVoice(64);
        // Both tones loop in one play, which takes slot 1 because slot 0 is taken.
        const int32_t id = VoicePlayer_Start(voice.tones.data(), 2, 1, 1.0f, 100, -1, -1);
        ASSERT_GE(id, 2);
        EXPECT_DEATH(operation.run(&voice), Message(operation, 1)) << operation.name;
        // Released, the play still sounds through its release time.
        VoicePlayer_Stop(id, 0);
        // 8 frames is far inside the 100 ms release, so the play still reads the tones.
        Fill16(8);
        EXPECT_DEATH(operation.run(&voice), Message(operation, 1)) << operation.name;
        // Stopped at once, nothing reads the tones any more.
        VoicePlayer_Stop(id, 1);
        // Stopped at once, the slot no longer reads them, and the operation completes.
        operation.run(&voice);
    }
}

TEST_F(ToneLifetimeTest, APlayThatEndedByItselfOrWithTheStreamLetsItsTonesGo) {
    for (const ToneOperation& operation : kToneOperations) {
        // Once through: the play ends when the mixer passes the tones' 16 frames.
        Voice voice = TwoToneVoice(16);
        ASSERT_GE(VoicePlayer_Start(voice.tones.data(), 2, 0, 1.0f, 100, -1, -1), 2);
        Fill16(32);
        operation.run(&voice);
    }
    // A play that sounds when the stream closes is dropped with the slots.
    Voice voice = TwoToneVoice(64);
    ASSERT_GE(VoicePlayer_Start(voice.tones.data(), 2, 1, 1.0f, 100, -1, -1), 2);
    ASSERT_TRUE(SoundStream_Release());
    Voice_ReleaseTones(voice.tones.data(), voice.unit_count);
}

TEST_F(ToneLifetimeTest, OnlyTheTonesAPlayReadsCount) {
    // The other play's tone is not part of the voice: the voice's tones may go.
    Voice voice = TwoToneVoice(64);
    // No play reads these tones: only other_ sounds. Every operation completes.
    for (const ToneOperation& operation : kToneOperations)
        operation.run(&voice);
    // One tone of the voice sounds (the second, with its envelope): releasing the first alone
    // is fine, releasing both is not.
    voice = TwoToneVoice(64);
    // Only the second tone, the one with an envelope, is passed to the play, which takes slot 1.
    ASSERT_GE(VoicePlayer_Start(&voice.tones[1], 1, 1, 1.0f, 100, -1, -1), 2);
    // The first tone is not part of any play, so releasing it alone completes.
    Voice_ReleaseTones(&voice.tones[0], 1);
    // The range now takes in the tone slot 1 reads.
    EXPECT_DEATH(Voice_ReleaseTones(voice.tones.data(), 2), Message(kToneOperations[1], 1));
}

// ---- stream state seen by play control ----

TEST_F(VoiceMixerTest, ClosedStreamReportsNothingAndReleaseFails) {
    // Each output starts at 5, so reading 0 afterwards shows GetFormat wrote zeros.
    int32_t channels = 5, rate = 5, bits = 5, frames = 5;
    EXPECT_FALSE(SoundStream_GetFormat(&channels, &rate, &bits, &frames));
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(SoundStream_GetFormat(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(SoundStream_Release());
    uint8_t byte = 0;
    // Even with the test back-end on, no stream means the test fill refuses and returns false.
    SoundStream_UseTestBackend(true);
    EXPECT_FALSE(SoundStream_TestFill(&byte, 1, nullptr, 0));
    // Stop and SetSpeed take no action when no stream is open.
    VoicePlayer_Stop(2, 1); // nothing to do, nothing to crash
    VoicePlayer_SetSpeed(2, 2.0f);
}

TEST_F(VoiceMixerTest, InitializeOnOpenStreamFailsAndKeepsItPlaying) {
    ASSERT_TRUE(OpenTestStream(1, 22050, 16));
    const VoiceTone tone = MakeConstantTone16(1000, 10);
    ASSERT_GE(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128), 2);
    const StreamParams other = MakeStreamParams(2, 44100, 8, 100, 1);
    // A second Initialize while a stream is open fails. The check below expects the first stream's
    // format unchanged.
    EXPECT_FALSE(SoundStream_Initialize(&other, 16, 2));
    int32_t channels = 0, rate = 0, bits = 0, frames = 0;
    EXPECT_TRUE(SoundStream_GetFormat(&channels, &rate, &bits, &frames));
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(frames, 256);
    // The play started before the failed call still sounds at full level.
    EXPECT_EQ(Mixed16(2), (std::vector<int32_t>{1000, 1000}));
}

TEST_F(VoiceMixerTest, ReopeningStartsFromEmptySlots) {
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    const VoiceTone tone = MakeConstantTone16(1000, 10);
    // All 16 slots taken with looping plays.
    for (int i = 0; i < 16; ++i)
        ASSERT_GE(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128), 2);
    ASSERT_TRUE(SoundStream_Release());
    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    // Reopening leaves no play from before: the output is silence.
    EXPECT_EQ(Mixed16(2), (std::vector<int32_t>{0, 0}));
    // A slot is free again.
    EXPECT_GE(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, 128), 2);
}

// Counts status callback calls. Reset after the open so only the fills are counted.
int g_status_calls = 0;
// Position and finished flag of the latest callback. -1 until the first call.
int32_t g_status_last[2] = {-1, -1};

// Passed as the stream's status callback. It records each call so the test can read it.
void CountStatus(int32_t position, int32_t finished) {
    ++g_status_calls;
    g_status_last[0] = position;
    g_status_last[1] = finished;
}

TEST_F(VoiceMixerTest, StatusCallbackFollowsEveryBufferEvent) {
    SoundStream_UseTestBackend(true);
    StreamParams params = MakeStreamParams(2, 44100, 16, 64, 1);
    params.status_callback = CountStatus;
    // Opened directly rather than through OpenTestStream so that the callback can be set in the
    // parameters.
    ASSERT_TRUE(SoundStream_Initialize(&params, 16, 2));
    g_status_calls = 0;
    Fill16(8);
    Fill16(8);
    // One callback per fill.
    EXPECT_EQ(g_status_calls, 2);
    EXPECT_EQ(g_status_last[0], 0);
    EXPECT_EQ(g_status_last[1], 0);
}

// ---- the mixer against a plain frame-by-frame reference ----

VoiceTone RandomTone(std::mt19937& random, int32_t channels, int32_t bits) {
    VoiceTone tone;
    // Body of 1 to 300 frames. The data written below covers exactly that body.
    tone.body_frames = 1 + static_cast<int32_t>(random() % 300);
    // About one tone in four gets a tail of 5 frames.
    tone.tail_frames = random() % 4 == 0 ? 5 : 0;
    // Step from 0.05 up to 0.05 + 999 / 300 = 3.38 frames per output frame.
    tone.step = 0.05f + static_cast<float>(random() % 1000) / 300.0f;
    tone.samples.resize(static_cast<size_t>(tone.body_frames) * channels * (bits / 8));
    for (uint8_t& byte : tone.samples)
        byte = static_cast<uint8_t>(random());
    // Kind 0 has no envelope. Kind 1 has a single release point. Kind 2 has two attack points and
    // one release point.
    const int32_t kind = static_cast<int32_t>(random() % 3);
    if (kind > 0) {
        tone.attack_point_count = kind == 2 ? 2 : 0;
        tone.release_point_count = 1;
        // Point frames run 0 to 399 and levels 0 to 128.
        for (int32_t i = 0; i < tone.attack_point_count + 1; ++i)
            tone.envelope_points.push_back(
                {static_cast<int32_t>(random() % 400), static_cast<int32_t>(random() % 129)});
    }
    return tone;
}

TEST_F(VoiceMixerTest, MatchesTheReferenceMixerByteForByte) {
    // std::mt19937 produces the same sequence from one seed on every standard library, so any
    // failure repeats.
    std::mt19937 random(20240607);
    for (const int32_t channels : {1, 2}) {
        for (const int32_t bits : {8, 16}) {
            // On the closed stream this start issues nothing and returns the last id. The
            // reference starts from it so its ids match.
            const int32_t last_id = VoicePlayer_Start(nullptr, 0, 0, 1.0f, 0, -1, -1);
            // 16 play slots, as the reference is given.
            ASSERT_TRUE(OpenTestStream(channels, 22050, bits, 16, 2));
            // Given the mixer's current counter, so both place the offset on the same frames.
            ReferenceMixer reference(channels, 22050, bits, 16, 2, last_id,
                                     VoiceMixer_TestFrameCounter(bits));
            std::vector<VoiceTone> tones;
            for (int i = 0; i < 40; ++i)
                tones.push_back(RandomTone(random, channels, bits));
            std::vector<int32_t> ids;
            for (int buffer = 0; buffer < 300; ++buffer) {
                // Zero to three random operations before each buffer.
                for (int op = static_cast<int>(random() % 4); op > 0; --op) {
                    const uint32_t what = random() % 6;
                    // Half of the draws start a play, and every draw does while no id is known
                    // yet.
                    if (what < 3 || ids.empty()) {
                        // first is at most 37, so first + count, with count at most 3, stays
                        // within the 40 tones.
                        const size_t first = random() % (tones.size() - 2);
                        const int32_t count = 1 + static_cast<int32_t>(random() % 3);
                        const int32_t loop = static_cast<int32_t>(random() % 2);
                        // 0.25 to 3.0 in steps of 0.25.
                        const float speed = 0.25f + static_cast<float>(random() % 12) * 0.25f;
                        const int32_t release = static_cast<int32_t>(random() % 60);
                        // About a third of the time, pan and volume are -1 to use the defaults.
                        const int32_t pan =
                            random() % 3 == 0 ? -1 : static_cast<int32_t>(random() % 129);
                        const int32_t volume =
                            random() % 3 == 0 ? -1 : static_cast<int32_t>(random() % 129);
                        const int32_t id = VoicePlayer_Start(&tones[first], count, loop, speed,
                                                             release, pan, volume);
                        ASSERT_EQ(id, reference.Start(&tones[first], count, loop, speed, release,
                                                      pan, volume));
                        // Failed starts are not kept. Ids of plays that have since ended stay in
                        // the list, so stops and speed changes also hit ids that match nothing, in
                        // both mixers alike.
                        if (id != -1) ids.push_back(id);
                    } else if (what < 5) {
                        const int32_t id = ids[random() % ids.size()];
                        // About one stop in three is immediate.
                        const int32_t immediately = static_cast<int32_t>(random() % 3 == 0);
                        VoicePlayer_Stop(id, immediately);
                        reference.Stop(id, immediately);
                    } else {
                        const int32_t id = ids[random() % ids.size()];
                        // 0 to 3.0 in steps of 0.375; 0 is included.
                        const float speed = static_cast<float>(random() % 9) * 0.375f;
                        VoicePlayer_SetSpeed(id, speed);
                        reference.SetSpeed(id, speed);
                    }
                }
                // Buffers of any length, split anywhere into two regions.
                const int32_t sample_bytes = bits / 8;
                // Counted in samples, not frames, so a stereo buffer can end inside a frame.
                const int32_t samples = 1 + static_cast<int32_t>(random() % 700);
                // The split falls on a sample boundary anywhere from 0 to the whole buffer, so
                // either region may be empty.
                const int32_t split = static_cast<int32_t>(random() % (samples + 1)) * sample_bytes;
                const int32_t bytes = samples * sample_bytes;
                // Both buffers start with the same bytes, so any byte a mixer leaves alone
                // compares equal only if the other leaves it alone too.
                std::vector<uint8_t> mixed(static_cast<size_t>(bytes), 0x11);
                std::vector<uint8_t> expected(static_cast<size_t>(bytes), 0x11);
                ASSERT_TRUE(
                    SoundStream_TestFill(mixed.data(), split, mixed.data() + split, bytes - split));
                reference.Fill(expected.data(), split, expected.data() + split, bytes - split);
                for (int32_t i = 0; i < bytes; ++i)
                    ASSERT_EQ(mixed[i], expected[i])
                        << channels << " channels, " << bits << " bits, buffer " << buffer
                        << ", byte " << i;
            }
            // Closed after each format so that the next pass reads the last id from a closed
            // stream and reopens.
            ASSERT_TRUE(SoundStream_Release());
        }
    }
}

} // namespace
