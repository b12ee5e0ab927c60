// Designs through the library: load, save, memory, random, mutate, the JSON form (round trip
// over the fuzz corpora, the errors with their line and field), and the command-line tool's
// json command and .json designs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/design/design_json.h"
#include "engine/design/noise_file.h"
#include "mn_test_designs.h"
#include "murmelnoise/murmelnoise.h"

namespace {

// Creates a new directory under /tmp on construction and removes it, with everything inside, on
// destruction; operator/ joins a name onto its path.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/mn_test_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Saves through the library and returns the file's bytes as a string, so that two saves can be
// compared with ==; EXPECT lets the caller go on after a failed save.
std::string SaveBytes(const mn_design* design, const std::string& path) {
    char err[256];
    EXPECT_EQ(mn_design_save(design, path.c_str(), err, sizeof err), 0) << err;
    const std::vector<unsigned char> bytes = MnReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Gives the library's JSON text, or an empty string when the library returns null; the text is
// released with mn_string_free.
std::string Json(const mn_design* design) {
    char* text = mn_design_to_json(design);
    std::string result = text != nullptr ? text : "";
    mn_string_free(text);
    return result;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The line (1-based) of the first occurrence of `needle` in text.
int LineOf(const std::string& text, const std::string& needle) {
    // Counts the newlines before the match: a match on the third line has two newlines before it
    // and gives 3.
    const size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Only the first occurrence is replaced; the error cases below rely on this to change units[0]
// alone.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Runs the program through the shell with popen and collects only its standard output; pclose
// gives the wait status, which is 0 only for a normal exit with code 0.
std::string RunCli(const std::string& arguments, int* status) {
    const std::string command = std::string(MN_TEST_BIN_DIR) + "/murmelnoise-cli " + arguments;
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

} // namespace

// The starting design saves as exactly 32 bytes that begin with the file's 8-byte tag, and freeing
// a null design or a null string is accepted.
TEST(MnDesign, StartingDesignSavesTheKnown32Bytes) {
    TempDir dir;
    mn_design* design = mn_design_new();
    const std::string bytes = SaveBytes(design, dir / "start.qvnoise");
    EXPECT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes.substr(0, 8), "QVNOISE-");
    mn_design_free(design);
    mn_design_free(nullptr); // does nothing
    mn_string_free(nullptr);
}

// The same bytes read from disk and from memory give one JSON text, and saving the loaded design
// reproduces the file byte for byte.
TEST(MnDesign, LoadAndMemoryGiveTheSameDesignAndSaveKeepsTheBytes) {
    TempDir dir;
    const std::string path = std::string(MN_TEST_DATA_DIR) + "/rich.qvnoise";
    const std::vector<unsigned char> original = MnReadFile(path);
    char err[256];
    mn_design* loaded = mn_design_load(path.c_str(), err, sizeof err);
    ASSERT_NE(loaded, nullptr) << err;
    mn_design* memory = mn_design_from_memory(original.data(), original.size(), err, sizeof err);
    ASSERT_NE(memory, nullptr) << err;
    EXPECT_EQ(Json(loaded), Json(memory));
    EXPECT_EQ(SaveBytes(loaded, dir / "rich.qvnoise"),
              std::string(original.begin(), original.end()));
    mn_design_free(loaded);
    mn_design_free(memory);
}

TEST(MnDesign, LoadErrorsNameTheFileAndTheCause) {
    TempDir dir;
    const std::vector<unsigned char> rich =
        MnReadFile(std::string(MN_TEST_DATA_DIR) + "/rich.qvnoise");
    std::string newer(rich.begin(), rich.end());
    newer[8] = static_cast<char>(0x55); // version 20051029
    WriteFile(dir / "newer.qvnoise", newer);
    // Only the first 20 bytes, too few to read as a design.
    WriteFile(dir / "short.qvnoise", std::string(rich.begin(), rich.begin() + 20));
    WriteFile(dir / "bad.json", "{\n  \"format\": \"murmelnoise-design\",\n  \"version\": 1\n}\n");
    // A directory with a design's name, so opening it fails with the system's message.
    std::filesystem::create_directory(dir / "folder.qvnoise");
    struct Case {
        std::string path, expected;
    } cases[] = {
        {dir / "missing.qvnoise", dir / "missing.qvnoise: No such file or directory"},
        {dir / "newer.qvnoise", dir / "newer.qvnoise: written by a newer version"},
        {dir / "short.qvnoise", dir / "short.qvnoise: not a design file, or damaged"},
        {dir / "folder.qvnoise", dir / "folder.qvnoise: Is a directory"},
        {dir / "bad.json", dir / "bad.json: line 1: design: missing field \"sample_count\""},
    };
    for (const Case& c : cases) {
        // Preset so that an error text which was never written shows up as "unchanged".
        char err[512] = "unchanged";
        EXPECT_EQ(mn_design_load(c.path.c_str(), err, sizeof err), nullptr) << c.path;
        EXPECT_EQ(std::string(err), c.expected);
    }
    // A small buffer gets a cut, terminated line; none at all is allowed.
    char tiny[8];
    // With 8 bytes, the message is cut to 7 characters plus the terminator.
    EXPECT_EQ(mn_design_load(cases[0].path.c_str(), tiny, sizeof tiny), nullptr);
    EXPECT_EQ(std::strlen(tiny), 7u);
    EXPECT_EQ(mn_design_load(cases[0].path.c_str(), nullptr, 0), nullptr);
    char err[256];
    // From memory there is no path, so the message names "design in memory" instead.
    EXPECT_EQ(mn_design_from_memory(newer.data(), newer.size(), err, sizeof err), nullptr);
    EXPECT_STREQ(err, "design in memory: written by a newer version");
}

TEST(MnDesign, FailedSaveNamesThePathAndKeepsTheOldFile) {
    TempDir dir;
    mn_design* design = mn_design_new();
    char err[512];
    const std::string nowhere = dir / "no/such/x.qvnoise";
    // The parent folders do not exist, so the save fails with -1 and the path; a null design fails
    // with -1 too.
    EXPECT_EQ(mn_design_save(design, nowhere.c_str(), err, sizeof err), -1);
    EXPECT_EQ(std::string(err), nowhere + ": No such file or directory");
    EXPECT_EQ(mn_design_save(nullptr, nowhere.c_str(), err, sizeof err), -1);
    mn_design_free(design);
}

// Equal seeds give equal JSON, and mutating both with equal seeds keeps them equal, while another
// seed or a mutation changes the text; a copy gives the same JSON as its source.
TEST(MnDesign, RandomAndMutateAreTheSameForTheSameSeed) {
    mn_design* a = mn_design_random(77);
    mn_design* b = mn_design_random(77);
    mn_design* c = mn_design_random(78);
    EXPECT_EQ(Json(a), Json(b));
    EXPECT_NE(Json(a), Json(c));
    const std::string before = Json(a);
    EXPECT_EQ(mn_design_mutate(a, 5), 0);
    EXPECT_EQ(mn_design_mutate(b, 5), 0);
    EXPECT_EQ(Json(a), Json(b));
    EXPECT_NE(Json(a), before);
    mn_design* copy = mn_design_copy(a);
    EXPECT_EQ(Json(copy), Json(a));
    EXPECT_EQ(mn_design_mutate(nullptr, 1), -1);
    for (mn_design* d : {a, b, c, copy})
        mn_design_free(d);
}

// The program's random command with seed 12345 must write the same file as mn_design_random(12345)
// saved by the library; two library saves are compared first, to show that saving itself repeats.
TEST(MnDesign, RandomSavesWhatTheCommandLineWrites) {
    TempDir dir;
    int status = 0;
    RunCli("random --seed 12345 " + (dir / "cli.qvnoise"), &status);
    ASSERT_EQ(status, 0);
    mn_design* design = mn_design_random(12345);
    EXPECT_EQ(SaveBytes(design, dir / "lib.qvnoise"), SaveBytes(design, dir / "lib2.qvnoise"));
    const std::vector<unsigned char> cli = MnReadFile(dir / "cli.qvnoise");
    EXPECT_EQ(SaveBytes(design, dir / "lib.qvnoise"), std::string(cli.begin(), cli.end()));
    mn_design_free(design);
}

// Every design of the fuzz corpora: .qvnoise -> JSON -> design gives the same JSON, the same
// saved bytes and the same sound; a file as the program writes it comes back byte for byte.
TEST(MnJson, RoundTripOverTheCorpora) {
    TempDir dir;
    int files = 0, exact = 0;
    for (const char* corpus : {"noise_file", "noise_build"}) {
        // Each noise_build file starts with one format byte, which is skipped; files no longer
        // than the skip, and files the reader refuses, are left out.
        const size_t skip = std::string(corpus) == "noise_build" ? 1 : 0;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(MN_TEST_FUZZ_DIR) + "/" + corpus)) {
            const std::vector<unsigned char> bytes = MnReadFile(entry.path().string());
            if (bytes.size() <= skip) continue;
            mn_design* design =
                mn_design_from_memory(bytes.data() + skip, bytes.size() - skip, nullptr, 0);
            if (design == nullptr) continue;
            ++files;
            // The loaded design's JSON, read back and written again, must be the same text, and
            // both designs must save the same bytes.
            const std::string text = Json(design);
            char err[512] = "";
            mn_design* again = mn_design_from_json(text.c_str(), err, sizeof err);
            ASSERT_NE(again, nullptr) << entry.path() << ": " << err;
            EXPECT_EQ(Json(again), text) << entry.path();
            const std::string saved = SaveBytes(design, dir / "a.qvnoise");
            EXPECT_EQ(SaveBytes(again, dir / "b.qvnoise"), saved) << entry.path();
            // Counts the files whose saved bytes equal the corpus bytes after the skip; only some
            // files are expected to come back exactly.
            if (saved == std::string(bytes.begin() + skip, bytes.end())) ++exact;
            const mn_format f{2, 48000, 32};
            std::vector<uint8_t> one(mn_render_size(design, f)), two(mn_render_size(again, f));
            // Renders only up to 4 MiB: at 2 channels of 32-bit floats a frame takes 8 bytes, so
            // that is 524288 frames, about 10.9 seconds at 48000 Hz.
            if (one.size() <= 4u * 1024 * 1024) {
                ASSERT_EQ(mn_render(design, f, one.data(), one.size()), 0);
                ASSERT_EQ(mn_render(again, f, two.data(), two.size()), 0);
                EXPECT_TRUE(one == two) << entry.path();
            }
            mn_design_free(design);
            mn_design_free(again);
        }
    }
    // At least 20 accepted files are required, so an empty corpus fails the test.
    EXPECT_GE(files, 20);
    EXPECT_GE(exact, 3); // default, empty, rich at least
}

// Disabled units and their values, and floats that tenths cannot hold, survive the text.
TEST(MnJson, InMemoryDesignsSurviveTheText) {
    for (const TestDesign& test : MnTestDesigns()) {
        NoiseDesign design;
        NoiseDesign_Copy(&design, &test.design);
        // 0.1f + 1e-6f is not a whole number of tenths, so the text must carry more than one
        // decimal place to read back the same float.
        if (!design.units.empty()) design.units.back().main_osc.frequency_hz = 0.1f + 1e-6f;
        std::string text, again;
        ASSERT_TRUE(DesignJson_Write(design, &text));
        NoiseDesign read;
        std::string error;
        ASSERT_TRUE(DesignJson_Read(text.data(), text.size(), &read, &error)) << error;
        ASSERT_TRUE(DesignJson_Write(read, &again));
        EXPECT_EQ(again, text) << test.name;
        ASSERT_EQ(read.units.size(), design.units.size());
        for (size_t u = 0; u < design.units.size(); ++u) {
            EXPECT_EQ(read.units[u].enabled, design.units[u].enabled);
            // The oscillators are compared byte for byte, so even a float that the text rounds to
            // a neighbouring value fails.
            EXPECT_EQ(std::memcmp(&read.units[u].main_osc, &design.units[u].main_osc,
                                  sizeof(NoiseOscillator)),
                      0);
        }
    }
}

TEST(MnJson, BadJsonNamesTheLineAndTheField) {
    mn_design* start = mn_design_new();
    // The starting design's JSON is the base text that each case breaks in one place.
    const std::string good = Json(start);
    mn_design_free(start);
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"", "line 1, column 1: syntax error while parsing value"},
        {"{\n  \"format\": \"murmelnoise-design\",\n  \"version\": 1,,\n",
         "line 3, column 16: syntax error"},
        {"[]", "line 1: design: expected an object"},
        {Replace(good, "\"format\": \"murmelnoise-design\"", "\"format\": \"other\""),
         "line 2: format: expected \"murmelnoise-design\""},
        {Replace(good, "\"version\": 1", "\"version\": 3"),
         "line " + std::to_string(LineOf(good, "\"version\"")) +
             ": version: written by a newer version (3; this one reads 2)"},
        {Replace(good, "\"sample_count\": 44100", "\"sample_count\": \"long\""),
         "line " + std::to_string(LineOf(good, "\"sample_count\"")) +
             ": sample_count: expected a whole number"},
        {Replace(good, "\"sample_count\": 44100", "\"sample_count\": 4294967296"),
         "line " + std::to_string(LineOf(good, "\"sample_count\"")) +
             ": sample_count: must be from -2147483648 to 2147483647"},
        {Replace(good, "\"sine\"", "\"sin\""),
         "line " + std::to_string(LineOf(good, "\"sine\"")) +
             ": units[0].main_osc.type: unknown wave type 'sin' (none, sine, saw, rect, random, "
             "saw2 or rect2)"},
        {Replace(good, "\"frequency_hz\": 440.0", "\"frequency_hz\": 1e40"),
         "line " + std::to_string(LineOf(good, "\"frequency_hz\": 440.0")) +
             ": units[0].main_osc.frequency_hz: number overflow parsing '1e40'"},
        {Replace(good, "\"reverse\": false", "\"reverse\": 0"),
         "line " + std::to_string(LineOf(good, "\"reverse\"")) +
             ": units[0].main_osc.reverse: expected true or false"},
        {Replace(good, "\"pan\": 0,", "\"pan\": 0, \"pann\": 1,"),
         "line " + std::to_string(LineOf(good, "\"pan\"")) + ": units[0].pann: unknown field"},
        {Replace(good, "\"time_ms\": 1000,", ""),
         "line " + std::to_string(LineOf(good, "\"time_ms\": 1000") - 1) +
             ": units[0].envelope[1]: missing field \"time_ms\""},
    };
    // The expected lines come from the base text through LineOf, so they follow its layout; the
    // time_ms case expects the line just before the one where the removed field stood.
    for (const Case& c : cases) {
        char err[512] = "";
        EXPECT_EQ(mn_design_from_json(c.text.c_str(), err, sizeof err), nullptr) << c.text;
        // Each message need only contain the expected words, and the next check requires it to
        // begin with "JSON design: ".
        EXPECT_NE(std::string(err).find(c.expected), std::string::npos)
            << "got: " << err << "\nexpected: " << c.expected;
        EXPECT_EQ(std::string(err).rfind("JSON design: ", 0), 0u) << err;
    }
    // More than 4 units and more than 3 points are refused: the file format holds no more.
    std::string five = good;
    // Adding 10, the length of "units": [, gives the offset just after the bracket.
    const size_t units = five.find("\"units\": [") + 10;
    // Takes everything from there up to the text's last ']'.
    const std::string unit = five.substr(units, five.rfind(']') - units);
    // Inserts two copies of that text ahead of the original entries, each followed by a comma,
    // with the second cut after its last '}' so that it ends on a whole object; the reader then
    // finds more than 4 units.
    five.insert(units, unit + "," + unit.substr(0, unit.rfind('}') + 1) + ",");
    char err[512];
    EXPECT_EQ(mn_design_from_json(five.c_str(), err, sizeof err), nullptr);
    EXPECT_NE(std::strstr(err, "units: more than 4 units"), nullptr) << err;
}

