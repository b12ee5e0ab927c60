// The current sample: its one PCM unit, WAV load with the loop-flag rule, save with the tag,
// rebuild for the stream (test back-end), click-to-play and stop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/design/noise_builder.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/view/current_sample.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_test_backend.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

bool Sounds(const std::vector<int16_t>& samples) {
    for (int16_t s : samples)
        if (s != 0 && s != 256) return true; // beyond the mixer's idle offset
    return false;
}

class CurrentSampleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(OpenTestStream(2, 44100, 16));
        CurrentSample_Initialize();
    }
    void TearDown() override {
        CurrentSample_Release();
        SoundStream_Release();
        SoundStream_UseTestBackend(false);
    }

    std::string WriteWav(const char* name, int32_t channels, int32_t rate, int32_t bits,
                         int32_t frames) {
        PcmBuffer pcm;
        EXPECT_TRUE(PcmBuffer_CreateSilent(&pcm, channels, rate, bits, frames));
        for (size_t i = 0; i < pcm.data.size(); ++i)
            pcm.data[i] = static_cast<uint8_t>(i % 2 == 0 ? 0x10 : 0x27); // 16-bit 10000
        const std::string path = dir_.File(name);
        EXPECT_TRUE(PcmBuffer_WriteWav(path.c_str(), &pcm, "other tag"));
        return path;
    }

    TempDir dir_;
};

TEST_F(CurrentSampleTest, StartsAsOneEmptyPcmUnit) {
    Voice* voice = CurrentSample_Voice();
    ASSERT_EQ(voice->unit_count, 1);
    EXPECT_EQ(voice->key, 0x4500);
    EXPECT_EQ(voice->tuning, 1.0f);
    EXPECT_EQ(voice->units[0].kind, VOICE_KIND_PCM);
    PcmBuffer* pcm = CurrentSample_Pcm();
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->channels, 0);
    EXPECT_EQ(pcm->samples_per_second, 0);
    EXPECT_TRUE(pcm->data.empty());
    CurrentSample_Rebuild();
    CurrentSample_Play();
    EXPECT_EQ(CurrentSample_PlayId(), 0);

    // Nothing to save: refused, nothing written.
    FileError error;
    EXPECT_FALSE(CurrentSample_SaveWav(dir_.File("out.wav").c_str(), &error));
    EXPECT_EQ(error.kind, FileErrorKind::kCannotWrite);
    EXPECT_EQ(error.error_number, ENODATA);
    EXPECT_TRUE(dir_.List().empty());
}

TEST_F(CurrentSampleTest, LoadSetsTheLoopFlagForSoundsOfAtMostFiveMilliseconds) {
    const struct {
        int32_t rate;
        int32_t frames;
        bool loop;
    } cases[] = {
        {.rate = 44100, .frames = 220, .loop = true},
        {.rate = 44100, .frames = 221, .loop = false},
        {.rate = 11025, .frames = 55, .loop = true},
        {.rate = 11025, .frames = 56, .loop = false},
        {.rate = 22050, .frames = 0, .loop = true},
        {.rate = 44100, .frames = 44100, .loop = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.rate);
        ASSERT_TRUE(CurrentSample_LoadWav(WriteWav("s.wav", 1, c.rate, 16, c.frames).c_str()));
        const Voice* voice = CurrentSample_Voice();
        ASSERT_EQ(voice->unit_count, 1);
        EXPECT_EQ(voice->key, 0x4500);
        EXPECT_EQ(voice->tuning, 1.0f);
        EXPECT_EQ((voice->units[0].voice_flags & kVoiceFlagLoop) != 0, c.loop);
        EXPECT_EQ(CurrentSample_Pcm()->body_count, c.frames);
        EXPECT_EQ(CurrentSample_Pcm()->samples_per_second, c.rate);
        EXPECT_TRUE(voice->tones[0].samples.empty()); // built by Rebuild only
    }
}

