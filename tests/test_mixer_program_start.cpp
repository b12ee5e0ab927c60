// What the mixer does right after program start: its counters are never reset, so this file
// holds a single test and runs in a process of its own.
#include <gtest/gtest.h>

#include "engine/output/voice_mixer.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_test_backend.h"

TEST(MixerProgramStart, FirstIdIsTwoAndFirstMixedFrameGetsTheOffset) {
    ASSERT_EQ(VoiceMixer_TestFrameCounter(8), 0);
    ASSERT_EQ(VoiceMixer_TestFrameCounter(16), 0);

    // Closed stream: the last issued id is the start value 1.
    const VoiceTone tone = MakeConstantTone16(10000, 64);
    EXPECT_EQ(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1), 1);

    ASSERT_TRUE(OpenTestStream(1, 44100, 16));
    EXPECT_EQ(VoicePlayer_Start(&tone, 1, 1, 1.0f, 100, -1, -1), 2);
    const std::vector<int16_t> out = Fill16(4);
    EXPECT_EQ(out, (std::vector<int16_t>{8381, 8125, 8381, 8125}));
    EXPECT_TRUE(SoundStream_Release());

    // The 8-bit counter is separate: its first frame gets the offset too.
    ASSERT_TRUE(OpenTestStream(2, 22050, 8));
    EXPECT_EQ(Fill8(2), (std::vector<uint8_t>{0x81, 0x81, 0x80, 0x80}));
    // Ids keep counting across reopening.
    EXPECT_EQ(VoicePlayer_Start(&tone, 0, 0, 1.0f, 100, -1, -1), 3);
    EXPECT_TRUE(SoundStream_Release());
    SoundStream_UseTestBackend(false);
}
