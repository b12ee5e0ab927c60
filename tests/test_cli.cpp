// murmelnoise-cli run as a program: build and info, exit codes, messages, and the
// information texts behind info.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/design/design_json.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/sources/chooser/preview_loader.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/sound_file_info.h"
#include "tests/support/cli_run.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

using clirun::kCli;
using clirun::Quote;
using clirun::RunCli;
using clirun::RunResult;
// Folder of the fixture files used below (qvnoise_half_second, qvnoise_truncated, qvnoise_newer,
// wav_junk_first and others). It is a preprocessor macro, so the path is fixed when the tests are
// compiled and every test reads the same files.
const std::string kData = MURMEL_TEST_DATA_DIR;

// A design with a disabled unit between two enabled ones, saved as a file.
std::string SaveTwoUnitDesign(const TempDir& dir) {
    // Builds a design in memory, saves it with NoiseFile_Save and returns its path, so both the
    // command-line tool and the in-process builder start from the same bytes on disk. Failures are
    // reported with EXPECT rather than ASSERT because a helper that returns a value cannot use
    // ASSERT.
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.sample_count = 10000;
    // Unit 1 gets a full oscillator but keeps its disabled flag, so a build that wrongly mixed in
    // disabled units would produce different bytes from the editor's build.
    design.units[1].main_osc = {NOISE_WAVE_RECT, 900.0f, 100.0f, 0.0f, 0}; // disabled
    // Unit 2 is switched on with a pan of 60, a random main oscillator and a sine modulating its
    // frequency, so the output is neither silent nor centred.
    design.units[2].enabled = 1;
    design.units[2].pan = 60;
    design.units[2].main_osc = {NOISE_WAVE_RANDOM, 300.0f, 80.0f, 10.0f, 1};
    design.units[2].freq_osc = {NOISE_WAVE_SINE, 5.0f, 30.0f, 0.0f, 0};
    const std::string path = dir.File("two.qvnoise");
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
    return path;
}

