// Voice build and tuning: synthesised cycles of coordinate and overtone units, noise and PCM
// units in the stream format, failures that leave every tone empty, envelope tables, steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/design/noise_builder.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/voice.h"
#include "engine/sources/voice_build.h"

namespace {

// Reads frame-sample `index` of a 16-bit tone as little-endian. The byte at index*2 is the low
// half and index*2+1 the high half, and the cast to int16_t restores the sign, so bytes 0x01 0x80
// give -32767. For a stereo tone the caller passes frame*2+channel.
int16_t Sample16(const VoiceTone& tone, size_t index) {
    return static_cast<int16_t>(tone.samples[index * 2] | (tone.samples[index * 2 + 1] << 8));
}

// A voice of one unit; `configure` fills the unit.
template <typename Configure> Voice OneUnitVoice(Configure configure) {
    // Voice and unit get the same default key and a tuning of 1.0, so unless `configure` changes
    // them the unit plays at step 1. Volume 128 and pan 64 are the values the other tests treat as
    // full level and centre.
    Voice voice;
    EXPECT_TRUE(Voice_AllocateUnits(&voice, 1));
    voice.key = kVoiceDefaultKey;
    voice.tuning = 1.0f;
    VoiceUnit& unit = voice.units[0];
    unit.basic_key = kVoiceDefaultKey;
    unit.volume = 128;
    unit.pan = 64;
    unit.tuning = 1.0f;
    configure(&unit);
    return voice;
}

// Keeps wave_point_count equal to the vector's size, the same pairing the file reader produces,
// since the builder is given both.
void SetPoints(VoiceUnit* unit, std::vector<VoicePoint> points) {
    unit->wave_points = std::move(points);
    unit->wave_point_count = static_cast<int32_t>(unit->wave_points.size());
}

// The reference coordinate unit: (0,0) (64,127) (192,-128), resolution 256.
void ReferenceCoordinate(VoiceUnit* unit) {
    unit->kind = VOICE_KIND_COORDINATE;
    unit->wave_resolution = 256;
    SetPoints(unit, {{0, 0}, {64, 127}, {192, -128}});
}

void SingleOvertone(VoiceUnit* unit) {
    unit->kind = VOICE_KIND_OVERTONE;
    SetPoints(unit, {{1, 128}});
}

// Frame f of the 400-frame cycle sits at x = f*256/400, truncated. Frame 100 is x 64 at level
// 127/128, which gives 128+126 = 254 at 8 bits (unsigned, with 128 as zero) and 32511 at 16 bits.
// Frame 300 is x 192 at level -1, which gives 1 and -32767. Frames 350 (x 224) and 399 (x 255) fit
// a line from the last point back to level 0 at x 256, truncated toward zero: -63.5 becomes 128-63
// = 65 and -511.98 becomes -511.
TEST(VoiceBuildTones, CoordinateCycleAtEightAndSixteenBits) {
    const int32_t frames[] = {0, 50, 100, 300, 350, 399};
    const int32_t expected8[] = {128, 191, 254, 1, 65, 127};
    const int32_t expected16[] = {0, 16255, 32511, -32767, -16383, -511};

    Voice voice = OneUnitVoice(ReferenceCoordinate);
    // At 8-bit mono each frame is one byte, hence 400 bytes; head and tail are zero because a
    // synthesised cycle is all loop body.
    ASSERT_TRUE(Voice_BuildTones(&voice, 1, 44100, 8));
    const VoiceTone& tone = voice.tones[0];
    EXPECT_EQ(tone.head_frames, 0);
    EXPECT_EQ(tone.body_frames, 400);
    EXPECT_EQ(tone.tail_frames, 0);
    ASSERT_EQ(tone.samples.size(), 400u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tone.samples[frames[i]], expected8[i]) << frames[i];

    // Building again at 16 bits replaces the 8-bit tone of the same voice, so the same 400 frames
    // now take 800 bytes.
    ASSERT_TRUE(Voice_BuildTones(&voice, 1, 44100, 16));
    ASSERT_EQ(voice.tones[0].samples.size(), 800u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Sample16(voice.tones[0], frames[i]), expected16[i]) << frames[i];
}

// The cycle is 400 frames at 44100 and scales with the rate: 200 at 22050 and 100 at 11025. At
// stereo 16-bit each frame takes 4 bytes.
TEST(VoiceBuildTones, CycleLengthFollowsTheRate) {
    const int32_t rates[][2] = {{44100, 400}, {22050, 200}, {11025, 100}};
    for (const auto& rate : rates) {
        Voice voice = OneUnitVoice(ReferenceCoordinate);
        ASSERT_TRUE(Voice_BuildTones(&voice, 2, rate[0], 16));
        EXPECT_EQ(voice.tones[0].body_frames, rate[1]);
        EXPECT_EQ(voice.tones[0].samples.size(), static_cast<size_t>(rate[1]) * 4);
    }
}

// A mono build of the same unit gives the full-level reference. Pan 96 halves channel 0, pan 32
// halves channel 1, and the centre 64 leaves both channels full. The halved channel may differ
// from full/2 by one through rounding.
TEST(VoiceBuildTones, StereoPanHalvesTheFarChannel) {
    // pan, which channel is halved (-1 none)
    const int32_t cases[][2] = {{96, 0}, {32, 1}, {64, -1}};
    Voice mono = OneUnitVoice(ReferenceCoordinate);
    ASSERT_TRUE(Voice_BuildTones(&mono, 1, 44100, 16));
    for (const auto& c : cases) {
        Voice voice = OneUnitVoice([&](VoiceUnit* unit) {
            ReferenceCoordinate(unit);
            unit->pan = c[0];
        });
        ASSERT_TRUE(Voice_BuildTones(&voice, 2, 44100, 16));
        const VoiceTone& tone = voice.tones[0];
        ASSERT_EQ(tone.samples.size(), 1600u);
        for (size_t s = 0; s < 400; ++s) {
            int32_t full = Sample16(mono.tones[0], s);
            for (int32_t k = 0; k < 2; ++k) {
                // Stereo samples interleave, so channel k of frame s is the 16-bit sample at
                // s*2+k.
                int32_t value = Sample16(tone, s * 2 + k);
                if (k == c[1])
                    EXPECT_NEAR(value, full / 2, 1) << "pan " << c[0] << " frame " << s;
                else
                    EXPECT_EQ(value, full) << "pan " << c[0] << " frame " << s;
            }
        }
    }
}

// Harmonic 1 at amplitude 128 gives one full-scale sine per 400 frames. Frame 50 is an eighth of
// the cycle (phase pi/4), frame 100 a quarter (the peak 32767) and frame 300 three quarters
// (-32767).
TEST(VoiceBuildTones, OvertoneSineCycle) {
    Voice voice = OneUnitVoice(SingleOvertone);
    ASSERT_TRUE(Voice_BuildTones(&voice, 1, 44100, 16));
    const VoiceTone& tone = voice.tones[0];
    EXPECT_EQ(tone.body_frames, 400);
    EXPECT_EQ(Sample16(tone, 0), 0);
    EXPECT_EQ(Sample16(tone, 50), 23169); // sin(pi/4) * 32767 = 23169.77
    EXPECT_EQ(Sample16(tone, 100), 32767);
    EXPECT_EQ(Sample16(tone, 300), -32767);
}

// A point for harmonic 0 adds sin(0) = 0 at every frame. Byte-identical output also shows that the
// extra point does not rescale harmonic 1.
TEST(VoiceBuildTones, OvertoneOfHarmonicZeroAddsNothing) {
    Voice plain = OneUnitVoice(SingleOvertone);
    Voice with_zero = OneUnitVoice([](VoiceUnit* unit) {
        unit->kind = VOICE_KIND_OVERTONE;
        SetPoints(unit, {{0, 128}, {1, 128}});
    });
    ASSERT_TRUE(Voice_BuildTones(&plain, 1, 44100, 16));
    ASSERT_TRUE(Voice_BuildTones(&with_zero, 1, 44100, 16));
    EXPECT_EQ(with_zero.tones[0].samples, plain.tones[0].samples);
}

// Both voices here build at 8 bits, where level 0 is the byte 128.
TEST(VoiceBuildTones, CoordinateEdgesHoldTheFirstLevelOrSilence) {
    // Before a first point at x 128 the first point's level (64 -> 0.5 -> 191) is held.
    Voice late_start = OneUnitVoice([](VoiceUnit* unit) {
        unit->kind = VOICE_KIND_COORDINATE;
        unit->wave_resolution = 256;
        SetPoints(unit, {{128, 64}, {192, -64}});
    });
    ASSERT_TRUE(Voice_BuildTones(&late_start, 1, 44100, 8));
    // Frames 0 to 199 map to x 0 to 127, all before the first point.
    for (int s = 0; s < 200; ++s)
        ASSERT_EQ(late_start.tones[0].samples[s], 191) << s;
    EXPECT_EQ(late_start.tones[0].samples[300], 65); // p 192: level -64

    // A coordinate unit without points (a unit with no wave block) is silent.
    Voice no_points = OneUnitVoice([](VoiceUnit* unit) {
        unit->kind = VOICE_KIND_COORDINATE;
        unit->wave_resolution = 256;
    });
    ASSERT_TRUE(Voice_BuildTones(&no_points, 1, 44100, 8));
    EXPECT_EQ(no_points.tones[0].samples, std::vector<uint8_t>(400, 128));
}

// Unit 1 keeps the zeroed fields that Voice_AllocateUnits gives, with kind 7 matching no builder.
// The call still succeeds, builds unit 0, and leaves tone 1 with no frames and no bytes.
TEST(VoiceBuildTones, UnknownKindLeavesItsToneEmpty) {
    Voice voice;
    ASSERT_TRUE(Voice_AllocateUnits(&voice, 2));
    ReferenceCoordinate(&voice.units[0]);
    voice.units[0].volume = 128;
    voice.units[1].kind = 7;
    ASSERT_TRUE(Voice_BuildTones(&voice, 2, 44100, 16));
    EXPECT_EQ(voice.tones[0].body_frames, 400);
    EXPECT_EQ(voice.tones[1].body_frames, 0);
    EXPECT_TRUE(voice.tones[1].samples.empty());
}

// Rate 48000, 12 bits, and 0 or 3 channels are each refused. Each voice is first built in a valid
// format so that both tones hold data. The failing call must then clear every tone and zero all
// three frame counts, not merely skip building.
TEST(VoiceBuildTones, FailureLeavesEveryToneEmpty) {
    struct Case {
        const char* name;
        int32_t channels, rate, bits;
    } cases[] = {
        {.name = "rate 48000", .channels = 2, .rate = 48000, .bits = 16},
        {.name = "bits 12", .channels = 2, .rate = 44100, .bits = 12},
        {.name = "channels 3", .channels = 3, .rate = 44100, .bits = 16},
        {.name = "channels 0", .channels = 0, .rate = 44100, .bits = 16},
    };
    for (const Case& c : cases) {
        // First unit builds in any format; the second is a coordinate unit.
        Voice voice;
        ASSERT_TRUE(Voice_AllocateUnits(&voice, 2));
        voice.units[0].kind = VOICE_KIND_OVERTONE;
        SetPoints(&voice.units[0], {{1, 128}});
        ReferenceCoordinate(&voice.units[1]);
        ASSERT_TRUE(Voice_BuildTones(&voice, 2, 44100, 16));
        ASSERT_FALSE(voice.tones[1].samples.empty());
        EXPECT_FALSE(Voice_BuildTones(&voice, c.channels, c.rate, c.bits)) << c.name;
        for (const VoiceTone& tone : voice.tones) {
            EXPECT_TRUE(tone.samples.empty()) << c.name;
            EXPECT_EQ(tone.head_frames + tone.body_frames + tone.tail_frames, 0) << c.name;
        }
    }
}

// The expected bytes come from NoiseBuilder_Build run on a copy of the unit's design in the same
// format, so the tone must equal the builder's output byte for byte. A design with sample_count
// 44100 yields 22050 frames at rate 22050, all body, at 4 bytes each.
TEST(VoiceBuildTones, NoiseUnitMatchesTheNoiseBuilder) {
    Voice voice = OneUnitVoice([](VoiceUnit* unit) {
        VoiceUnit_InitializeNoise(unit);
        ASSERT_TRUE(NoiseDesign_Allocate(&unit->noise_design, kNoiseEditorUnitCount,
                                         kNoiseEditorPointCount));
        NoiseDesign_SetDefaults(&unit->noise_design);
        unit->noise_design.sample_count = 44100;
    });
    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Copy(&design, &voice.units[0].noise_design));
    std::vector<uint8_t> expected;
    ASSERT_TRUE(NoiseBuilder_Build(&expected, &design, 2, 22050, 16));

