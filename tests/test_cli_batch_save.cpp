// How a batch build saves: the builders hand the files to one saver, which writes each under
// a temporary name and renames it only once it is synced. Many more designs than the saver
// holds at once all arrive intact, and a batch stopped while files wait unsynced leaves the
// previous files as they were and nothing else.
#include <signal.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/design/noise_design.h"
#include "engine/design/noise_file.h"
#include "tests/support/cli_run.h"
#include "tests/support/test_files.h"

namespace {

using clirun::Quote;
using clirun::RunCli;
using testfiles::TempDir;

// A short design (so builds outrun the saver and files queue up), different per `seed`.
std::string SaveDesign(const TempDir& dir, const std::string& name, int seed, int samples) {
    NoiseDesign design;
    EXPECT_TRUE(NoiseDesign_Allocate(&design, 4, 3));
    NoiseDesign_SetDefaults(&design);
    design.sample_count = samples;
    design.units[0].main_osc = {1 + seed % 6, 100.0f + 10 * seed, 60.0f, 0.0f, 0};
    design.units[1].enabled = 1;
    design.units[1].main_osc = {NOISE_WAVE_RANDOM, 50.0f + seed, 30.0f, 0.0f, 0};
    const std::string path = dir.File(name);
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
    return path;
}

TEST(CliBatchSave, ManyFilesAllArriveAsSingleBuildsWriteThem) {
    TempDir dir;
    TempDir out;
    TempDir single;
    std::string designs;
    const int count = 90; // beyond the saver's group of files synced in a row
    for (int i = 0; i < count; ++i)
        designs += " " + Quote(SaveDesign(dir, "d" + std::to_string(i) + ".qvnoise", i, 2000));
    const clirun::RunResult r = RunCli("build --out-dir " + Quote(out.path()) + designs);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(out.List().size(), static_cast<size_t>(count));
    for (int i = 0; i < count; i += 7) {
        const std::string name = "d" + std::to_string(i);
        const clirun::RunResult one = RunCli("build " + Quote(dir.File(name + ".qvnoise")) + " " +
                                             Quote(single.File(name + ".wav")));
        ASSERT_EQ(one.exit_code, 0) << one.err;
        const std::vector<uint8_t> expected = testfiles::ReadFile(single.File(name + ".wav"));
        EXPECT_GT(expected.size(), 8000u);
        EXPECT_EQ(testfiles::ReadFile(out.File(name + ".wav")), expected) << name;
    }
}

// Stopped while a written file waits for its sync and rename (nameless temporary files, as
// on most file systems): exit 128 + the signal, the old files untouched, no new name.
TEST(CliBatchSave, StoppedBeforeTheRenameLeavesTheOldFiles) {
    TempDir dir;
    const std::string a = SaveDesign(dir, "a.qvnoise", 1, 30000);
    const std::string b = SaveDesign(dir, "b.qvnoise", 2, 30000);
    const std::vector<uint8_t> old_bytes = {1, 2, 3};
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        TempDir out;
        ASSERT_TRUE(testfiles::WriteFile(out.File("a.wav"), old_bytes));
        clirun::HeldCli cli({"build", "--out-dir", out.path(), a, b}, "cli-batch-written");
        ASSERT_TRUE(cli.WaitReached());
        EXPECT_EQ(out.List(), std::vector<std::string>{"a.wav"});
        ASSERT_EQ(kill(cli.pid(), signal_number), 0);
        // The signal ends the batch where it stands, whichever thread takes it: the tool is
        // not let go on until it has ended, so no rename can come before the handler.
        EXPECT_TRUE(cli.WaitEndedWhileHeld());
        cli.Resume();
        EXPECT_EQ(cli.Wait(), 128 + signal_number);
        EXPECT_EQ(out.List(), std::vector<std::string>{"a.wav"});
        EXPECT_EQ(testfiles::ReadFile(out.File("a.wav")), old_bytes);
    }
}

} // namespace
