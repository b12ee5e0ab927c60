// Status codes of the C interface: every way a design file or text can fail gives its own
// status, errno, line and field, the same through the path, memory and JSON entry points as the
// text of the older functions; the version number; and the workers setting (no thread unless
// asked for, the same bytes when asked).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mn_test_designs.h"
#include "murmelnoise/murmelnoise.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

// Writes the bytes exactly as given, in binary mode so no newlines are translated. The temporary
// stream closes at the end of the statement.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The rich design's file bytes held in a string, so that single bytes can be changed and the whole
// can be written to disk or passed to the memory entry points.
std::string RichBytes() {
    const std::vector<unsigned char> rich =
        MnReadFile(std::string(MN_TEST_DATA_DIR) + "/rich.qvnoise");
    return std::string(rich.begin(), rich.end());
}

// The rich design's JSON with its first wave type misspelt: the field at fault is
// units[1].freq_osc.type, on the line that *line gets.
std::string BadRichJson(int* line) {
    const std::string rich = RichBytes();
    mn_design* design = mn_design_from_memory(rich.data(), rich.size(), nullptr, 0);
    char* json = mn_design_to_json(design);
    std::string text = json;
    mn_string_free(json);
    mn_design_free(design);
    // Replaces the first "sine", quotes included, which is 6 characters, with "sin", a name the
    // type field does not accept.
    const size_t at = text.find("\"sine\"");
    text.replace(at, 6, "\"sin\"");
    *line = static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
    return text;
}

// Counts the process's threads as the entries of /proc/self/task, skipping "." and "..". It gives
// 0 if that directory cannot be opened.
int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// The rich test design stretched to 200000 samples. Gives nullptr if no design is named "rich".
mn_design* LongRichDesign() {
    for (TestDesign& test : MnTestDesigns()) {
        if (test.name != "rich") continue;
        test.design.sample_count = 200000; // long enough for the builder's two-core path
        return MnFromNoiseDesign(test.design);
    }
    return nullptr;
}

} // namespace

// The version number packs the three parts as major × 10000 + minor × 100 + patch, so 1.1.0 gives
// 10100, the lowest value the assert accepts. mn_version must begin with the dotted form followed
// by " (".
TEST(MnStatus, VersionNumberMatchesTheMacros) {
    static_assert(MN_VERSION_NUMBER ==
                  MN_VERSION_MAJOR * 10000 + MN_VERSION_MINOR * 100 + MN_VERSION_PATCH);
    static_assert(MN_VERSION_NUMBER >= 10100, "status codes and voices came with 1.1.0");
    EXPECT_EQ(mn_version_number(), static_cast<unsigned>(MN_VERSION_NUMBER));
    const std::string dotted = std::to_string(MN_VERSION_MAJOR) + "." +
                               std::to_string(MN_VERSION_MINOR) + "." +
                               std::to_string(MN_VERSION_PATCH) + " (";
    EXPECT_EQ(std::string(mn_version()).rfind(dotted, 0), 0u) << mn_version();
}

// Steps through every integer from MN_OK to MN_ERROR_BAD_ARGUMENT. Each must have non-empty text
// that differs from every earlier one, and the value 999 gets "unknown status".
TEST(MnStatus, EveryStatusHasItsOwnWords) {
    std::vector<std::string> seen;
    for (int s = MN_OK; s <= MN_ERROR_BAD_ARGUMENT; ++s) {
        const std::string text = mn_strerror(static_cast<mn_status>(s));
        EXPECT_FALSE(text.empty());
        for (const std::string& other : seen)
            EXPECT_NE(text, other) << s;
        seen.push_back(text);
    }
    EXPECT_STREQ(mn_strerror(static_cast<mn_status>(999)), "unknown status");
    EXPECT_STREQ(mn_strerror(MN_ERROR_NOT_DESIGN), "not a murmel Noise design");
}