    ASSERT_TRUE(Voice_BuildTones(&voice, 2, 22050, 16));
    const VoiceTone& tone = voice.tones[0];
    EXPECT_EQ(tone.head_frames, 0);
    EXPECT_EQ(tone.body_frames, 22050);
    EXPECT_EQ(tone.tail_frames, 0);
    EXPECT_EQ(tone.samples.size(), 22050u * 4);
    EXPECT_EQ(tone.samples, expected);
}

// The recorded buffer is 1000 mono 8-bit frames at 22050, filled with i*7 mod 256. The expected
// data is PcmBuffer_Convert applied to a copy, and the tone must match its bytes and its head and
// tail counts. Doubling the rate gives 2000 frames, each 2 channels of 2 bytes.
TEST(VoiceBuildTones, PcmUnitIsCopiedAndConverted) {
    Voice voice = OneUnitVoice([](VoiceUnit* unit) {
        VoiceUnit_InitializePcm(unit);
        ASSERT_TRUE(PcmBuffer_CreateSilent(&unit->pcm, 1, 22050, 8, 1000));
        for (size_t i = 0; i < unit->pcm.data.size(); ++i)
            unit->pcm.data[i] = static_cast<uint8_t>(i * 7);
    });
    PcmBuffer expected;
    ASSERT_TRUE(PcmBuffer_Copy(&expected, &voice.units[0].pcm));
    ASSERT_TRUE(PcmBuffer_Convert(&expected, 2, 44100, 16));

    ASSERT_TRUE(Voice_BuildTones(&voice, 2, 44100, 16));
    const VoiceTone& tone = voice.tones[0];
    EXPECT_EQ(tone.body_frames, 2000);
    EXPECT_EQ(tone.head_frames, expected.head_count);
    EXPECT_EQ(tone.tail_frames, expected.tail_count);
    EXPECT_EQ(tone.samples.size(), 2000u * 2 * 2);
    EXPECT_EQ(tone.samples, expected.data);
    // The unit keeps its recorded format.
    const PcmBuffer& pcm = voice.units[0].pcm;
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.samples_per_second, 22050);
    EXPECT_EQ(pcm.bits_per_sample, 8);
    EXPECT_EQ(pcm.data.size(), 1000u);
}