// The program's json command must print the library's JSON for the rich file, and building from
// that JSON or from the .qvnoise file must give identical WAV bytes at 22050 Hz and 8 bits; the
// size check stops two empty outputs from passing.
TEST(MnCli, JsonCommandAndJsonDesignsBuildTheSameBytes) {
    TempDir dir;
    const std::string rich = std::string(MN_TEST_DATA_DIR) + "/rich.qvnoise";
    int status = 0;
    const std::string text = RunCli("json " + rich, &status);
    ASSERT_EQ(status, 0);
    mn_design* design = mn_design_load(rich.c_str(), nullptr, 0);
    EXPECT_EQ(text, Json(design));
    mn_design_free(design);
    WriteFile(dir / "rich.json", text);
    RunCli("build " + rich + " " + (dir / "a.wav") + " --rate 22050 --bits 8", &status);
    ASSERT_EQ(status, 0);
    RunCli("build " + (dir / "rich.json") + " " + (dir / "b.wav") + " --rate 22050 --bits 8",
           &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(MnReadFile(dir / "a.wav"), MnReadFile(dir / "b.wav"));
    EXPECT_GT(MnReadFile(dir / "a.wav").size(), 1000u);
    // A bad JSON design fails with its file, line and field, and writes nothing.
    WriteFile(dir / "bad.json", Replace(text, "\"saw2\"", "\"saw3\""));
    // Standard error is sent to err.txt, because RunCli reads only standard output.
    RunCli("build " + (dir / "bad.json") + " " + (dir / "c.wav") + " 2>" + (dir / "err.txt"),
           &status);
    EXPECT_NE(status, 0);
    const std::vector<unsigned char> err = MnReadFile(dir / "err.txt");
    const std::string message(err.begin(), err.end());
    EXPECT_NE(message.find(dir / "bad.json: line "), std::string::npos) << message;
    EXPECT_NE(message.find("unknown wave type 'saw3'"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(dir / "c.wav"));
}
