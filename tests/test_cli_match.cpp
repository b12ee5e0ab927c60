// murmelnoise-cli match: it writes the design and its sound, the same bytes on one and two
// threads; targets it cannot match are named with their cause and nothing is written; SIGINT
// saves the best design so far and exits 130.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_export.h"
#include "tests/support/cli_run.h"
#include "tests/support/test_files.h"

namespace {

using clirun::Quote;
using clirun::RunCli;
using clirun::RunResult;

// A 16-bit WAV of a decaying 440 Hz tone (amplitude 0: silence).
void WriteTone(const std::string& path, int32_t rate, int32_t channels, int32_t frames,
               double amplitude = 0.5) {
    // The buffer starts silent, and each frame gets the same 16-bit sample on every channel. The
    // sample is a 440 Hz sine scaled by amplitude and by a fade that falls linearly from 1 at
    // frame 0 to 1/frames at the last frame.
    PcmBuffer pcm;
    ASSERT_TRUE(PcmBuffer_CreateSilent(&pcm, channels, rate, 16, frames));
    for (int32_t f = 0; f < frames; ++f) {
        const double fade = 1.0 - static_cast<double>(f) / frames;
        const int16_t v =
            static_cast<int16_t>(amplitude * fade * 32767 * std::sin(2.0 * M_PI * 440 * f / rate));
        for (int32_t c = 0; c < channels; ++c) {
            // Interleaved byte offset of channel c in frame f, with two bytes per sample and the
            // low byte first. For stereo, frame 3 channel 1 starts at (3*2+1)*2 = 14.
            const size_t at = (static_cast<size_t>(f) * channels + c) * 2;
            pcm.data[at] = static_cast<uint8_t>(v & 0xff);
            pcm.data[at + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
        }
    }
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &pcm, "t"));
}

// With the same seed and evaluation count, one and two threads must write identical design bytes
// and identical sounds. The sound goes beside the design, with .qvnoise swapped for .wav.
TEST(CliMatch, WritesTheDesignAndItsSoundTheSameOnOneAndTwoThreads) {
    testfiles::TempDir dir;
    const std::string target = dir.File("target.wav");
    WriteTone(target, 8000, 1, 2400);
    std::vector<uint8_t> designs[2], sounds[2];
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const std::string out = dir.File("m" + std::to_string(threads) + ".qvnoise");
        const RunResult r =
            RunCli("match " + Quote(target) + " " + Quote(out) +
                   " --evaluations 120 --seed 4 --threads " + std::to_string(threads));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.rfind("distance ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("after 120 evaluations"), std::string::npos) << r.out;
        // Index 0 holds the one-thread run, index 1 the two-thread run.
        designs[threads - 1] = testfiles::ReadFile(out);
        sounds[threads - 1] = testfiles::ReadFile(dir.File("m" + std::to_string(threads) + ".wav"));
        PcmBuffer pcm;
        EXPECT_TRUE(
            PcmBuffer_ReadWav(dir.File("m" + std::to_string(threads) + ".wav").c_str(), &pcm));
    }
    EXPECT_FALSE(designs[0].empty());
    EXPECT_EQ(designs[0], designs[1]);
    EXPECT_EQ(sounds[0], sounds[1]);
}

