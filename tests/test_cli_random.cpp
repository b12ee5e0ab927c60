// murmelnoise-cli random: the file of a seed is Randomize's design, a chosen seed is printed
// and reproduces the file, bad seeds are usage errors, and a failed save keeps the old file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/design/design_random.h"
#include "engine/design/noise_file.h"
#include "tests/support/cli_run.h"
#include "tests/support/test_files.h"

namespace {

using clirun::RunCli;
using clirun::RunResult;

// Builds the expected bytes in-process from the same seed by randomizing a design and saving it to
// expected.qvnoise in dir. It uses EXPECT rather than ASSERT because gtest's ASSERT needs a void
// function.
std::vector<uint8_t> SeedFile(uint64_t seed, const testfiles::TempDir& dir) {
    DesignRandom random;
    DesignRandom_Seed(&random, seed);
    NoiseDesign design;
    EXPECT_TRUE(DesignRandom_Randomize(&random, &design));
    const std::string path = dir.File("expected.qvnoise");
    EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
    return testfiles::ReadFile(path);
}

TEST(CliRandom, TheSeedGivesRandomizesDesign) {
    testfiles::TempDir dir;
    // The seeds include the largest 64-bit value, so the full unsigned range must parse.
    for (const char* seed : {"0", "7", "18446744073709551615"}) {
        SCOPED_TRACE(seed);
        const std::string out = dir.File(std::string(seed) + ".qvnoise");
        const RunResult r = RunCli(std::string("random --seed ") + seed + " '" + out + "'");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "") << "a given seed is not printed";
        // The seed text is parsed the same way here, so the file must equal the in-process design
        // for that number.
        EXPECT_EQ(testfiles::ReadFile(out), SeedFile(std::stoull(seed), dir));
    }
}

TEST(CliRandom, WithoutASeedItPrintsTheOneThatMakesTheFileAgain) {
    testfiles::TempDir dir;
    const RunResult r = RunCli("random '" + dir.File("a.qvnoise") + "'");
    ASSERT_EQ(r.exit_code, 0);
    // rfind at position 0 checks that the output starts with "seed ". substr(5) then holds the
    // number, and stoull stops at the trailing newline.
    ASSERT_EQ(r.out.rfind("seed ", 0), 0u) << r.out;
    const uint64_t seed = std::stoull(r.out.substr(5));
    EXPECT_EQ(testfiles::ReadFile(dir.File("a.qvnoise")), SeedFile(seed, dir));
}

TEST(CliRandom, RefusesBadSeedsAndKeepsTheOldFileWhenTheSaveFails) {
    testfiles::TempDir dir;
    const std::string out = dir.File("keep.qvnoise");
    ASSERT_TRUE(testfiles::WriteFile(out, {1, 2, 3}));
    // The bad seeds are a non-digit, a negative, one past the 64-bit maximum, a fraction and an
    // empty string. Each exits with 2 and leaves the old bytes in place.
    for (const char* seed : {"x", "-1", "18446744073709551616", "1.5", ""}) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(RunCli(std::string("random --seed '") + seed + "' '" + out + "'").exit_code, 2);
        EXPECT_EQ(testfiles::ReadFile(out), (std::vector<uint8_t>{1, 2, 3}));
    }
    EXPECT_EQ(RunCli("random").exit_code, 2);
    EXPECT_EQ(RunCli("random --seed 1 '" + out + "' extra").exit_code, 2);
    // A folder in place of the file: the save fails, nothing is written.
    EXPECT_EQ(RunCli("random --seed 1 '" + dir.path() + "'").exit_code, 1);
    EXPECT_EQ(RunCli("random --seed 1 '" + dir.File("no/such/d.qvnoise") + "'").exit_code, 1);
    EXPECT_EQ(testfiles::ReadFile(out), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