// A file that cannot be read changes nothing: the sound, its built tone and its file stay,
// and the cause says why.
TEST_F(CurrentSampleTest, FailedLoadKeepsTheSoundItsToneAndItsFile) {
    const std::string good = WriteWav("good.wav", 2, 44100, 16, 1000);
    ASSERT_TRUE(CurrentSample_LoadWav(good.c_str()));
    CurrentSample_Rebuild();
    const std::vector<uint8_t> sound = CurrentSample_Pcm()->data;
    // A WAV with a good format chunk whose data chunk is cut short.
    std::vector<uint8_t> bytes = testfiles::ReadFile(good);
    bytes.resize(bytes.size() - 10);
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("cut.wav"), bytes));
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("text.wav"), {'n', 'o', 't', ' ', 'a', ' ', 'w'}));
    ASSERT_EQ(mkdir(dir_.File("folder.wav").c_str(), 0755), 0);
    const struct {
        std::string path;
        const char* cause;
    } cases[] = {
        {.path = dir_.File("cut.wav"),
         .cause = "not a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more"},
        {.path = dir_.File("text.wav"),
         .cause = "not a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more"},
        {.path = dir_.File("missing.wav"), .cause = "No such file or directory"},
        {.path = dir_.File("folder.wav"), .cause = "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FileError error;
        EXPECT_FALSE(CurrentSample_LoadWav(c.path.c_str(), &error));
        EXPECT_EQ(FileError_Text(error), c.cause);
        ASSERT_EQ(CurrentSample_Voice()->unit_count, 1);
        EXPECT_EQ(CurrentSample_Pcm()->body_count, 1000);
        EXPECT_EQ(CurrentSample_Pcm()->data, sound);
        EXPECT_EQ(CurrentSample_Voice()->tones[0].body_frames, 1000);
        EXPECT_STREQ(CurrentSample_FilePath(), good.c_str());
    }
    // Still playable as it was.
    CurrentSample_Play();
    EXPECT_TRUE(Sounds(Fill16(256)));
    CurrentSample_Stop(true);
    const std::string out = dir_.File("out.wav");
    ASSERT_TRUE(CurrentSample_SaveWav(out.c_str()));
    PcmBuffer back;
    ASSERT_TRUE(PcmBuffer_ReadWav(out.c_str(), &back));
    EXPECT_EQ(back.data, sound);
}

// The sound's file: set by a load and by a save, kept by a failed save, dropped by a Build;
// the handler hears of every change and of nothing else.
TEST_F(CurrentSampleTest, FileFollowsLoadSaveAndBuild) {
    static std::vector<std::string> heard;
    heard.clear();
    CurrentSample_SetFileHandler(
        [](void* context) {
            EXPECT_EQ(context, &heard);
            heard.push_back(CurrentSample_FilePath());
        },
        &heard);
    EXPECT_STREQ(CurrentSample_FilePath(), "");
    const std::string tone = WriteWav("tone.wav", 1, 22050, 16, 300);
    ASSERT_TRUE(CurrentSample_LoadWav(tone.c_str()));
    ASSERT_TRUE(CurrentSample_LoadWav(tone.c_str())); // the same file: no change to hear
    const std::string copy = dir_.File("copy.wav");
    ASSERT_TRUE(CurrentSample_SaveWav(copy.c_str()));
    FileError error;
    EXPECT_FALSE(CurrentSample_SaveWav(dir_.File("missing/x.wav").c_str(), &error));
    EXPECT_EQ(error.error_number, ENOENT);
    EXPECT_STREQ(CurrentSample_FilePath(), copy.c_str());
    CurrentSample_MarkBuilt();
    EXPECT_STREQ(CurrentSample_FilePath(), "");
    CurrentSample_SetFilePath(dir_.File("export.flac").c_str());
    CurrentSample_Initialize();
    CurrentSample_SetFileHandler(nullptr, nullptr);
    CurrentSample_MarkBuilt();
    CurrentSample_LoadWav(tone.c_str()); // no handler: nothing heard
    const std::vector<std::string> expected = {tone, copy, "", dir_.File("export.flac"), ""};
    EXPECT_EQ(heard, expected);
}

TEST_F(CurrentSampleTest, SaveWritesTheSoundWithTheVersionTag) {
    const std::string in = WriteWav("in.wav", 2, 22050, 8, 300);
    ASSERT_TRUE(CurrentSample_LoadWav(in.c_str()));
    const std::string out = dir_.File("out.wav");
    ASSERT_TRUE(CurrentSample_SaveWav(out.c_str()));
    const std::vector<uint8_t> file = testfiles::ReadFile(out);
    ASSERT_EQ(file.size(), 78u + 14u + 600u);
    EXPECT_EQ(std::string(file.begin() + 58, file.begin() + 72), "qvNoise v0712 ");
    PcmBuffer back;
    ASSERT_TRUE(PcmBuffer_ReadWav(out.c_str(), &back));
    EXPECT_EQ(back.data, CurrentSample_Pcm()->data);

    // A sound of no frames is a sound: it saves as an empty WAV.
    ASSERT_TRUE(CurrentSample_LoadWav(WriteWav("empty.wav", 1, 11025, 16, 0).c_str()));
    ASSERT_TRUE(CurrentSample_SaveWav(out.c_str()));
    EXPECT_EQ(testfiles::ReadFile(out).size(), 92u);
}