// Runs the tool with several option sets and compares the WAV it writes, header fields and sample
// bytes, with what NoiseBuilder_Build gives for the same file in this process.
TEST(CliBuild, WavDataEqualsTheEditorsBuildOfTheSameFile) {
    TempDir dir;
    const std::string design_path = SaveTwoUnitDesign(dir);
    struct Case {
        const char* options;
        int32_t channels, rate, bits;
    };
    // An empty option string must give the defaults of 2 channels, 44100 Hz and 16 bits. The other
    // rows mix "--opt value" and "--opt=value" forms and orders, so both spellings reach the same
    // settings.
    const Case cases[] = {
        {.options = "", .channels = 2, .rate = 44100, .bits = 16},
        {.options = "--channels 1 --rate 11025 --bits 8", .channels = 1, .rate = 11025, .bits = 8},
        {.options = "--rate=22050 --bits=8", .channels = 2, .rate = 22050, .bits = 8},
        {.options = "--bits 16 --channels 1", .channels = 1, .rate = 44100, .bits = 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string wav = dir.File("out.wav");
        // RunCli runs the built tool with the given shell-style argument text and returns its exit
        // code, standard output and standard error. Paths are passed through Quote so names with
        // spaces survive the shell.
        RunResult r = RunCli("build " + Quote(design_path) + " " + Quote(wav) + " " + c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");

        // The editor's side loads the design back from the saved file rather than reusing the
        // in-memory struct, so both sides see exactly what the file holds after a save and load.
        NoiseDesign editor;
        ASSERT_TRUE(NoiseDesign_Allocate(&editor, 4, 3));
        NoiseDesign_SetDefaults(&editor);
        bool newer = false;
        ASSERT_TRUE(NoiseFile_Load(design_path.c_str(), &editor, &newer));
        std::vector<uint8_t> expected;
        ASSERT_TRUE(NoiseBuilder_Build(&expected, &editor, c.channels, c.rate, c.bits));

        PcmBuffer pcm;
        ASSERT_TRUE(PcmBuffer_ReadWav(wav.c_str(), &pcm));
        EXPECT_EQ(pcm.channels, c.channels);
        EXPECT_EQ(pcm.samples_per_second, c.rate);
        EXPECT_EQ(pcm.bits_per_sample, c.bits);
        // The frame count is not a fixed number: it is derived from the 10000-sample design at the
        // chosen rate, so the check holds for 44100, 22050 and 11025 Hz alike.
        EXPECT_EQ(pcm.body_count, NoiseBuilder_FrameCount(10000, c.rate));
        ASSERT_FALSE(expected.empty());
        // Byte equality of the sample data, so any difference in mixing, panning, conversion to 8
        // bits or channel folding shows up.
        EXPECT_TRUE(pcm.data == expected);

        const std::vector<uint8_t> file = testfiles::ReadFile(wav);
        ASSERT_GT(file.size(), 72u);
        // Bytes 58 to 71 of the file must hold the 14-character tag "qvNoise v0712 ". The size
        // check above keeps the slice inside the file.
        EXPECT_EQ(std::string(file.begin() + 58, file.begin() + 72), "qvNoise v0712 ");
    }
}

// JSON text may give a design any length; built, it is clamped to the longest sound (ten
// seconds) before its frames are counted, by a single build and a batch build alike, and info
// gives that length.
TEST(CliBuild, AJsonDesignLongerThanTheLongestBuildsTheLongestSound) {
    TempDir dir;
    // One past the limit and the largest int32_t value are both expected to be clamped to the same
    // ten-second length. JSON is used because a design with such a count is written as text here.
    for (int32_t count : {kNoiseMaxSampleCount + 1, 2147483647}) {
        SCOPED_TRACE(count);
        NoiseDesign design;
        ASSERT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
        NoiseDesign_SetDefaults(&design);
        design.sample_count = count;
        std::string json;
        ASSERT_TRUE(DesignJson_Write(design, &json));
        const std::string path = dir.File("l" + std::to_string(count) + ".json");
        ASSERT_TRUE(testfiles::WriteFile(path, std::vector<uint8_t>(json.begin(), json.end())));

        RunResult info = RunCli("info " + Quote(path));
        EXPECT_EQ(info.exit_code, 0) << info.err;
        // info prints the file's own name, then its length after clamping, "10.00 sec", and not
        // the length the JSON asks for.
        EXPECT_EQ(info.out, "l" + std::to_string(count) + ".json\n10.00 sec\n");

        const std::string wav = dir.File("single.wav");
        RunResult r = RunCli("build " + Quote(path) + " " + Quote(wav) + " --channels 1");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        PcmBuffer pcm;
        ASSERT_TRUE(PcmBuffer_ReadWav(wav.c_str(), &pcm));
        // With --channels 1 the body must hold exactly kNoiseMaxSampleCount frames, the clamped
        // length.
        EXPECT_EQ(pcm.body_count, kNoiseMaxSampleCount);

        TempDir out;
        r = RunCli("build --out-dir " + Quote(out.path()) + " " + Quote(path) + " --channels 1");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // In a batch the output name is the design's name with its extension replaced, so
        // "l<count>.json" becomes "l<count>.wav", and its bytes must equal the single build's
        // file.
        EXPECT_EQ(testfiles::ReadFile(out.File("l" + std::to_string(count) + ".wav")),
                  testfiles::ReadFile(wav));
    }
}

// Each design that cannot be loaded must make build exit with 1, print one line on standard error,
// print nothing on standard output and create no output file.
TEST(CliBuild, DesignThatDoesNotLoadWritesNothing) {
    TempDir dir;
    // A folder named like a design gives the "Is a directory" case something to open, and it is
    // the only entry dir.List may show afterwards.
    ASSERT_EQ(mkdir(dir.File("folder.qvnoise").c_str(), 0755), 0);
    struct Case {
        std::string design;
        const char* cause;
        const char* panel;
    };
    const Case cases[] = {
        {.design = kData + "/qvnoise_truncated.qvnoise",
         .cause = "not a design file, or damaged",
         .panel = "load qvnoise error"},
        {.design = kData + "/wav_junk_first.wav",
         .cause = "not a design file, or damaged",
         .panel = "load qvnoise error"},
        {.design = dir.File("missing.qvnoise"),
         .cause = "No such file or directory",
         .panel = "load qvnoise error"},
        {.design = dir.File("folder.qvnoise"),
         .cause = "Is a directory",
         .panel = "load qvnoise error"},
        {.design = kData + "/qvnoise_newer.qvnoise",
         .cause = "written by a newer version",
         .panel = "new format is.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        RunResult r = RunCli("build " + Quote(c.design) + " " + Quote(dir.File("out.wav")));
        EXPECT_EQ(r.exit_code, 1);
        // Every message has the form "murmelnoise-cli: PATH: CAUSE (PANEL)". PANEL is "new format
        // is.." only for a design from a newer version and "load qvnoise error" otherwise.
        EXPECT_EQ(r.err, "murmelnoise-cli: " + c.design + ": " + c.cause + " (" + c.panel + ")\n");
        EXPECT_EQ(r.out, "");
        // Only the folder made above may exist, so a failed load must not leave out.wav or a
        // temporary file behind.
        EXPECT_EQ(dir.List(), std::vector<std::string>{"folder.qvnoise"});
    }
}

TEST(CliBuild, FailedWriteNamesTheFileAndKeepsTheOldOne) {
    TempDir dir;
    const std::string wav = dir.File("keep.wav");
    ASSERT_TRUE(testfiles::WriteFile(wav, {1, 2, 3}));
    const std::string design = kData + "/qvnoise_half_second.qvnoise";
    // The "missing" folder is never created, so opening the output fails with "No such file or
    // directory".
    const std::string missing = dir.File("missing/out.wav");
    RunResult r = RunCli("build " + Quote(design) + " " + Quote(missing));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "murmelnoise-cli: " + missing + ": No such file or directory (save wav error)\n");
    ASSERT_EQ(mkdir(dir.File("folder.wav").c_str(), 0755), 0);
    r = RunCli("build " + Quote(design) + " " + Quote(dir.File("folder.wav")));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "murmelnoise-cli: " + dir.File("folder.wav") + ": Is a directory (save wav error)\n");
    // Only the folder and the untouched keep.wav remain, so neither failed save left a partial or
    // temporary file.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"folder.wav", "keep.wav"}));
    EXPECT_EQ(testfiles::ReadFile(wav), (std::vector<uint8_t>{1, 2, 3}));
}

// The design given as the output too (by its name, a link or a hard link) is not overwritten;
// under its own name the .qvnoise extension is refused before anything is read.
TEST(CliBuild, NeverWritesOverItsOwnInput) {
    // The same design file is offered as the output four ways. Under its own name, and under a
    // "/./" spelling of it, the .qvnoise extension is refused as bad usage (exit 2). Through a
    // symbolic link or a hard link with a .wav name, build exits 1 with "is the input design".
    TempDir dir;
    const std::string design = dir.File("d.qvnoise");
    const std::vector<uint8_t> bytes = testfiles::ReadFile(kData + "/qvnoise_half_second.qvnoise");
    ASSERT_TRUE(testfiles::WriteFile(design, bytes));
    // The link target is relative, so it resolves inside dir to d.qvnoise.
    ASSERT_EQ(symlink("d.qvnoise", dir.File("link.wav").c_str()), 0);
    // A hard link shares the file itself, so only a comparison of file identity, not of names, can
    // spot it.
    ASSERT_EQ(link(design.c_str(), dir.File("hard.wav").c_str()), 0);
    const std::string unknown_type =
        ": unknown output type (expected .wav, .flac, .ogg, .oga or "
        "no extension); nothing written (see murmelnoise-cli --help)\n";
    const std::string input = ": is the input design; not overwritten (save wav error)\n";
    const struct {
        std::string out;
        int exit_code;
        std::string message;
    } cases[] = {
        {.out = design, .exit_code = 2, .message = unknown_type},
        {.out = dir.path() + "/./d.qvnoise", .exit_code = 2, .message = unknown_type},
        {.out = dir.File("link.wav"), .exit_code = 1, .message = input},
        {.out = dir.File("hard.wav"), .exit_code = 1, .message = input},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        RunResult r = RunCli("build " + Quote(design) + " " + Quote(c.out));
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err, "murmelnoise-cli: " + c.out + c.message);
        // After every case the design's bytes must still equal the fixture's.
        EXPECT_EQ(testfiles::ReadFile(design), bytes);
    }
    // No output or temporary file was created, and the two links are still there.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"d.qvnoise", "hard.wav", "link.wav"}));
}

