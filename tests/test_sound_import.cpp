// Reading FLAC and Ogg Vorbis files back: files the program's own export wrote come back as
// the PCM they were written from (exactly for FLAC, closely for Ogg Vorbis), and files that
// lie, end early or are something else fail with a cause and no sample data.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_export.h"
#include "engine/sources/sound_file_info.h"
#include "engine/sources/sound_import.h"
#include "tests/support/test_files.h"
#include "tests/support/test_sounds.h"

namespace {

// The import's result with its cause in words, as the window and the command line show it.
bool ReadText(const char* path, PcmBuffer* pcm, std::string* cause) {
    FileError error;
    const bool ok = SoundImport_Read(path, pcm, &error);
    *cause = FileError_Text(error);
    return ok;
}
bool ReadHeaderText(const char* path, PcmBuffer* pcm, std::string* cause) {
    FileError error;
    const bool ok = SoundImport_ReadHeader(path, pcm, &error);
    *cause = FileError_Text(error);
    return ok;
}

using testfiles::TempDir;

// A sine with a little noise that also touches both ends of the range and silence.
// The sound every case here writes and reads.
PcmBuffer MakeSound(int32_t channels, int32_t rate, int32_t bits, int32_t frames) {
    return testsounds::MakeSound(channels, rate, bits, frames,
                                 {.seed = 777, .step = 0.03, .level = 0.7, .noise = 0.05});
}

int32_t SampleAt(const PcmBuffer& pcm, size_t i) {
    if (pcm.bits_per_sample == 8) return (pcm.data[i] - 128) * 256;
    return static_cast<int16_t>(pcm.data[2 * i] | (pcm.data[2 * i + 1] << 8));
}

struct FormatCase {
    int32_t channels, rate, bits;
};
const FormatCase kFormats[] = {
    {.channels = 1, .rate = 11025, .bits = 8},  {.channels = 2, .rate = 22050, .bits = 8},
    {.channels = 1, .rate = 44100, .bits = 16}, {.channels = 2, .rate = 44100, .bits = 16},
    {.channels = 2, .rate = 11025, .bits = 16},
};

TEST(SoundImport, FlacComesBackAsTheSamplesItWasWrittenFrom) {
    TempDir dir;
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(std::to_string(f.channels) + " ch " + std::to_string(f.rate) + " Hz " +
                     std::to_string(f.bits) + " bits");
        const PcmBuffer written = MakeSound(f.channels, f.rate, f.bits, 10000);
        const std::string path = dir.File("round.FLAC");
        std::string cause;
        FileError error;
        ASSERT_TRUE(SoundExport_Save(path.c_str(), &written, SoundFileType::kFlac, "t", &error))
            << FileError_Text(error);
        PcmBuffer read;
        ASSERT_TRUE(ReadText(path.c_str(), &read, &cause)) << cause;
        EXPECT_EQ(read.channels, f.channels);
        EXPECT_EQ(read.samples_per_second, f.rate);
        EXPECT_EQ(read.bits_per_sample, f.bits);
        EXPECT_EQ(read.head_count, 0);
        EXPECT_EQ(read.body_count, 10000);
        EXPECT_EQ(read.tail_count, 0);
        EXPECT_TRUE(read.data == written.data);

        PcmBuffer header;
        ASSERT_TRUE(ReadHeaderText(path.c_str(), &header, &cause)) << cause;
        EXPECT_EQ(header.body_count, 10000);
        EXPECT_EQ(header.bits_per_sample, f.bits);
        EXPECT_TRUE(header.data.empty());
    }
}

TEST(SoundImport, OggVorbisComesBackCloseTo16BitSamples) {
    TempDir dir;
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(std::to_string(f.channels) + " ch " + std::to_string(f.rate) + " Hz " +
                     std::to_string(f.bits) + " bits");
        const PcmBuffer written = MakeSound(f.channels, f.rate, f.bits, 20000);
        for (const char* name : {"round.ogg", "round.oga"}) {
            const std::string path = dir.File(name);
            std::string cause;
            FileError save_error;
            ASSERT_TRUE(SoundExport_Save(path.c_str(), &written, SoundFileType::kOggVorbis, "t",
                                         &save_error))
                << FileError_Text(save_error);
            PcmBuffer read;
            ASSERT_TRUE(ReadText(path.c_str(), &read, &cause)) << cause;
            EXPECT_EQ(read.channels, f.channels);
            EXPECT_EQ(read.samples_per_second, f.rate);
            EXPECT_EQ(read.bits_per_sample, 16); // a lossy decode is not 8-bit any more
            ASSERT_EQ(read.body_count, 20000);
            // Lossy, but the same sound: the difference is far below the signal.
            double signal = 0.0, error = 0.0;
            for (size_t i = 0; i < static_cast<size_t>(20000 * f.channels); ++i) {
                const double a = SampleAt(written, i), b = SampleAt(read, i);
                signal += a * a;
                error += (a - b) * (a - b);
            }
            EXPECT_LT(error, signal * 0.01) << "less than -20 dB of error";
        }
    }
}