TEST_F(CurrentSampleTest, PlayLoopsUntilStoppedIntoItsRelease) {
    // 100 frames of 22050 Hz mono 8-bit: rebuilt as 200 frames of 44100 Hz stereo 16-bit.
    ASSERT_TRUE(CurrentSample_LoadWav(WriteWav("short.wav", 1, 22050, 8, 100).c_str()));
    CurrentSample_Rebuild();
    const VoiceTone& tone = CurrentSample_Voice()->tones[0];
    EXPECT_EQ(tone.body_frames, 200);
    EXPECT_EQ(tone.samples.size(), 800u);
    EXPECT_EQ(tone.step, 1.0f);

    CurrentSample_Play();
    const int32_t id = CurrentSample_PlayId();
    EXPECT_GT(id, 0);
    Fill16(1000);
    EXPECT_TRUE(Sounds(Fill16(256))); // far past its 200 frames
    CurrentSample_Stop(false);
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    EXPECT_TRUE(Sounds(Fill16(256))); // the 100 ms release (4410 frames) sounds on
    Fill16(4410);
    EXPECT_FALSE(Sounds(Fill16(256)));
}

TEST_F(CurrentSampleTest, StopAtOnceSilencesNow) {
    ASSERT_TRUE(CurrentSample_LoadWav(WriteWav("a.wav", 2, 44100, 16, 44100).c_str()));
    CurrentSample_Rebuild();
    CurrentSample_Play();
    EXPECT_TRUE(Sounds(Fill16(256)));
    CurrentSample_Stop(true);
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    EXPECT_FALSE(Sounds(Fill16(256)));
}

// A click lets the sound go into its 100 ms release; a Build or a load right after must still
// be able to silence it at once, because the release reads the tones that get rebuilt.
TEST_F(CurrentSampleTest, StopAtOnceAlsoEndsPlaysInTheirRelease) {
    ASSERT_TRUE(CurrentSample_LoadWav(WriteWav("a.wav", 2, 44100, 16, 44100).c_str()));
    CurrentSample_Rebuild();
    for (int click = 0; click < 3; ++click) {
        CurrentSample_Play();
        Fill16(256);
        CurrentSample_Stop(false);
    }
    EXPECT_TRUE(Sounds(Fill16(256))); // three releases sound on
    CurrentSample_Stop(true);
    EXPECT_FALSE(Sounds(Fill16(256)));
    // Rebuilding now is safe (in sanitizer and debug builds the tone guard would end the
    // program if a release still read the old tones).
    CurrentSample_Rebuild();
    EXPECT_FALSE(Sounds(Fill16(256)));
}

TEST_F(CurrentSampleTest, PlayingAgainReleasesThePlayBefore) {
    ASSERT_TRUE(CurrentSample_LoadWav(WriteWav("a.wav", 2, 44100, 16, 44100).c_str()));
    CurrentSample_Rebuild();
    CurrentSample_Play();
    const int32_t first = CurrentSample_PlayId();
    CurrentSample_Play();
    EXPECT_NE(CurrentSample_PlayId(), first);
    Fill16(4410 + 256); // the first play's release has ended
    CurrentSample_Stop(true);
    EXPECT_FALSE(Sounds(Fill16(256))); // no play was left behind without an id
}

TEST_F(CurrentSampleTest, RebuildFollowsTheStreamFormat) {
    ASSERT_TRUE(CurrentSample_LoadWav(WriteWav("a.wav", 2, 44100, 16, 441).c_str()));
    SoundStream_Release();
    CurrentSample_Rebuild(); // closed stream: no tones
    EXPECT_TRUE(CurrentSample_Voice()->tones[0].samples.empty());
    ASSERT_TRUE(OpenTestStream(1, 11025, 8));
    CurrentSample_Rebuild();
    const VoiceTone& tone = CurrentSample_Voice()->tones[0];
    EXPECT_EQ(tone.body_frames, 111); // 441 frames at a quarter of the rate, rounded up
    EXPECT_EQ(tone.samples.size(), 111u);
}

TEST_F(CurrentSampleTest, ReleaseLeavesNoUnits) {
    ASSERT_TRUE(CurrentSample_LoadWav(WriteWav("a.wav", 2, 44100, 16, 44100).c_str()));
    CurrentSample_Rebuild();
    CurrentSample_Play();
    CurrentSample_Release();
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    EXPECT_EQ(CurrentSample_Pcm(), nullptr);
    EXPECT_FALSE(Sounds(Fill16(256)));
    CurrentSample_Play();
    EXPECT_EQ(CurrentSample_PlayId(), 0);
    EXPECT_FALSE(CurrentSample_SaveWav(dir_.File("out.wav").c_str()));
    CurrentSample_Initialize();
    EXPECT_NE(CurrentSample_Pcm(), nullptr);
}

} // namespace
