// Saving a sound by type: WAV as the WAV writer writes it, no sound refused, and FLAC or Ogg
// Vorbis without libsndfile reported as such with the target untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/sources/sound_save.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

PcmBuffer ShortSound() {
    PcmBuffer pcm;
    pcm.channels = 2;
    pcm.samples_per_second = 22050;
    pcm.bits_per_sample = 16;
    pcm.body_count = 3;
    pcm.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return pcm;
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(SoundSave, WavIsWhatTheWavWriterWrites) {
    TempDir dir;
    const PcmBuffer pcm = ShortSound();
    SoundSaveFailure failure;
    ASSERT_TRUE(
        SoundSave_Write(dir.File("a.wav").c_str(), &pcm, SoundFileType::kWav, "tag ", &failure));
    ASSERT_TRUE(PcmBuffer_WriteWav(dir.File("b.wav").c_str(), &pcm, "tag "));
    EXPECT_EQ(testfiles::ReadFile(dir.File("a.wav")), testfiles::ReadFile(dir.File("b.wav")));

    // A sound of no frames is a sound; a buffer without a format is none.
    PcmBuffer empty = pcm;
    empty.body_count = 0;
    empty.data.clear();
    EXPECT_TRUE(
        SoundSave_Write(dir.File("empty.wav").c_str(), &empty, SoundFileType::kWav, "t", nullptr));
    for (SoundFileType type : {SoundFileType::kWav, SoundFileType::kFlac}) {
        const PcmBuffer none;
        errno = 0;
        EXPECT_FALSE(SoundSave_Write(dir.File("none").c_str(), &none, type, "t", &failure));
        EXPECT_EQ(errno, ENODATA);
        EXPECT_EQ(failure.error, ENODATA);
        EXPECT_FALSE(failure.needs_library);
        EXPECT_FALSE(Exists(dir.File("none")));
    }
    EXPECT_FALSE(SoundSave_Write(dir.File("no/folder.wav").c_str(), &pcm, SoundFileType::kWav, "t",
                                 &failure));
    EXPECT_EQ(failure.error, ENOENT);
}

TEST(SoundSave, WithoutTheEncoderLibraryFlacAndOggSaySoAndWriteNothing) {
    TempDir dir;
    SoundExport_SetLibraryNameForTests("libmurmel-no-such-library.so.1");
    const PcmBuffer pcm = ShortSound();
    const std::string old_bytes = "old";
    ASSERT_TRUE(testfiles::WriteFile(dir.File("x.ogg"),
                                     std::vector<uint8_t>(old_bytes.begin(), old_bytes.end())));
    for (SoundFileType type : {SoundFileType::kFlac, SoundFileType::kOggVorbis}) {
        SoundSaveFailure failure;
        EXPECT_FALSE(SoundSave_Write(dir.File("x.ogg").c_str(), &pcm, type, "t", &failure));
        EXPECT_TRUE(failure.needs_library);
        EXPECT_EQ(failure.error, ELIBACC);
        EXPECT_NE(failure.cause.find("libmurmel-no-such-library.so.1"), std::string::npos)
            << failure.cause;
        EXPECT_EQ(testfiles::ReadFile(dir.File("x.ogg")),
                  std::vector<uint8_t>(old_bytes.begin(), old_bytes.end()));
    }
    SoundExport_SetLibraryNameForTests(nullptr);
}

} // namespace
