// FLAC and Ogg Vorbis export: lossless FLAC against the WAV writer's samples, readable Ogg
// Vorbis, type by extension, and failures that leave the target as it was.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sources/pcm_buffer.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sound_export.h"
#include "tests/support/sound_decode.h"
#include "tests/support/test_files.h"
#include "tests/support/test_sounds.h"

namespace {

using testfiles::TempDir;

// A sound that reaches both extremes of the sample range and silence, then a sine with a
// little noise, so every bit of a sample matters.
using testsounds::MakeSound;

// One row of the format grid; the FLAC and Ogg tests below loop over the same rows, so a row added
// here is checked by both.
struct FormatCase {
    int32_t channels, rate, bits;
};
// Each of the three rates appears with one and two channels and with 8 and 16 bits, though not
// every combination is listed.
const FormatCase kFormats[] = {
    {.channels = 1, .rate = 11025, .bits = 8},  {.channels = 2, .rate = 11025, .bits = 8},
    {.channels = 1, .rate = 44100, .bits = 16}, {.channels = 2, .rate = 44100, .bits = 16},
    {.channels = 2, .rate = 22050, .bits = 8},  {.channels = 1, .rate = 22050, .bits = 16},
    {.channels = 1, .rate = 44100, .bits = 8},  {.channels = 2, .rate = 11025, .bits = 16},
};

// Lossless means the FLAC decode must equal, byte for byte, what the WAV writer stored and the WAV
// reader returns for the same buffer.
TEST(SoundExport, FlacDecodesToExactlyTheWavSamples) {
    TempDir dir;
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.bits);
        // The 3001 frames are an odd count, so the frame total is not a round figure.
        const PcmBuffer pcm = MakeSound(c.channels, c.rate, c.bits, 3001);
        const std::string wav = dir.File("sound.wav");
        const std::string flac = dir.File("sound.flac");
        ASSERT_TRUE(PcmBuffer_WriteWav(wav.c_str(), &pcm, "qvNoise v0712 "));
        FileError error;
        ASSERT_TRUE(
            SoundExport_Save(flac.c_str(), &pcm, SoundFileType::kFlac, "qvNoise v0712 ", &error))
            << FileError_Text(error);
        PcmBuffer from_wav;
        ASSERT_TRUE(PcmBuffer_ReadWav(wav.c_str(), &from_wav));

        SF_INFO info;
        const std::vector<short> samples = testfiles::DecodeSamples(flac, &info);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        // 8-bit sound must stay 8-bit in the FLAC stream rather than being widened, since
        // ToPcmBytes rebuilds the bytes at the case's own depth.
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK,
                  c.bits == 8 ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_16);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, c.rate);
        // The frame count is compared with body_count from the WAV read-back, not with the frame
        // count passed to MakeSound.
        EXPECT_EQ(info.frames, from_wav.body_count);
        EXPECT_EQ(testfiles::ToPcmBytes(samples, c.bits), from_wav.data);

        SNDFILE* file = sf_open(flac.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        // The version text, without the WAV tag's closing space; libsndfile adds its own name.
        const char* software = sf_get_string(file, SF_STR_SOFTWARE);
        ASSERT_NE(software, nullptr);
        // rfind with start 0 tests for a prefix: the text must begin the software tag, and what
        // libsndfile appends after "(" is not checked.
        EXPECT_EQ(std::string(software).rfind("qvNoise v0712 (", 0), 0u) << software;
        sf_close(file);
    }
}

TEST(SoundExport, FlacWritesHeadBodyAndTailButNoPartFrame) {
    TempDir dir;
    // The 100 frames are split below into 10 head, 80 body and 10 tail frames, so all three parts
    // must reach the file in order.
    PcmBuffer pcm = MakeSound(2, 22050, 16, 100);
    pcm.head_count = 10;
    pcm.body_count = 80;
    pcm.tail_count = 10;
    pcm.data.push_back(0x55); // a trailing part of a frame, as a damaged WAV can leave
    const std::string flac = dir.File("parts.flac");
    ASSERT_TRUE(SoundExport_Save(flac.c_str(), &pcm, SoundFileType::kFlac, "", nullptr));
    SF_INFO info;
    const std::vector<uint8_t> decoded =
        testfiles::ToPcmBytes(testfiles::DecodeSamples(flac, &info), 16);
    EXPECT_EQ(info.frames, 100);
    // 100 stereo 16-bit frames are 400 bytes; the buffer holds 401, and the decode must match the
    // first 400 with the stray byte dropped.
    EXPECT_EQ(decoded, std::vector<uint8_t>(pcm.data.begin(), pcm.data.end() - 1));
}