// Every target here must fail with exit 1, no stdout and a stderr line naming the target path.
// Neither the design nor its .wav may be written.
TEST(CliMatch, TargetsThatCannotBeMatchedAreNamedAndNothingIsWritten) {
    testfiles::TempDir dir;
    WriteTone(dir.File("silence.wav"), 44100, 2, 44100, 0.0);
    WriteTone(dir.File("one.wav"), 44100, 1, 1);
    // 600000 frames at 1000 Hz is 600 seconds, which the message must report as 600.0 against the
    // 10-second limit.
    WriteTone(dir.File("ten_minutes.wav"), 1000, 1, 600 * 1000);
    ASSERT_TRUE(testfiles::WriteFile(dir.File("notes.txt"), {'a', 'h', '\n'}));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("cut.flac"), {'f', 'L', 'a', 'C', 0, 0, 0}));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("cut.ogg"), {'O', 'g', 'g', 'S', 0}));
    // A named pipe given a .wav name; as for notes.txt, only the file's name is checked in the
    // message.
    ASSERT_EQ(mkfifo(dir.File("fifo.wav").c_str(), 0600), 0);
    struct Case {
        const char* file;
        const char* cause;
    } const cases[] = {
        {"silence.wav", "silent"},
        {"one.wav", "too short to match (1 sample"},
        {"ten_minutes.wav",
         "600.0 seconds long; sounds of at most 10 seconds are matched (refused"},
        {"notes.txt", ""},
        {"cut.flac", "FLAC"},
        {"cut.ogg", "Ogg"},
        {"fifo.wav", ""},
        {"missing.wav", "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = dir.File("out.qvnoise");
        const RunResult r =
            RunCli("match " + Quote(dir.File(c.file)) + " " + Quote(out) + " --evaluations 50");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("murmelnoise-cli: " + dir.File(c.file) + ": "), std::string::npos)
            << r.err;
        // An empty cause is always found, so for those cases only the named path is checked.
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(testfiles::FileExists(out));
        EXPECT_FALSE(testfiles::FileExists(dir.File("out.wav")));
    }
}

// Each bad option value, an unknown option, a missing output and an extra argument must exit 2 as
// bad usage, without creating the output.
TEST(CliMatch, RefusesBadOptions) {
    testfiles::TempDir dir;
    const std::string target = dir.File("t.wav");
    WriteTone(target, 22050, 1, 4000);
    const std::string out = Quote(dir.File("o.qvnoise"));
    for (const std::string& options :
         {std::string("--evaluations 0"), std::string("--evaluations x"),
          std::string("--seconds -1"), std::string("--seconds abc"), std::string("--seed -3"),
          std::string("--threads 0"), std::string("--bogus 1")}) {
        SCOPED_TRACE(options);
        EXPECT_EQ(RunCli("match " + Quote(target) + " " + out + " " + options).exit_code, 2);
    }
    EXPECT_EQ(RunCli("match " + Quote(target)).exit_code, 2);
    EXPECT_EQ(RunCli("match " + Quote(target) + " " + out + " extra").exit_code, 2);
    EXPECT_FALSE(testfiles::FileExists(dir.File("o.qvnoise")));
    // The target is never overwritten by the result.
    const RunResult same =
        RunCli("match " + Quote(target) + " " + Quote(dir.File("t.qvnoise")) + " --evaluations 20");
    EXPECT_EQ(same.exit_code, 1);
    EXPECT_NE(same.err.find("is the target sound"), std::string::npos) << same.err;
}

// The tool is held at its search point with 600 seconds to run, so only the signal ends the
// search. SIGINT is sent while it is held, and once let go it must exit 130 (128 + SIGINT) having
// written the best design and its .wav.
TEST(CliMatch, SigintSavesTheBestDesignSoFarAndExits130) {
    testfiles::TempDir dir;
    const std::string target = dir.File("t.wav");
    WriteTone(target, 44100, 1, 20000);
    const std::string out = dir.File("best.qvnoise");
    clirun::HeldCli cli({"match", target, out, "--seconds", "600"}, "cli-match-searching");
    ASSERT_TRUE(cli.WaitReached());
    ASSERT_EQ(kill(cli.pid(), SIGINT), 0);
    cli.Resume();
    EXPECT_EQ(cli.Wait(), 130);
    EXPECT_TRUE(testfiles::FileExists(out));
    PcmBuffer pcm;
    EXPECT_TRUE(PcmBuffer_ReadWav(dir.File("best.wav").c_str(), &pcm));
}

} // namespace
