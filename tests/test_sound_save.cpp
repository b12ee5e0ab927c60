// Saving a sound by type: WAV as the WAV writer writes it, no sound refused, FLAC or Ogg
// Vorbis without libsndfile reported as such with the target untouched, and the save in two
// halves (the batch build's) keeping the old file until its second half.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <utility>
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
    FileError failure;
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
        EXPECT_FALSE(SoundSave_Write(dir.File("none").c_str(), &none, type, "t", &failure));
        EXPECT_EQ(failure.kind, FileErrorKind::kCannotWrite);
        EXPECT_EQ(failure.error_number, ENODATA);
        EXPECT_FALSE(SoundSave_NeedsLibrary(failure));
        EXPECT_FALSE(Exists(dir.File("none")));
    }
    EXPECT_FALSE(SoundSave_Write(dir.File("no/folder.wav").c_str(), &pcm, SoundFileType::kWav, "t",
                                 &failure));
    EXPECT_EQ(failure.error_number, ENOENT);
}

TEST(SoundSave, WithoutTheEncoderLibraryFlacAndOggSaySoAndWriteNothing) {
    TempDir dir;
    SoundExport_SetLibraryNameForTests("libmurmel-no-such-library.so.1");
    const PcmBuffer pcm = ShortSound();
    const std::string old_bytes = "old";
    ASSERT_TRUE(testfiles::WriteFile(dir.File("x.ogg"),
                                     std::vector<uint8_t>(old_bytes.begin(), old_bytes.end())));
    for (SoundFileType type : {SoundFileType::kFlac, SoundFileType::kOggVorbis}) {
        FileError failure;
        EXPECT_FALSE(SoundSave_Write(dir.File("x.ogg").c_str(), &pcm, type, "t", &failure));
        EXPECT_TRUE(SoundSave_NeedsLibrary(failure));
        EXPECT_EQ(failure.error_number, ELIBACC);
        EXPECT_NE(failure.detail.find("libmurmel-no-such-library.so.1"), std::string::npos)
            << failure.detail;
        EXPECT_EQ(testfiles::ReadFile(dir.File("x.ogg")),
                  std::vector<uint8_t>(old_bytes.begin(), old_bytes.end()));
    }
    SoundExport_SetLibraryNameForTests(nullptr);
}

// Begin writes the whole file aside; the old file stays under its name until Finish, which
// gives the same bytes as the save in one step. FLAC as well where libsndfile is installed.
TEST(SoundSave, TwoHalvesKeepTheOldFileUntilTheSecondAndWriteTheSameBytes) {
    TempDir dir;
    const PcmBuffer pcm = ShortSound();
    const std::vector<uint8_t> old_bytes = {'o', 'l', 'd'};
    std::vector<std::pair<SoundFileType, std::string>> types = {{SoundFileType::kWav, ".wav"}};
    if (SoundExport_LoadLibrary(nullptr)) types.push_back({SoundFileType::kFlac, ".flac"});
    for (const auto& [type, extension] : types) {
        const std::string target = dir.File("two" + extension);
        const std::string single = dir.File("one" + extension);
        ASSERT_TRUE(testfiles::WriteFile(target, old_bytes));
        SoundSavePending pending;
        FileError failure;
        ASSERT_TRUE(SoundSave_Begin(&pending, target.c_str(), &pcm, type, "tag ", &failure));
        EXPECT_EQ(testfiles::ReadFile(target), old_bytes) << extension;
        ASSERT_TRUE(SoundSave_Finish(&pending, FolderSync::kLater, &failure));
        ASSERT_TRUE(SoundSave_Write(single.c_str(), &pcm, type, "tag ", &failure));
        EXPECT_EQ(testfiles::ReadFile(target), testfiles::ReadFile(single)) << extension;
    }
    // A first half that fails leaves nothing to finish and the target as it was.
    SoundSavePending pending;
    FileError failure;
    const PcmBuffer none;
    EXPECT_FALSE(SoundSave_Begin(&pending, dir.File("two.wav").c_str(), &none, SoundFileType::kWav,
                                 "t", &failure));
    EXPECT_EQ(failure.error_number, ENODATA);
    EXPECT_EQ(pending.safe.file, nullptr);
}

} // namespace