TEST(SoundExport, OggVorbisHasTheRateChannelsLengthAndTheSound) {
    TempDir dir;
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.bits);
        const int32_t frames = c.rate / 4 + 7;
        const PcmBuffer pcm = MakeSound(c.channels, c.rate, c.bits, frames);
        const std::string ogg = dir.File("sound.ogg");
        FileError save_error;
        ASSERT_TRUE(
            SoundExport_Save(ogg.c_str(), &pcm, SoundFileType::kOggVorbis, "t", &save_error))
            << FileError_Text(save_error);
        SF_INFO info;
        const std::vector<short> samples = testfiles::DecodeSamples(ogg, &info);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_VORBIS);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, c.rate);
        EXPECT_EQ(info.frames, frames);
        // Lossy, but the same sound: the decoded samples follow the original closely.
        const std::vector<uint8_t> bytes = testfiles::ToPcmBytes(samples, 16);
        PcmBuffer original = pcm;
        // The original is widened to 16 bits so both sides are compared as little-endian signed
        // 16-bit pairs.
        ASSERT_TRUE(PcmBuffer_ConvertBits(&original, 16));
        ASSERT_EQ(bytes.size(), original.data.size());
        double error = 0.0, signal = 0.0;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const double a = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
            const double b = static_cast<int16_t>(original.data[i] | (original.data[i + 1] << 8));
            error += (a - b) * (a - b);
            signal += b * b;
        }
        // The error energy must stay below 5% of the signal energy, about -13 dB.
        EXPECT_LT(error, signal * 0.05);
    }
}

TEST(SoundExport, TypeFollowsTheExtensionInAnyCase) {
    const struct {
        const char* path;
        SoundFileType type;
    } cases[] = {
        {.path = "a.flac", .type = SoundFileType::kFlac},
        {.path = "/x/B.FLAC", .type = SoundFileType::kFlac},
        {.path = "c.ogg", .type = SoundFileType::kOggVorbis},
        {.path = "d.Ogg", .type = SoundFileType::kOggVorbis},
        {.path = "e.wav", .type = SoundFileType::kWav},
        {.path = "f.WAV", .type = SoundFileType::kWav},
        {.path = "g.flac.txt", .type = SoundFileType::kFlac},
        {.path = "h", .type = SoundFileType::kFlac},
        {.path = "i.mp3", .type = SoundFileType::kFlac},
        {.path = "flac", .type = SoundFileType::kFlac},
    };
    // With kFlac as the default, only the last extension counts and is matched in any case;
    // "g.flac.txt", "h", "i.mp3" and "flac" have no known last extension and fall back to the
    // default.
    for (const auto& c : cases)
        EXPECT_EQ(SoundExport_TypeOfName(c.path, SoundFileType::kFlac), c.type) << c.path;
    // Repeating the fallback cases with kWav as the default shows they returned the default rather
    // than a match on "flac".
    EXPECT_EQ(SoundExport_TypeOfName("g.flac.txt", SoundFileType::kWav), SoundFileType::kWav);
    EXPECT_EQ(SoundExport_TypeOfName("flac", SoundFileType::kWav), SoundFileType::kWav);
    EXPECT_EQ(SoundExport_TypeOfName("x.ogg", SoundFileType::kWav), SoundFileType::kOggVorbis);
}

TEST(SoundExport, RefusesNoSoundAndTheWavType) {
    TempDir dir;
    const std::string path = dir.File("out.flac");
    PcmBuffer empty;
    FileError error;
    EXPECT_FALSE(SoundExport_Save(path.c_str(), &empty, SoundFileType::kFlac, "", &error));
    // An empty buffer is refused with ENODATA; asking this exporter for the WAV type is refused
    // with EINVAL.
    EXPECT_EQ(error.error_number, ENODATA);
    EXPECT_EQ(FileError_Text(error), "no sound to save");
    const PcmBuffer pcm = MakeSound(1, 11025, 8, 10);
    EXPECT_FALSE(SoundExport_Save(path.c_str(), &pcm, SoundFileType::kWav, "", &error));
    EXPECT_EQ(error.error_number, EINVAL);
    // The folder is still empty, so neither refusal created the target or a temporary file.
    EXPECT_TRUE(dir.List().empty());
}

