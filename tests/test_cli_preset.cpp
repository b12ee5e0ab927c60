// murmelnoise-cli preset: the names listed, a preset written as its own bytes or as JSON, and
// unknown names and bad usage refused without a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/design/design_presets.h"
#include "tests/support/cli_run.h"
#include "tests/support/test_files.h"

namespace {

using clirun::Quote;
using clirun::RunCli;
using clirun::RunResult;
using testfiles::TempDir;

// The bundled preset files that each written preset must match byte for byte, found relative to
// the test data folder.
const std::string kPresetDir = MURMEL_TEST_DATA_DIR "/../../resources/presets";

TEST(CliPreset, ListNamesEveryPresetInTheMenusOrder) {
    RunResult r = RunCli("preset --list");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The expected listing is every key from DesignPreset_Key in index order, one per line, so
    // reordering kDesignPresets changes the expected output of --list.
    std::string expected;
    for (int32_t i = 0; i < kDesignPresetCount; ++i)
        expected += DesignPreset_Key(i) + "\n";
    EXPECT_EQ(r.out, expected);
    // A known key must appear, so an empty preset table cannot pass by matching an empty listing.
    EXPECT_NE(r.out.find("laser\n"), std::string::npos);
}

TEST(CliPreset, WritesThePresetsFileOrItsJsonForm) {
    TempDir dir;
    // Each preset is written to a file named after its key and must equal the resource named by
    // its file_name field, with nothing printed on success.
    for (int32_t i = 0; i < kDesignPresetCount; ++i) {
        const std::string key = DesignPreset_Key(i);
        SCOPED_TRACE(key);
        const std::string out = dir.File(key + ".qvnoise");
        RunResult r = RunCli("preset " + key + " " + Quote(out));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(testfiles::ReadFile(out),
                  testfiles::ReadFile(kPresetDir + "/" + kDesignPresets[i].file_name));
    }
    // The menu's spelling, over an older file of the name; JSON by the extension.
    const std::string out = dir.File("laser.qvnoise");
    // The file already holds other bytes, so the command must replace them and not refuse or
    // append.
    ASSERT_TRUE(testfiles::WriteFile(out, {'o', 'l', 'd'}));
    // "Laser" here and "LASER" below both reach the key laser, so the name is matched without
    // regard to case.
    ASSERT_EQ(RunCli("preset Laser " + Quote(out)).exit_code, 0);
    EXPECT_EQ(testfiles::ReadFile(out), testfiles::ReadFile(kPresetDir + "/laser.qvnoise"));
    const std::string json = dir.File("laser.json");
    RunResult r = RunCli("preset LASER " + Quote(json));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // As the json command prints the preset's file.
    const std::vector<uint8_t> text = testfiles::ReadFile(json);
    // Here out holds the laser preset written above, so the JSON form must be exactly what the
    // json command prints for it.
    EXPECT_EQ(std::string(text.begin(), text.end()), RunCli("json " + Quote(out)).out);
    // A known field must appear, so two empty outputs cannot match each other and pass.
    EXPECT_NE(std::string(text.begin(), text.end()).find("\"sample_count\""), std::string::npos);
}

TEST(CliPreset, UnknownNamesAndBadUsageWriteNothing) {
    TempDir dir;
    const std::string out = Quote(dir.File("o.qvnoise"));
    // Missing arguments, an unknown or path-like name, an extra argument, --list with a name, an
    // option with a value and an unknown option are all usage errors.
    const std::vector<std::string> cases = {"preset",
                                            "preset laser",
                                            "preset nosuch " + out,
                                            "preset ../laser " + out,
                                            "preset laser " + out + " extra",
                                            "preset --list laser",
                                            "preset --list=1",
                                            "preset --all"};
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        RunResult r = RunCli(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        // The first newline must be the last character, so the message is a single line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // Even the cases that give a valid name and path must create no file.
        EXPECT_TRUE(dir.List().empty());
    }
    RunResult r = RunCli("preset nosuch " + out);
    EXPECT_NE(r.err.find("unknown preset 'nosuch'"), std::string::npos) << r.err;
    // A folder that cannot be written names the file and the cause, in either form.
    for (const char* name : {"x.qvnoise", "x.json"}) {
        // The folders do not exist, so the failure happens at the write and exits with 1 rather
        // than the usage code 2. The message is the same for the .json form.
        const std::string missing = dir.File(std::string("no/such/folder/") + name);
        r = RunCli("preset laser " + Quote(missing));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "murmelnoise-cli: " + missing +
                             ": No such file or directory (save qvnoise error)\n");
    }
}

} // namespace