// Prefix that runs the command as the user nobody when the tests run as root (who may write
// any file), so that file permissions apply as they do to a user.
std::string AsUser() {
    // setpriv switches to user and group nobody and drops supplementary groups. A root run would
    // otherwise be allowed to write a read-only file and the permission check below could not
    // fail.
    return geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
}

// A 0444 target must be refused with "Permission denied" and keep its content, as a shell
// redirection to it would be refused.
TEST(CliBuild, ReadOnlyTargetIsRefusedAsTheShellWould) {
    TempDir dir;
    // The folder is made writable by everyone, so the refusal can only come from the target's own
    // read-only mode and not from the folder.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string design = dir.File("d.qvnoise");
    ASSERT_TRUE(
        testfiles::WriteFile(design, testfiles::ReadFile(kData + "/qvnoise_half_second.qvnoise")));
    // The design must stay readable when the command runs as nobody.
    ASSERT_EQ(chmod(design.c_str(), 0644), 0);
    const std::string wav = dir.File("locked.wav");
    ASSERT_TRUE(testfiles::WriteFile(wav, {1, 2, 3}));
    ASSERT_EQ(chmod(wav.c_str(), 0444), 0);
    if (geteuid() == 0) {
        // Under root the target is also given to another owner by number before the command runs
        // with lowered rights.
        ASSERT_EQ(chown(wav.c_str(), 65534, 65534), 0);
    }
    // The command is built by hand instead of through RunCli, so the AsUser prefix can go in front
    // and standard error can go to a file in dir.
    const std::string command = AsUser() + "'" + kCli + "' build " + Quote(design) + " " +
                                Quote(wav) + " 2>" + Quote(dir.File("err.txt"));
    // std::system returns a wait status, so WIFEXITED must hold before WEXITSTATUS means anything.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<uint8_t> err = testfiles::ReadFile(dir.File("err.txt"));
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "murmelnoise-cli: " + wav + ": Permission denied (save wav error)\n");
    EXPECT_EQ(testfiles::ReadFile(wav), (std::vector<uint8_t>{1, 2, 3}));
    // err.txt is the only new entry, so no temporary file was left next to the locked target.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"d.qvnoise", "err.txt", "locked.wav"}));
}

// Writing through a symbolic link must replace the data of the file it points to and keep the
// link. A 255-byte name must also be accepted, so any temporary name the save makes must not push
// a long name past the limit.
TEST(CliBuild, WritesThroughLinksAndKeepsLongNames) {
    TempDir dir;
    const std::string design = kData + "/qvnoise_half_second.qvnoise";
    ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
    ASSERT_TRUE(testfiles::WriteFile(dir.File("real/old.wav"), {1}));
    ASSERT_EQ(symlink("real/old.wav", dir.File("link.wav").c_str()), 0);
    const std::string longest = std::string(251, 'n') + ".wav"; // 255 bytes, the name limit
    for (const std::string& out : {dir.File("link.wav"), dir.File(longest)}) {
        SCOPED_TRACE(out);
        RunResult r = RunCli("build " + Quote(design) + " " + Quote(out));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        PcmBuffer pcm;
        ASSERT_TRUE(PcmBuffer_ReadWav(out.c_str(), &pcm));
        // The half-second fixture builds 22050 frames, which is 0.5 s at the default 44100 Hz.
        EXPECT_EQ(pcm.body_count, 22050);
    }
    struct stat info;
    // lstat does not follow links, so S_ISLNK shows the link itself was not replaced by a plain
    // file.
    ASSERT_EQ(lstat(dir.File("link.wav").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // The new data arrived in real/old.wav: 22050 stereo 16-bit frames of 4 bytes each make 88200
    // bytes. The 14 matches the length of the tag string, and 78 is the remaining non-sample size
    // the test expects.
    EXPECT_EQ(testfiles::ReadFile(dir.File("real/old.wav")).size(), 78u + 14u + 22050u * 4u);
    // Expected in sorted order: "link.wav", then the name of n's, then "real".
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"link.wav", longest, "real"}));
}