TEST(SoundExport, MissingLibraryIsNamedAndTheTargetKept) {
    TempDir dir;
    const std::string path = dir.File("keep.ogg");
    ASSERT_TRUE(testfiles::WriteFile(path, {'o', 'l', 'd'}));
    const PcmBuffer pcm = MakeSound(2, 44100, 16, 1000);
    SoundExport_SetLibraryNameForTests("libsndfile-not-there.so.1");
    FileError error;
    const bool saved = SoundExport_Save(path.c_str(), &pcm, SoundFileType::kOggVorbis, "", &error);
    const std::string cause = error.detail;
    std::string load_cause;
    const bool loaded = SoundExport_LoadLibrary(&load_cause);
    SoundExport_SetLibraryNameForTests(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error.kind, FileErrorKind::kCannotWrite);
    EXPECT_EQ(error.error_number, ELIBACC);
    EXPECT_NE(cause.find("libsndfile-not-there.so.1"), std::string::npos) << cause;
    EXPECT_FALSE(loaded);
    EXPECT_EQ(load_cause, cause);
    EXPECT_EQ(testfiles::ReadFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.ogg"});
    // The real library is loaded again afterwards.
    EXPECT_TRUE(SoundExport_LoadLibrary(nullptr));
    EXPECT_TRUE(SoundExport_Save(path.c_str(), &pcm, SoundFileType::kOggVorbis, "", nullptr));
}

// A write that fails half-way (the file-size limit, in a child process) leaves the old file
// and no temporary file: the encoder writes into the temporary file, never into the target.
TEST(SoundExport, FailedWriteLeavesTheTargetUntouched) {
    // Four runs: each temporary-file kind from SafeFile, with each lossy and lossless type.
    for (const bool named : {false, true}) {
        for (const SoundFileType type : {SoundFileType::kFlac, SoundFileType::kOggVorbis}) {
            SCOPED_TRACE(testing::Message() << "named " << named << " type " << int(type));
            TempDir dir;
            const std::string path = dir.File("target");
            const std::vector<uint8_t> old_bytes(600, 0x5A);
            ASSERT_TRUE(testfiles::WriteFile(path, old_bytes));
            // Forking keeps the file-size limit and the ignored signal inside the child; the test
            // process keeps writing normally.
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing
                // the child.
                std::signal(SIGXFSZ, SIG_IGN);
                // The 600-byte old file fits under the 4096-byte limit. The one-second stereo
                // 16-bit sound is 176400 bytes of PCM.
                const struct rlimit limit = {4096, 4096};
                setrlimit(RLIMIT_FSIZE, &limit);
                SafeFile_UseNamedTemporaryForTests(named);
                const PcmBuffer pcm = MakeSound(2, 44100, 16, 44100);
                FileError error;
                const bool saved = SoundExport_Save(path.c_str(), &pcm, type, "", &error);
                // _exit skips the test framework's teardown in the child. Exit 0 means the save
                // failed with EFBIG, 10 means it wrongly succeeded, and 11 means it failed with
                // some other error.
                _exit(saved ? 10 : error.error_number == EFBIG ? 0 : 11);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(testfiles::ReadFile(path), old_bytes);
            // Only "target" remains, so no temporary file was left behind by either temporary
            // kind.
            EXPECT_EQ(dir.List(), std::vector<std::string>{"target"});
        }
    }
}

TEST(SoundExport, UnwritableFolderFailsWithTheCause) {
    TempDir dir;
    const std::string path = dir.File("no/such/folder/out.flac");
    const PcmBuffer pcm = MakeSound(1, 22050, 16, 100);
    FileError error;
    EXPECT_FALSE(SoundExport_Save(path.c_str(), &pcm, SoundFileType::kFlac, "", &error));
    EXPECT_EQ(error.error_number, ENOENT);
    // The cause text is exactly the system message, with nothing added before or after it.
    EXPECT_EQ(FileError_Text(error), std::strerror(ENOENT));
}

} // namespace