// body_count claims 1000 frames while the silent buffer holds only 100. The build fails, and tone
// 0 stays empty with no frames.
TEST(VoiceBuildTones, PcmUnitWhoseCountsOutrunItsDataFails) {
    Voice voice = OneUnitVoice([](VoiceUnit* unit) {
        VoiceUnit_InitializePcm(unit);
        ASSERT_TRUE(PcmBuffer_CreateSilent(&unit->pcm, 1, 44100, 16, 100));
        unit->pcm.body_count = 1000;
    });
    EXPECT_FALSE(Voice_BuildTones(&voice, 1, 44100, 16));
    EXPECT_TRUE(voice.tones[0].samples.empty());
    EXPECT_EQ(voice.tones[0].body_frames, 0);
}

// Unit with the envelope (10,128) (0,0) (20,0), head 2, body 0, tail 1, and its tone table.
void EnvelopeUnit(Voice* voice, int32_t rate) {
    // Sets unit 0's envelope fields and presizes tone 0's table to three entries marked -1, so the
    // tests can see which entries Voice_BuildEnvelopes writes. The builder fills this table but
    // does not size it, as the release test below shows.
    VoiceUnit& unit = voice->units[0];
    unit.envelope_rate = rate;
    unit.envelope_head_count = 2;
    unit.envelope_body_count = 0;
    unit.envelope_tail_count = 1;
    unit.envelope_points = {{10, 128}, {0, 0}, {20, 0}};
    voice->tones[0].envelope_points.assign(3, ToneEnvelopePoint{-1, -1});
}