// Every failure names a cause, leaves no data and returns quickly (no allocation from the
// length field beyond what the file can hold).
TEST(SoundImport, BadFilesFailWithACause) {
    TempDir dir;
    const PcmBuffer sound = MakeSound(2, 44100, 16, 44100);
    const std::string flac = dir.File("good.flac");
    const std::string ogg = dir.File("good.ogg");
    ASSERT_TRUE(SoundExport_Save(flac.c_str(), &sound, SoundFileType::kFlac, "", nullptr));
    ASSERT_TRUE(SoundExport_Save(ogg.c_str(), &sound, SoundFileType::kOggVorbis, "", nullptr));
    const std::vector<uint8_t> flac_bytes = testfiles::ReadFile(flac);
    ASSERT_GT(flac_bytes.size(), 1000u);

    // STREAMINFO's 36-bit total sample count sits in bytes 21 (low 4 bits) to 25.
    std::vector<uint8_t> huge = flac_bytes;
    huge[21] = static_cast<uint8_t>((huge[21] & 0xF0) | 0x0F);
    for (int i = 22; i < 26; ++i)
        huge[i] = 0xFF;
    std::vector<uint8_t> longer = flac_bytes; // twice the frames it holds
    const uint32_t doubled = 88200;
    longer[22] = 0;
    longer[23] = static_cast<uint8_t>(doubled >> 16);
    longer[24] = static_cast<uint8_t>(doubled >> 8);
    longer[25] = static_cast<uint8_t>(doubled);

    ASSERT_TRUE(testfiles::WriteFile(dir.File("huge.flac"), huge));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("longer.flac"), longer));
    ASSERT_TRUE(testfiles::WriteFile(
        dir.File("cut.flac"),
        std::vector<uint8_t>(flac_bytes.begin(), flac_bytes.begin() + flac_bytes.size() / 2)));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("text.flac"), {'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("empty.ogg"), {}));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("ogg.flac"), testfiles::ReadFile(ogg)));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("flac.oga"), flac_bytes));
    ASSERT_EQ(mkfifo(dir.File("pipe.flac").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.File("folder.ogg").c_str(), 0700), 0);

    // Damage behind the header shows only when the sound is decoded: a description, which
    // reads the header alone, still succeeds for those.
    const struct {
        const char* name;
        const char* cause; // the start of the cause
        bool header_fails;
    } cases[] = {
        {.name = "huge.flac", .cause = "too long to load", .header_fails = true},
        {.name = "longer.flac",
         .cause = "ends early (44100 of 88200 frames)",
         .header_fails = false},
        {.name = "cut.flac", .cause = "damaged (", .header_fails = false},
        {.name = "text.flac", .cause = "not a FLAC file", .header_fails = true},
        {.name = "empty.ogg", .cause = "not an Ogg Vorbis file", .header_fails = true},
        {.name = "pipe.flac",
         .cause = "not a regular file (a pipe, socket or device)",
         .header_fails = true},
        {.name = "folder.ogg", .cause = "Is a directory", .header_fails = true},
        {.name = "missing.flac", .cause = "No such file or directory", .header_fails = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PcmBuffer read;
        std::string cause;
        EXPECT_FALSE(ReadText(dir.File(c.name).c_str(), &read, &cause));
        EXPECT_EQ(cause.rfind(c.cause, 0), 0u) << cause;
        EXPECT_TRUE(read.data.empty());
        std::string text;
        FileError error;
        EXPECT_EQ(SoundFileInfo_DescribeWav(dir.File(c.name).c_str(), &text, &error),
                  !c.header_fails)
            << text;
        if (c.header_fails) {
            EXPECT_EQ(FileError_Text(error).rfind(c.cause, 0), 0u);
        }
    }
}

// A length field of a million seconds in a small file is refused from the header alone, within
// an address-space limit far below what it claims.
TEST(SoundImport, LengthFieldBeyondTheFileIsRefusedBeforeAllocating) {
#ifdef MURMEL_SANITIZER_BUILD
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
    TempDir dir;
    const PcmBuffer sound = MakeSound(2, 44100, 16, 4410);
    const std::string path = dir.File("liar.flac");
    ASSERT_TRUE(SoundExport_Save(path.c_str(), &sound, SoundFileType::kFlac, "", nullptr));
    std::vector<uint8_t> bytes = testfiles::ReadFile(path);
    const uint64_t claimed = 44100ull * 1000000ull; // 2^36 > claimed
    bytes[21] = static_cast<uint8_t>((bytes[21] & 0xF0) | ((claimed >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
    ASSERT_TRUE(testfiles::WriteFile(path, bytes));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{200u << 20, 200u << 20};
        setrlimit(RLIMIT_AS, &limit);
        PcmBuffer read;
        std::string cause;
        FileError error;
        const bool loaded = SoundImport_Read(path.c_str(), &read, &error);
        _exit(!loaded && error.kind == FileErrorKind::kTooLarge ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Without libsndfile a FLAC file fails with the library named; WAV files need no library.
TEST(SoundImport, MissingLibraryIsNamed) {
    TempDir dir;
    const PcmBuffer sound = MakeSound(1, 22050, 16, 100);
    const std::string flac = dir.File("a.flac");
    const std::string wav = dir.File("a.wav");
    ASSERT_TRUE(SoundExport_Save(flac.c_str(), &sound, SoundFileType::kFlac, "", nullptr));
    ASSERT_TRUE(PcmBuffer_WriteWav(wav.c_str(), &sound, "t "));
    SoundExport_SetLibraryNameForTests("libsndfile-not-there.so.1");
    PcmBuffer read;
    FileError flac_error;
    const bool flac_read = SoundImport_Read(flac.c_str(), &read, &flac_error);
    PcmBuffer wav_read;
    FileError wav_error;
    const bool wav_ok = SoundImport_Read(wav.c_str(), &wav_read, &wav_error);
    SoundExport_SetLibraryNameForTests(nullptr);
    EXPECT_FALSE(flac_read);
    EXPECT_EQ(flac_error.kind, FileErrorKind::kCannotOpen);
    EXPECT_EQ(flac_error.error_number, ELIBACC);
    const std::string cause = FileError_Text(flac_error);
    EXPECT_NE(cause.find("libsndfile-not-there.so.1"), std::string::npos) << cause;
    EXPECT_TRUE(wav_ok);
    EXPECT_TRUE(wav_read.data == sound.data);
}

TEST(SoundImport, OutputTypeByExtension) {
    const struct {
        const char* path;
        bool known;
        SoundFileType type;
    } cases[] = {
        {.path = "a.wav", .known = true, .type = SoundFileType::kWav},
        {.path = "/x/A.WAV", .known = true, .type = SoundFileType::kWav},
        {.path = "out", .known = true, .type = SoundFileType::kWav},
        {.path = "/x.flac/out",
         .known = true,
         .type = SoundFileType::kWav}, // the folder's extension does not count
        {.path = "/x/.wav",
         .known = true,
         .type = SoundFileType::kWav}, // a hidden name, no extension
        {.path = "a.flac.wav", .known = true, .type = SoundFileType::kWav},
        {.path = "a.FLAC", .known = true, .type = SoundFileType::kFlac},
        {.path = "a.ogg", .known = true, .type = SoundFileType::kOggVorbis},
        {.path = "a.Oga", .known = true, .type = SoundFileType::kOggVorbis},
        {.path = "a.mp3", .known = false, .type = SoundFileType::kWav},
        {.path = "a.oggx", .known = false, .type = SoundFileType::kWav},
        {.path = "a.xflac", .known = false, .type = SoundFileType::kWav},
        {.path = "a.wav.mp3", .known = false, .type = SoundFileType::kWav},
        {.path = "a.", .known = false, .type = SoundFileType::kWav},
        {.path = "/x/.hidden.aiff", .known = false, .type = SoundFileType::kWav},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SoundFileType type = SoundFileType::kFlac;
        EXPECT_EQ(SoundExport_TypeOfOutputName(c.path, &type), c.known);
        if (c.known) {
            EXPECT_EQ(type, c.type);
        }
    }
}

} // namespace

// The content decides, not the name: a FLAC file named .oga and an Ogg Vorbis file named .flac
// or .wav read as what they are, and a WAV file named .flac reads as WAV.
TEST(SoundImport, TypeIsToldByContent) {
    TempDir dir;
    const PcmBuffer sound = MakeSound(1, 22050, 16, 2000);
    const std::string flac = dir.File("a.flac");
    const std::string ogg = dir.File("a.ogg");
    const std::string wav = dir.File("a.wav");
    ASSERT_TRUE(SoundExport_Save(flac.c_str(), &sound, SoundFileType::kFlac, "", nullptr));
    ASSERT_TRUE(SoundExport_Save(ogg.c_str(), &sound, SoundFileType::kOggVorbis, "", nullptr));
    ASSERT_TRUE(PcmBuffer_WriteWav(wav.c_str(), &sound, "t "));
    const struct {
        std::string from, name;
        bool exact; // lossless: the same samples back
    } cases[] = {
        {.from = flac, .name = "flac.oga", .exact = true},
        {.from = flac, .name = "flac.wav", .exact = true},
        {.from = ogg, .name = "ogg.flac", .exact = false},
        {.from = ogg, .name = "ogg.wav", .exact = false},
        {.from = wav, .name = "wav.flac", .exact = true},
        {.from = wav, .name = "wav.ogg", .exact = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testfiles::WriteFile(dir.File(c.name), testfiles::ReadFile(c.from)));
        PcmBuffer read;
        std::string cause;
        ASSERT_TRUE(ReadText(dir.File(c.name).c_str(), &read, &cause)) << cause;
        EXPECT_EQ(read.body_count, 2000);
        if (c.exact) {
            EXPECT_TRUE(read.data == sound.data);
        }
    }
}