// One table: what each file gives through mn_design_open, and that mn_design_load's text is
// mn_error's text.
TEST(MnStatus, OpenTellsEveryFailureApart) {
    TempDir dir;
    const std::string rich = RichBytes();
    std::string newer = rich;
    newer[8] = static_cast<char>(0x55); // version 20051029
    WriteFile(dir.File("newer.qvnoise"), newer);
    // Only the first 20 bytes of the rich file, which must be reported as MN_ERROR_NOT_DESIGN.
    WriteFile(dir.File("short.qvnoise"), rich.substr(0, 20));
    // The binary design bytes under a .json name. The case below expects MN_OK, so the file's
    // contents decide how it is read, not its extension.
    WriteFile(dir.File("rich_named.json"), rich);
    int bad_line = 0;
    WriteFile(dir.File("bad.json"), BadRichJson(&bad_line));
    // A pair of braces around 2u << 20 = 2097152 spaces, which must be reported as
    // MN_ERROR_TOO_LARGE.
    WriteFile(dir.File("big.json"), "{" + std::string(2u << 20, ' ') + "}");
    mkdir(dir.File("folder.qvnoise").c_str(), 0700);
    // A FIFO. Opening it for reading without O_NONBLOCK would wait for a writer, so this case
    // would hang unless the file is refused before that open.
    ASSERT_EQ(mkfifo((dir.File("fifo.json")).c_str(), 0600), 0);
    const std::string socket_path = dir.File("socket.json");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most sun_path's size less one, so the last byte stays zero from the
    // value-initialised struct and ends the string.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    // bind creates the socket file at the path, and mn_design_open must refuse that file.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    WriteFile(dir.File("locked.qvnoise"), rich);
    // Mode 0 blocks reading for everyone except root, who passes the permission check, so under
    // root this case expects MN_OK.
    chmod((dir.File("locked.qvnoise")).c_str(), 0);
    const bool root = geteuid() == 0;

    // The expected result for each file. Fields that are not given default to MN_OK, 0 and an
    // empty field, and the checks below expect those defaults too.
    struct Case {
        std::string name;
        mn_status status = MN_OK;
        int error_number = 0;
        int line = 0;
        std::string field = {};
    } cases[] = {
        {.name = "missing.qvnoise", .status = MN_ERROR_CANNOT_OPEN, .error_number = ENOENT},
        {.name = "locked.qvnoise",
         .status = root ? MN_OK : MN_ERROR_CANNOT_OPEN,
         .error_number = root ? 0 : EACCES},
        {.name = "folder.qvnoise", .status = MN_ERROR_NOT_REGULAR_FILE, .error_number = EISDIR},
        {.name = "fifo.json", .status = MN_ERROR_NOT_REGULAR_FILE},
        {.name = "socket.json", .status = MN_ERROR_NOT_REGULAR_FILE},
        {.name = "newer.qvnoise", .status = MN_ERROR_NEWER_VERSION},
        {.name = "short.qvnoise", .status = MN_ERROR_NOT_DESIGN},
        {.name = "bad.json",
         .status = MN_ERROR_NOT_DESIGN,
         .line = bad_line,
         .field = "units[1].freq_osc.type"},
        {.name = "big.json", .status = MN_ERROR_TOO_LARGE},
        {.name = "rich_named.json", .status = MN_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        mn_error error;
        // Fills the error with 0x5a first, so every field checked afterwards must have been
        // written by the call and cannot be zero by chance.
        std::memset(&error, 0x5a, sizeof error);
        mn_design* design = mn_design_open(path.c_str(), &error);
        EXPECT_EQ(error.status, c.status) << error.text;
        EXPECT_EQ(design != nullptr, c.status == MN_OK);
        mn_design_free(design);
        // The table gives no errno for the FIFO and the socket, so any non-zero errno is accepted
        // for them.
        if (c.status == MN_ERROR_NOT_REGULAR_FILE && c.error_number == 0) {
            EXPECT_NE(error.error_number, 0); // the system's word for it, whatever it is
        } else {
            EXPECT_EQ(error.error_number, c.error_number);
        }
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(std::string(error.field), c.field);
        // err starts as "unchanged", so a call that wrote nothing fails the check.
        // mn_design_load's text must equal mn_design_open's text for the same file, the success
        // case included.
        char err[sizeof error.text] = "unchanged";
        mn_design_free(mn_design_load(path.c_str(), err, sizeof err));
        EXPECT_STREQ(err, error.text);
        if (c.status != MN_OK) {
            // The text of every failure begins with the path followed by ": ".
            EXPECT_EQ(std::string(error.text).rfind(path + ": ", 0), 0u) << error.text;
        }
    }
    close(sock);
    // NULL for the error is allowed; NULL for the path is a bad argument.
    EXPECT_EQ(mn_design_open((dir.File("missing.qvnoise")).c_str(), nullptr), nullptr);
    mn_error error;
    EXPECT_EQ(mn_design_open(nullptr, &error), nullptr);
    EXPECT_EQ(error.status, MN_ERROR_BAD_ARGUMENT);
}

TEST(MnStatus, MemoryAndJsonGiveTheSameStatuses) {
    const std::string rich = RichBytes();
    std::string newer = rich;
    newer[8] = static_cast<char>(0x55);
    mn_error error;
    mn_design* design = mn_design_open_memory(rich.data(), rich.size(), &error);
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(error.status, MN_OK);
    // A success leaves the text empty.
    EXPECT_EQ(error.text[0], '\0');
    char* json = mn_design_to_json(design);
    const std::string text = json;
    mn_string_free(json);

    EXPECT_EQ(mn_design_open_memory(newer.data(), newer.size(), &error), nullptr);
    EXPECT_EQ(error.status, MN_ERROR_NEWER_VERSION);
    EXPECT_STREQ(error.text, "design in memory: written by a newer version");
    // A null pointer with a non-zero size is refused as a bad argument.
    EXPECT_EQ(mn_design_open_memory(nullptr, 5, &error), nullptr);
    EXPECT_EQ(error.status, MN_ERROR_BAD_ARGUMENT);

    // The JSON text by its size: no NUL needed, a NUL inside refused with its line.
    mn_design* again = mn_design_parse_json(text.data(), text.size(), &error);
    ASSERT_NE(again, nullptr) << error.text;
    char* again_json = mn_design_to_json(again);
    EXPECT_EQ(text, again_json);
    mn_string_free(again_json);
    mn_design_free(again);
    // A NUL and some garbage after the JSON. The size covers them, so the NUL counts as part of
    // the text and must be refused, with a line number of at least 1.
    const std::string with_nul = text + std::string(1, '\0') + "garbage";
    EXPECT_EQ(mn_design_parse_json(with_nul.data(), with_nul.size(), &error), nullptr);
    EXPECT_EQ(error.status, MN_ERROR_NOT_DESIGN);
    EXPECT_GT(error.line, 0);
    int bad_line = 0;
    const std::string bad = BadRichJson(&bad_line);
    EXPECT_EQ(mn_design_parse_json(bad.data(), bad.size(), &error), nullptr);
    EXPECT_EQ(error.status, MN_ERROR_NOT_DESIGN);
    EXPECT_STREQ(error.field, "units[1].freq_osc.type");
    EXPECT_EQ(error.line, bad_line);
    // Rich bytes are no JSON text, though they are a design.
    EXPECT_EQ(mn_design_parse_json(rich.data(), rich.size(), &error), nullptr);
    EXPECT_EQ(error.status, MN_ERROR_NOT_DESIGN);
    // Brackets nested 100000 deep must come back as MN_ERROR_NOT_DESIGN, with the process still
    // running to check it.
    const std::string deep(100000, '[');
    EXPECT_EQ(mn_design_parse_json(deep.data(), deep.size(), &error), nullptr);
    EXPECT_EQ(error.status, MN_ERROR_NOT_DESIGN);
    mn_design_free(design);
}

TEST(MnStatus, WriteGivesTheStatusAndTheErrno) {
    TempDir dir;
    mn_design* design = mn_design_new();
    mn_error error;
    EXPECT_EQ(mn_design_write(design, (dir.File("ok.json")).c_str(), &error), MN_OK);
    EXPECT_EQ(error.status, MN_OK);
    // The directory "nowhere" does not exist, so the write fails and reports the system's ENOENT.
    EXPECT_EQ(mn_design_write(design, (dir.File("nowhere/x.qvnoise")).c_str(), &error),
              MN_ERROR_CANNOT_WRITE);
    EXPECT_EQ(error.error_number, ENOENT);
    EXPECT_EQ(mn_design_write(nullptr, (dir.File("x.qvnoise")).c_str(), &error),
              MN_ERROR_BAD_ARGUMENT);
    // A null path is refused even when the error pointer is null as well.
    EXPECT_EQ(mn_design_write(design, nullptr, nullptr), MN_ERROR_BAD_ARGUMENT);
    mn_design_free(design);
}

// By default a render of a long design of several units starts no thread; with one worker it
// may, and gives the same bytes. A copy keeps the setting.
TEST(MnWorkers, NoThreadUnlessAskedAndTheSameBytes) {
    mn_design* design = LongRichDesign();
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(mn_design_workers(design), 0);
    const mn_format format = {2, 44100, 16};
    std::vector<unsigned char> alone(mn_render_size(design, format));
    // Threads are counted just before the render, so only threads that the render starts can
    // change the count.
    const int threads_before = ThreadCount();
    ASSERT_EQ(mn_render(design, format, alone.data(), alone.size()), 0);
    EXPECT_EQ(ThreadCount(), threads_before);

    // 2, -1 and a null design are all refused, and the refusals leave the setting at 0.
    EXPECT_EQ(mn_design_set_workers(design, 2), MN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(mn_design_set_workers(design, -1), MN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(mn_design_set_workers(nullptr, 1), MN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(mn_design_workers(design), 0);
    ASSERT_EQ(mn_design_set_workers(design, 1), MN_OK);
    // The copy is made after the setting is changed, which shows the setting travels with the
    // copy.
    mn_design* copy = mn_design_copy(design);
    EXPECT_EQ(mn_design_workers(copy), 1);
    std::vector<unsigned char> helped(alone.size());
    ASSERT_EQ(mn_render(copy, format, helped.data(), helped.size()), 0);
    EXPECT_TRUE(helped == alone);
    // The thread count is checked only where more than one processor is online; the bytes are
    // compared everywhere.
    if (sysconf(_SC_NPROCESSORS_ONLN) > 1) {
        // The worker was started by that render and is kept for the next.
        EXPECT_EQ(ThreadCount(), threads_before + 1);
    }
    mn_design_free(copy);
    mn_design_free(design);
}