// Frames are x * 44100 / envelope_rate, so with rate 100 the points at x 10 and x 20 become 4410
// and 8820. The head point (0,0) is not kept, so the attack count is 1 and the tail point lands at
// index 1. Rate 0 gives 0 frames for every point.
TEST(VoiceBuildEnvelopes, TicksBecomeFramesAndEmptyPointsAreDropped) {
    const struct {
        int32_t rate;
        int32_t frames[2];
    } cases[] = {{.rate = 100, .frames = {4410, 8820}}, {.rate = 0, .frames = {0, 0}}};
    for (const auto& c : cases) {
        Voice voice = OneUnitVoice(ReferenceCoordinate);
        EnvelopeUnit(&voice, c.rate);
        Voice_BuildEnvelopes(&voice, 44100);
        const VoiceTone& tone = voice.tones[0];
        EXPECT_EQ(tone.attack_point_count, 1) << c.rate;
        EXPECT_EQ(tone.sustain_point_count, 0) << c.rate;
        EXPECT_EQ(tone.release_point_count, 1) << c.rate;
        EXPECT_EQ(tone.envelope_points[0].frames, c.frames[0]) << c.rate;
        EXPECT_EQ(tone.envelope_points[0].volume, 128) << c.rate;
        EXPECT_EQ(tone.envelope_points[1].frames, c.frames[1]) << c.rate;
        EXPECT_EQ(tone.envelope_points[1].volume, 0) << c.rate;
    }
}