namespace {

// Names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path) {
    // Returns the entry names without "." and "..". An unreadable or missing folder gives an empty
    // list rather than a failure.
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
    }
    // readdir gives no fixed order, so the names are sorted to compare against literal lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A long design (its build would use a second core on its own) saved as `name`.
std::string SaveLongDesign(const TempDir& dir, const std::string& name) {
    // Saves a 60000-sample design with all four units enabled. It is used where a build must take
    // long enough to be caught mid-save, and as a batch entry.
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.sample_count = 60000;
    for (int32_t i = 0; i < 4; ++i) {
        design.units[i].enabled = 1;
        // The pans step by 25 from -40, giving -40, -15, 10 and 35, so each unit sits in a
        // different place.
        design.units[i].pan = -40 + 25 * i;
        design.units[i].main_osc = {1 + i, 200.0f + 70 * i, 70.0f, 0.0f, 0};
        design.units[i].freq_osc = {NOISE_WAVE_RANDOM, 3.0f, 25.0f, 10.0f * i, 0};
    }
    const std::string path = dir.File(name);
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
    return path;
}

} // namespace

// Every design goes into DIR/NAME.wav exactly as a single build writes it; designs that fail
// are reported by name in the order given, the others are still written, and the exit code
// is 1.
TEST(CliBuildBatch, WritesEachDesignAsASingleBuildDoes) {
    // The first and third option sets interleave failing designs with good ones, so the order of
    // the error lines and the writing of the designs after a failure are both checked. The second
    // set has only good designs and must exit 0 silently.
    TempDir dir;
    const std::string two = SaveTwoUnitDesign(dir);
    const std::string long_design = SaveLongDesign(dir, "long.design.qvnoise");
    const std::string half = kData + "/qvnoise_half_second.qvnoise";
    const std::string truncated = kData + "/qvnoise_truncated.qvnoise";
    const std::string missing = dir.File("missing.qvnoise");
    const std::string newer = kData + "/qvnoise_newer.qvnoise";
    struct Case {
        const char* options;
        bool with_failures;
    };
    const Case cases[] = {
        {.options = "", .with_failures = true},
        {.options = "--channels 1 --rate 11025 --bits 8", .with_failures = false},
        {.options = "--rate=22050 --bits=8", .with_failures = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir out;
        std::string designs = Quote(two) + " " + Quote(long_design) + " " + Quote(half);
        if (c.with_failures)
            designs = Quote(truncated) + " " + Quote(two) + " " + Quote(missing) + " " +
                      Quote(long_design) + " " + Quote(newer) + " " + Quote(half);
        RunResult r =
            RunCli("build --out-dir " + Quote(out.path()) + " " + designs + " " + c.options);
        if (c.with_failures) {
            EXPECT_EQ(r.exit_code, 1);
            // The three failures are reported in the order given on the command line, each with
            // its own cause and panel word.
            EXPECT_EQ(r.err, "murmelnoise-cli: " + truncated +
                                 ": not a design file, or damaged (load qvnoise error)\n"
                                 "murmelnoise-cli: " +
                                 missing +
                                 ": No such file or directory (load qvnoise error)\n"
                                 "murmelnoise-cli: " +
                                 newer + ": written by a newer version (new format is..)\n");
        } else {
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.err, "");
        }
        // Only the last extension is replaced: "long.design.qvnoise" becomes "long.design.wav".
        // The failed designs have no output.
        EXPECT_EQ(out.List(), (std::vector<std::string>{"long.design.wav",
                                                        "qvnoise_half_second.wav", "two.wav"}));
        const std::pair<std::string, std::string> written[] = {
            {two, "two.wav"}, {long_design, "long.design.wav"}, {half, "qvnoise_half_second.wav"}};
        for (const auto& [design, wav] : written) {
            // For each written file, a single build with the same options goes to single.wav, and
            // the batch file must match it byte for byte.
            const std::string single = dir.File("single.wav");
            ASSERT_EQ(
                RunCli("build " + Quote(design) + " " + Quote(single) + " " + c.options).exit_code,
                0);
            const std::vector<uint8_t> expected = testfiles::ReadFile(single);
            // More than 44 bytes, so the comparison covers real data and not two empty or
            // header-only files.
            ASSERT_GT(expected.size(), 44u);
            EXPECT_EQ(testfiles::ReadFile(out.File(wav)), expected) << wav;
        }
    }
}

// Covers five cases: --out-dir with no designs, an output folder that is missing, an output folder
// that is really a file, two designs whose names map to the same output, and --out-dir given after
// a design with a trailing slash.
TEST(CliBuildBatch, FolderAndNameProblems) {
    TempDir dir;
    const std::string two = SaveTwoUnitDesign(dir);
    ASSERT_EQ(mkdir(dir.File("other").c_str(), 0755), 0);
    // Same base name in another folder, so both map to out/two.wav.
    const std::string same_name = dir.File("other/two.qvnoise");
    ASSERT_TRUE(testfiles::WriteFile(same_name, testfiles::ReadFile(two)));
    ASSERT_EQ(mkdir(dir.File("out").c_str(), 0755), 0);
    const std::string out = dir.File("out");
    const std::string missing_dir = dir.File("nowhere");
    struct Case {
        std::string arguments;
        int exit_code;
        std::string err;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {.arguments = "--out-dir " + Quote(out),
         .exit_code = 2,
         .err =
             "murmelnoise-cli: build --out-dir needs DESIGN files (see murmelnoise-cli --help)\n",
         .written = {}},
        {.arguments = "--out-dir " + Quote(missing_dir) + " " + Quote(two),
         .exit_code = 1,
         .err =
             "murmelnoise-cli: " + missing_dir + ": No such file or directory (save wav error)\n",
         .written = {}},
        {.arguments = "--out-dir " + Quote(two) + " " + Quote(two),
         .exit_code = 1,
         .err = "murmelnoise-cli: " + two + ": Not a directory (save wav error)\n",
         .written = {}},
        {.arguments = "--out-dir=" + Quote(out) + " " + Quote(two) + " " + Quote(same_name),
         .exit_code = 1,
         .err = "murmelnoise-cli: " + same_name + ": has the same name as " + two + "; " + out +
                "/two.wav not written twice (save wav error)\n",
         .written = {"two.wav"}},
        {.arguments = Quote(two) + " --out-dir " + Quote(out + "/") + " --bits 8",
         .exit_code = 0,
         .err = "",
         .written = {"two.wav"}},
    };
    // After each case the out folder is listed and emptied, so a file written by one case cannot
    // satisfy the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult r = RunCli("build " + c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err, c.err);
        const std::vector<std::string> listed = ListFolder(out);
        EXPECT_EQ(listed, c.written);
        for (const std::string& name : listed)
            std::remove((out + "/" + name).c_str());
    }

    // A design named like a sound, built into its own folder, would be its own output.
    const std::string own = out + "/clip.wav";
    // A copy of the design named clip.wav inside out would map to out/clip.wav, the very file
    // being read, so build must refuse it and leave it unchanged.
    ASSERT_TRUE(testfiles::WriteFile(own, testfiles::ReadFile(two)));
    const RunResult r = RunCli("build --out-dir " + Quote(out) + " " + Quote(own));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "murmelnoise-cli: " + own +
                         ": is the input design; not overwritten (save wav error)\n");
    EXPECT_EQ(testfiles::ReadFile(own), testfiles::ReadFile(two));
}

// SIGINT or SIGTERM while a design is saved, on a file system without nameless temporary
// files (the hook stands in for one): the tool ends with 130 / 143, the old files stay and no
// temporary file is left. The tool is held with its temporary file just made; in a batch the
// signal then goes to another thread than the one saving.
TEST(CliBuild, SignalWhileSavingLeavesNoTemporaryFile) {
    // Runs single and batch builds and stops each at the hook just after the temporary file is
    // made, then sends the signal. The exit status and the folder contents after the signal are
    // what is checked.
    TempDir dir;
    const std::string a = SaveLongDesign(dir, "a.qvnoise");
    const std::string b = SaveLongDesign(dir, "b.qvnoise");
    const std::vector<uint8_t> old_bytes = {1, 2, 3};
    for (const bool batch : {false, true}) {
        for (const int signal_number : {SIGINT, SIGTERM}) {
            SCOPED_TRACE((batch ? "batch, signal " : "single, signal ") +
                         std::to_string(signal_number));
            TempDir out;
            ASSERT_TRUE(testfiles::WriteFile(out.File("a.wav"), old_bytes));
            ASSERT_TRUE(testfiles::WriteFile(out.File("b.wav"), old_bytes));
            const std::vector<std::string> arguments =
                batch ? std::vector<std::string>{"build", "--out-dir", out.path(), a, b}
                      : std::vector<std::string>{"build", a, out.File("a.wav")};
            // HeldCli starts the tool with these arguments and the given environment, and holds it
            // at the named hook until Resume.
            clirun::HeldCli cli(arguments, "safe-file-named-temporary",
                                {"MURMEL_TEST_NO_NAMELESS=1"});
            // Waits until the tool has reached the hook, so the temporary file exists when it is
            // listed.
            ASSERT_TRUE(cli.WaitReached());
            // ".a.wav.XXXXXX" (or b) beside the old files.
            const std::vector<std::string> held = out.List();
            // Old a.wav, old b.wav and one temporary file. '.' sorts before 'a', so the temporary
            // file comes first.
            ASSERT_EQ(held.size(), 3u);
            EXPECT_EQ(held[0][0], '.') << held[0];
            // The signal is sent while the tool is held and delivered once it is resumed. In a
            // batch it may reach a thread other than the one saving.
            ASSERT_EQ(kill(cli.pid(), signal_number), 0);
            cli.Resume();
            // The exit code is 128 plus the signal number: 130 for SIGINT (2) and 143 for SIGTERM
            // (15).
            EXPECT_EQ(cli.Wait(), 128 + signal_number);
            EXPECT_EQ(out.List(), (std::vector<std::string>{"a.wav", "b.wav"}));
            EXPECT_EQ(testfiles::ReadFile(out.File("a.wav")), old_bytes);
            EXPECT_EQ(testfiles::ReadFile(out.File("b.wav")), old_bytes);
        }
    }
}