// With rate 1, INT32_MAX * 44100 exceeds int32 and is clamped to INT32_MAX, INT32_MIN clamps to
// INT32_MIN, and 7 gives 308700. Neither head point is dropped here, so the attack count is 2.
TEST(VoiceBuildEnvelopes, FrameCountsBeyondInt32Saturate) {
    Voice voice = OneUnitVoice(ReferenceCoordinate);
    EnvelopeUnit(&voice, 1);
    voice.units[0].envelope_points = {{INT32_MAX, 100}, {INT32_MIN, 5}, {7, 0}};
    Voice_BuildEnvelopes(&voice, 44100);
    const VoiceTone& tone = voice.tones[0];
    EXPECT_EQ(tone.attack_point_count, 2);
    EXPECT_EQ(tone.envelope_points[0].frames, INT32_MAX);
    EXPECT_EQ(tone.envelope_points[1].frames, INT32_MIN);
    EXPECT_EQ(tone.envelope_points[2].frames, 7 * 44100);
}

// With no envelope counts and no presized table, the tone's table stays empty and both counts stay
// 0.
TEST(VoiceBuildEnvelopes, UnitWithoutEnvelopeKeepsZeroCounts) {
    Voice voice = OneUnitVoice(ReferenceCoordinate);
    Voice_BuildEnvelopes(&voice, 44100);
    EXPECT_EQ(voice.tones[0].attack_point_count, 0);
    EXPECT_EQ(voice.tones[0].release_point_count, 0);
    EXPECT_TRUE(voice.tones[0].envelope_points.empty());
}