// Checks the same option rules in various places: options before or after the file names, "--" to
// end options, "./" to keep a dash-led name from looking like an option, and the last of repeated
// options winning.
TEST(CliOptions, OneParserForEveryCommand) {
    TempDir dir;
    // A design whose name looks like an option, reached through "--".
    const std::string dashed = "--rate=8.qvnoise";
    ASSERT_TRUE(testfiles::WriteFile(dir.File(dashed),
                                     testfiles::ReadFile(kData + "/qvnoise_half_second.qvnoise")));
    // The commands run inside dir, so the relative out.wav and the design name resolve there.
    const std::string cd = "cd " + Quote(dir.path()) + " && ";
    struct Case {
        std::string args;
        int32_t channels, rate, bits;
    };
    const Case cases[] = {
        {.args = "build --rate=11025 --bits 8 -- " + dashed + " out.wav",
         .channels = 2,
         .rate = 11025,
         .bits = 8},
        {.args = "build ./" + dashed + " out.wav --channels=1 --rate 22050",
         .channels = 1,
         .rate = 22050,
         .bits = 16},
        {.args = "build --bits=8 --bits=16 ./" + dashed + " out.wav",
         .channels = 2,
         .rate = 44100,
         .bits = 16}, // last one wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = dir.File("out.wav");
        const std::string err = dir.File("err.txt");
        // Standard error goes to err.txt in dir, and is shown when the exit code is not 0.
        const int status = std::system((cd + "'" + kCli + "' " + c.args + " 2>err.txt").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        const std::vector<uint8_t> message = testfiles::ReadFile(err);
        ASSERT_EQ(WEXITSTATUS(status), 0) << std::string(message.begin(), message.end());
        PcmBuffer pcm;
        ASSERT_TRUE(PcmBuffer_ReadWav(out.c_str(), &pcm));
        EXPECT_EQ(pcm.channels, c.channels);
        EXPECT_EQ(pcm.samples_per_second, c.rate);
        EXPECT_EQ(pcm.bits_per_sample, c.bits);
        // The output is removed after each case, so a later case cannot pass on an earlier file.
        std::remove(out.c_str());
    }
}

// Each argument set is bad usage and must exit 2 with nothing on standard output, exactly one line
// on standard error, and no file in dir. This covers out-of-range rates (7999, 192001), a
// fractional rate, 32 bits for FLAC or Ogg, and unknown or misplaced options.
TEST(CliUsage, BadUsageExitsWithTwoAndOneLine) {
    TempDir dir;
    const std::string design = Quote(kData + "/qvnoise_half_second.qvnoise");
    const std::string out = Quote(dir.File("o.wav"));
    const std::vector<std::string> cases = {
        "",
        "play-all",
        "--verbose",
        "-x",
        "build",
        "build " + design,
        "build " + design + " " + out + " extra",
        "build " + design + " " + out + " --rate 7999",
        "build " + design + " " + out + " --rate 192001",
        "build " + design + " " + out + " --rate 48000.5",
        "build " + design + " " + Quote(dir.File("o.flac")) + " --bits 32",
        "build " + design + " " + Quote(dir.File("o.ogg")) + " --bits=32 --rate 48000",
        "build " + design + " " + out + " --rate abc",
        "build " + design + " " + out + " --rate=",
        "build " + design + " " + out + " --bits 24",
        "build " + design + " " + out + " --channels 3",
        "build " + design + " " + out + " --channels",
        "build " + design + " " + out + " --volume 3",
        "build -q " + design + " " + out,
        "build " + design + " " + out + " -r 44100",
        "build --rate -- " + design + " " + out,
        "build -- " + design + " " + out + " --rate=11025",
        "info",
        "info a.wav b.wav",
        "info " + Quote(kData + "/wav_junk_first.txt"),
        "info --all",
        "info -v " + design,
        "play -q " + design,
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        RunResult r = RunCli(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        // The only newline is the last character, so the message is a single line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // exactly one line
        EXPECT_TRUE(dir.List().empty());
    }
}

// --help names each command once, with its arguments, and explains the devices of play and
// the exit codes.
TEST(CliUsage, HelpListsEachCommandOnceWithDevicesAndExitCodes) {
    // Every way of asking for help must print the same complete text with exit 0.
    for (const char* args : {"--help", "-h", "build --help", "info -h", "play --help"}) {
        SCOPED_TRACE(args);
        RunResult r = RunCli(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        for (const char* command : {"build", "info", "play", "random"}) {
            const std::string line = std::string("murmelnoise-cli ") + command + " ";
            // The second search starts after the first match, so a command listed twice is caught.
            const size_t first = r.out.find(line);
            EXPECT_NE(first, std::string::npos) << command;
            EXPECT_EQ(r.out.find(line, first + 1), std::string::npos) << command << " twice";
        }
        for (const char* text :
             {"murmelnoise-cli build DESIGN.qvnoise OUT ", "--out-dir DIR DESIGN.qvnoise...",
              "murmelnoise-cli info FILE", ".flac FLAC", ".ogg or .oga", "--device 0: ALSA",
              "--device 1: SDL2", "exit codes:", "  0    done", "  1    failed", "  2    bad usage",
              "130", "143"})
            EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

TEST(CliInfo, DescribesWavAndDesignFiles) {
    TempDir dir;
    PcmBuffer stereo;
    // 88200 frames at 44100 Hz make the "2.00 sec" expected below.
    ASSERT_TRUE(PcmBuffer_CreateSilent(&stereo, 2, 44100, 16, 88200));
    // The name has a space and an upper-case extension, and info must still treat it as a WAV.
    const std::string stereo_path = dir.File("two seconds.WAV");
    ASSERT_TRUE(PcmBuffer_WriteWav(stereo_path.c_str(), &stereo, "qvNoise v0712 "));
    const std::string dashed = dir.File("-x.wav");
    ASSERT_TRUE(PcmBuffer_WriteWav(dashed.c_str(), &stereo, "qvNoise v0712 "));
    // A two-byte file named .wav that holds no WAV header.
    ASSERT_TRUE(testfiles::WriteFile(dir.File("text.wav"), {'h', 'i'}));
    PcmBuffer low;
    // 999 Hz is just under the 1000 Hz minimum given in the message, so this valid-looking file is
    // refused.
    ASSERT_TRUE(PcmBuffer_CreateSilent(&low, 1, 999, 8, 1500));
    const std::string low_path = dir.File("low.wav");
    ASSERT_TRUE(PcmBuffer_WriteWav(low_path.c_str(), &low, "qvNoise v0712 "));
    // Named pipes must be refused at once, not opened for reading, which would wait for a writer.
    ASSERT_EQ(mkfifo(dir.File("pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe.qvnoise").c_str(), 0600), 0);
    const std::string newer = kData + "/qvnoise_newer.qvnoise";
    const std::string truncated = kData + "/qvnoise_truncated.qvnoise";
    struct Case {
        std::string args;
        int exit_code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {.args = Quote(stereo_path),
         .exit_code = 0,
         .out = "two seconds.WAV\n stereo\n 44100 Hz\n 16 bps\n 2.00 sec\n",
         .err = ""},
        {.args = "-- " + Quote(dashed),
         .exit_code = 0,
         .out = "-x.wav\n stereo\n 44100 Hz\n 16 bps\n 2.00 sec\n",
         .err = ""},
        {.args = Quote(kData + "/wav_odd_chunk.wav"),
         .exit_code = 0,
         .out = "wav_odd_chunk.wav\n stereo\n 11025 Hz\n 8 bps\n 0.00 sec\n",
         .err = ""},
        {.args = Quote(kData + "/wav_junk_first.wav"),
         .exit_code = 0,
         .out = "wav_junk_first.wav\n mono\n 22050 Hz\n 16 bps\n 0.00 sec\n",
         .err = ""},
        {.args = Quote(kData + "/qvnoise_half_second.qvnoise"),
         .exit_code = 0,
         .out = "qvnoise_half_second.qvnoise\n0.50 sec\n",
         .err = ""},
        {.args = Quote(kData + "/qvnoise_effects.qvnoise"),
         .exit_code = 0,
         .out = "qvnoise_effects.qvnoise\n0.07 sec\n"
                "unit 1: lowpass 300.0 Hz to 5000.0 Hz over 40 ms, resonance 100 %\n"
                "unit 1: drive 60 %\n"
                "unit 2: bandpass 2000.0 Hz to 200.0 Hz over 30 ms, resonance 50 %\n"
                "unit 2: crush 4 bits, held at 3000 Hz\n"
                "pitch jumps: +12.0 semitones at 10 ms, -5.5 semitones at 20 ms\n"
                "repeat: every 30 ms\n"
                "flanger: delay 1.5 ms to 7.0 ms, feedback -60 %, mix 80 %\n",
         .err = ""},
        {.args = Quote(newer),
         .exit_code = 1,
         .out = "",
         .err = "murmelnoise-cli: " + newer + ": written by a newer version (new format)\n"},
        {.args = Quote(truncated),
         .exit_code = 1,
         .out = "",
         .err = "murmelnoise-cli: " + truncated + ": not a design file, or damaged (error)\n"},
        {.args = Quote(dir.File("missing.wav")),
         .exit_code = 1,
         .out = "",
         .err = "murmelnoise-cli: " + dir.File("missing.wav") +
                ": No such file or directory (error)\n"},
        {.args = Quote(dir.File("text.wav")),
         .exit_code = 1,
         .out = "",
         .err = "murmelnoise-cli: " + dir.File("text.wav") +
                ": not a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more "
                "(error)\n"},
        {.args = Quote(low_path),
         .exit_code = 1,
         .out = "",
         .err = "murmelnoise-cli: " + low_path +
                ": not a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more "
                "(error)\n"},
        // Refused without waiting for a writer.
        {.args = Quote(dir.File("pipe.wav")),
         .exit_code = 1,
         .out = "",
         .err = "murmelnoise-cli: " + dir.File("pipe.wav") +
                ": not a regular file (a pipe, socket or device) (error)\n"},
        {.args = Quote(dir.File("pipe.qvnoise")),
         .exit_code = 1,
         .out = "",
         .err = "murmelnoise-cli: " + dir.File("pipe.qvnoise") +
                ": not a regular file (a pipe, socket or device) (error)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // info's standard output lines for a WAV begin with a space, while a design's length line
        // does not, and effect lines follow a design's length.
        RunResult r = RunCli("info " + c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// /dev/full fails every write with "No space left on device". info must notice the failed write of
// its standard output, exit 1 and say so on standard error.
TEST(CliInfo, FailedWriteToStandardOutputExitsOne) {
    TempDir dir;
    const std::string command = "'" + kCli + "' info " +
                                Quote(kData + "/qvnoise_half_second.qvnoise") + " >/dev/full 2>" +
                                Quote(dir.File("err.txt"));
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<uint8_t> err = testfiles::ReadFile(dir.File("err.txt"));
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "murmelnoise-cli: standard output: No space left on device\n");
}

// info reads a WAV's header only: a 250 MB sound is described within a 100 MB address-space
// limit, which reading its data would exceed.
TEST(CliInfo, WavHeaderIsReadNotTheData) {
#ifdef MURMEL_SANITIZER_BUILD
    // With sanitizers the 100 MB address-space limit would stop the tool itself, not only a full
    // read.
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
    TempDir dir;
    PcmBuffer empty;
    // A WAV with no frames gives a header whose last four bytes this test treats as the data
    // length.
    ASSERT_TRUE(PcmBuffer_CreateSilent(&empty, 2, 44100, 16, 0));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(PcmBuffer_EncodeWav(&empty, "qvNoise v0712 ", &bytes));
    const uint32_t data_size = 250u * 1000u * 1000u;
    // Writes 250,000,000 into those four bytes in little-endian order.
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(data_size >> (8 * i));
    const std::string path = dir.File("long.wav");
    ASSERT_TRUE(testfiles::WriteFile(path, bytes));
    // truncate extends the file with zero bytes up to the header plus the claimed data, without
    // writing them here.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size() + data_size)), 0);
    const std::string out = dir.File("out.txt");
    const std::string command =
        "ulimit -v 102400 && '" + kCli + "' info " + Quote(path) + " >" + Quote(out) + " 2>&1";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> text = testfiles::ReadFile(out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // 250,000,000 bytes at 4 bytes per stereo 16-bit frame and 44100 Hz make 1417.23 seconds.
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "long.wav\n stereo\n 44100 Hz\n 16 bps\n 1417.23 sec\n");
}

// The panel versions of the texts use "\r\n" between lines and have no final line break, unlike
// the CLI output.
TEST(SoundFileInfo, PanelTextsKeepCarriageReturns) {
    std::string text;
    FileError error;
    ASSERT_TRUE(SoundFileInfo_DescribeDesign((kData + "/qvnoise_half_second.qvnoise").c_str(),
                                             &text, &error));
    EXPECT_EQ(text, "qvnoise_half_second.qvnoise\r\n0.50 sec");
    ASSERT_TRUE(SoundFileInfo_DescribeWav((kData + "/wav_junk_first.wav").c_str(), &text, &error));
    EXPECT_EQ(text, "wav_junk_first.wav\r\n mono\r\n 22050 Hz\r\n 16 bps\r\n 0.00 sec");
    // Failures: the panel's word comes from the error ("new format" for a newer file only).
    EXPECT_FALSE(
        SoundFileInfo_DescribeDesign((kData + "/qvnoise_newer.qvnoise").c_str(), &text, &error));
    // A newer design maps to the new-format panel. A WAV read as a design, and a design read as a
    // WAV, both give the plain error panel.
    EXPECT_EQ(PreviewPanel_OfError(error), PreviewPanel::kNewFormat);
    EXPECT_FALSE(
        SoundFileInfo_DescribeDesign((kData + "/wav_junk_first.wav").c_str(), &text, &error));
    EXPECT_EQ(PreviewPanel_OfError(error), PreviewPanel::kError);
    EXPECT_EQ(FileError_Text(error), "not a design file, or damaged");
    EXPECT_FALSE(
        SoundFileInfo_DescribeWav((kData + "/qvnoise_newer.qvnoise").c_str(), &text, &error));
    EXPECT_EQ(PreviewPanel_OfError(error), PreviewPanel::kError);
}

} // namespace

// Every command that reads a design takes either kind by its content, and refuses what is no
// regular file at once, with the same cause (a pipe would hold a reader that waited on it).
TEST(CliDesignFiles, EveryCommandReadsByContentAndRefusesWhatIsNoFile) {
    // json, info, build and play must each recognise a design by its content whatever its
    // extension, and must refuse a pipe, a link to a device, or a folder with the same cause.
    TempDir dir;
    const std::string qvnoise = SaveTwoUnitDesign(dir);
    // The JSON text of the binary design is kept, both to make the text design below and to
    // compare json's output for every case that succeeds.
    const RunResult json = RunCli("json " + Quote(qvnoise));
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const std::string qvnoise_as_json = dir.File("binary.json");
    const std::string json_as_qvnoise = dir.File("text.qvnoise");
    // Binary content under a .json name, and JSON content under a .qvnoise name.
    ASSERT_TRUE(testfiles::WriteFile(qvnoise_as_json, testfiles::ReadFile(qvnoise)));
    ASSERT_TRUE(testfiles::WriteFile(json_as_qvnoise,
                                     std::vector<uint8_t>(json.out.begin(), json.out.end())));
    const std::string fifo = dir.File("x.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.File("z.json");
    // A link to /dev/zero leads to a character device, which must be refused like the pipe.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    const std::string folder = dir.File("folder.qvnoise");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string not_regular = "not a regular file (a pipe, socket or device)";
    struct Case {
        std::string path;
        int exit_code;
        std::string err; // a part of what is printed on standard error
    };
    const Case cases[] = {
        {.path = qvnoise_as_json, .exit_code = 0, .err = ""},
        {.path = json_as_qvnoise, .exit_code = 0, .err = ""},
        {.path = fifo, .exit_code = 1, .err = fifo + ": " + not_regular},
        {.path = zero, .exit_code = 1, .err = zero + ": " + not_regular},
        {.path = folder, .exit_code = 1, .err = folder + ": Is a directory"},
    };
    // In the build command the output folder is fixed, so each case is a batch build into out.
    const std::string commands[] = {"json", "info", "build --out-dir " + Quote(dir.File("out")),
                                    "play"};
    // The output folder must exist before any build runs.
    ASSERT_EQ(mkdir(dir.File("out").c_str(), 0755), 0);
    for (const std::string& command : commands) {
        for (const Case& c : cases) {
            // play also refuses what is no design file before it opens a device, and never
            // waits on the pipe with its signals blocked.
            if (command == "play" && c.exit_code == 0) continue;
            SCOPED_TRACE(command + " " + c.path);
            const RunResult result = RunCli(command + " " + Quote(c.path));
            EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
            if (!c.err.empty()) {
                EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
            }
            // Whatever the extension, json must print the same text as for the original binary
            // file.
            if (c.exit_code == 0 && command == "json") {
                EXPECT_EQ(result.out, json.out);
            }
        }
    }
}