// A key difference of 0xC00 is one octave: a voice at 0x4500 over a unit at 0x3900 gives step 2.
// Both tunings multiply the step. Differences beyond int32 are limited to the table ends,
// 255.07747 and 1/256. NaN, negative and infinite tunings give 0. Beat-fit units also give 0 here,
// both with a tempo of 0 and with a voice tuning of 0.
TEST(VoiceComputeSteps, StepTable) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        int32_t voice_key, unit_key;
        float unit_tuning, voice_tuning;
        uint32_t flags;
        float step;
    } cases[] = {
        {.name = "same key",
         .voice_key = 0x4500,
         .unit_key = 0x4500,
         .unit_tuning = 1.0f,
         .voice_tuning = 1.0f,
         .flags = 0,
         .step = 1.0f},
        {.name = "unit an octave lower",
         .voice_key = 0x4500,
         .unit_key = 0x3900,
         .unit_tuning = 1.0f,
         .voice_tuning = 1.0f,
         .flags = 0,
         .step = 2.0f},
        {.name = "unit an octave higher",
         .voice_key = 0x4500,
         .unit_key = 0x5100,
         .unit_tuning = 1.0f,
         .voice_tuning = 1.0f,
         .flags = 0,
         .step = 0.5f},
        {.name = "tunings multiply",
         .voice_key = 0x4500,
         .unit_key = 0x4500,
         .unit_tuning = 1.5f,
         .voice_tuning = 2.0f,
         .flags = 0,
         .step = 3.0f},
        {.name = "beat fit, tempo 0",
         .voice_key = 0x4500,
         .unit_key = 0x3900,
         .unit_tuning = 1.0f,
         .voice_tuning = 1.0f,
         .flags = kVoiceFlagBeatFit,
         .step = 0.0f},
        // Keys from a file: the difference would overflow int32; the table end is used.
        {.name = "difference above int32",
         .voice_key = INT32_MAX,
         .unit_key = INT32_MIN,
         .unit_tuning = 1.0f,
         .voice_tuning = 1.0f,
         .flags = 0,
         .step = 255.07747f},
        {.name = "difference below int32",
         .voice_key = INT32_MIN,
         .unit_key = INT32_MAX,
         .unit_tuning = 1.0f,
         .voice_tuning = 1.0f,
         .flags = 0,
         .step = 0.00390625f},
        // Tunings are raw float bits from a file: unusable steps become 0.
        {.name = "NaN tuning",
         .voice_key = 0x4500,
         .unit_key = 0x4500,
         .unit_tuning = kNaN,
         .voice_tuning = 1.0f,
         .flags = 0,
         .step = 0.0f},
        {.name = "negative tuning",
         .voice_key = 0x4500,
         .unit_key = 0x4500,
         .unit_tuning = -1.0f,
         .voice_tuning = 1.0f,
         .flags = 0,
         .step = 0.0f},
        {.name = "infinite tuning",
         .voice_key = 0x4500,
         .unit_key = 0x4500,
         .unit_tuning = INFINITY,
         .voice_tuning = 1.0f,
         .flags = 0,
         .step = 0.0f},
        {.name = "beat fit, voice tuning 0",
         .voice_key = 0x4500,
         .unit_key = 0x4500,
         .unit_tuning = 1.0f,
         .voice_tuning = 0.0f,
         .flags = kVoiceFlagBeatFit,
         .step = 0.0f},
    };
    // Tones are built before Voice_ComputeSteps writes each tone's step. Each case starts from a
    // fresh voice, so no step carries over from the previous case.
    for (const auto& c : cases) {
        Voice voice = OneUnitVoice(ReferenceCoordinate);
        voice.key = c.voice_key;
        voice.tuning = c.voice_tuning;
        voice.units[0].basic_key = c.unit_key;
        voice.units[0].tuning = c.unit_tuning;
        voice.units[0].voice_flags = c.flags;
        ASSERT_TRUE(Voice_BuildTones(&voice, 2, 44100, 16));
        Voice_ComputeSteps(&voice, 44100);
        EXPECT_FLOAT_EQ(voice.tones[0].step, c.step) << c.name;
    }
    // The beat-fit cases above therefore ran with the global tempo at 0.
    EXPECT_EQ(g_library_beat_tempo, 0.0f);
}

// Voice_ReleaseTones frees the samples and the envelope table and zeroes the frame and point
// counts. The step keeps the 2.0 of a unit one octave below the voice key.
TEST(VoiceReleaseTones, FreesDataAndKeepsTheStep) {
    Voice voice = OneUnitVoice(ReferenceCoordinate);
    EnvelopeUnit(&voice, 100);
    voice.units[0].basic_key = 0x3900;
    ASSERT_TRUE(Voice_BuildTones(&voice, 2, 44100, 16));
    Voice_BuildEnvelopes(&voice, 44100);
    Voice_ComputeSteps(&voice, 44100);
    Voice_ReleaseTones(voice.tones.data(), voice.unit_count);
    const VoiceTone& tone = voice.tones[0];
    EXPECT_TRUE(tone.samples.empty());
    EXPECT_TRUE(tone.envelope_points.empty());
    EXPECT_EQ(tone.body_frames, 0);
    EXPECT_EQ(tone.attack_point_count, 0);
    EXPECT_EQ(tone.release_point_count, 0);
    EXPECT_EQ(tone.step, 2.0f);
    // Without its table the envelope cannot be rebuilt; the tone stays envelope-less.
    Voice_BuildEnvelopes(&voice, 44100);
    EXPECT_EQ(tone.release_point_count, 0);
}

} // namespace
