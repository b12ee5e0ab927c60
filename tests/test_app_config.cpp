// Settings and small files: FormatPath, config.bin, stream parameters, the data folder,
// trigger, last-path and window placement files, the placement correction, and the run markers
// that tell a start that the last run ended without its shut-down.
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/shell/app_config.h"
#include "engine/shell/documents_folder.h"
#include "engine/shell/instance_key.h"
#include "engine/shell/recent_files.h"
#include "engine/shell/run_marker.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::FromHex;
using testfiles::TempDir;

// Points the small files at a fresh folder for one test.
class SmallFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { SmallFiles_SetFolder(dir_.path().c_str()); }
    void TearDown() override { SmallFiles_SetFolder(""); }
    TempDir dir_;
};

TEST(FormatPath, JoinsAndCollapsesDoubledSeparators) {
    const struct {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {.folder = "/",
         .name = "config.bin",
         .expected = "/config.bin"}, // a root folder ends in a separator
        {.folder = "/home/a/", .name = "x.wav", .expected = "/home/a/x.wav"}, //
        {.folder = "//server/share",
         .name = "x",
         .expected = "/server/share/x"},                     // a doubled prefix becomes one
        {.folder = "a//", .name = "/b", .expected = "a//b"}, // a run of n becomes ceil(n / 2)
        {.folder = "a/", .name = "//b", .expected = "a//b"}, //
        {.folder = "a/", .name = "/", .expected = "a//"},    //
        {.folder = "C:\\\\",
         .name = "x",
         .expected = "C:\\/x"}, // "\" runs collapse, "\" next to "/" stays
        {.folder = "\\\\net\\", .name = "\\y", .expected = "\\net\\/\\y"}, //
        {.folder = "a\\", .name = "/b", .expected = "a\\/b"},              //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        char path[kPathMax] = "unchanged";
        ASSERT_TRUE(FormatPath(path, "%s/%s", c.folder, c.name));
        EXPECT_STREQ(path, c.expected);
    }
}

TEST(FormatPath, RefusesResultsOf260CharactersOrMore) {
    char path[kPathMax] = "unchanged";
    const std::string longest(259, 'x');
    ASSERT_TRUE(FormatPath(path, "%s", longest.c_str()));
    EXPECT_EQ(std::string(path), longest);

    std::strcpy(path, "unchanged");
    // The limit counts the formatted text before collapsing: 260 characters fail even when
    // the collapse would make them shorter.
    const std::string too_long = std::string(200, 'y') + std::string(60, '/');
    EXPECT_FALSE(FormatPath(path, "%s", too_long.c_str()));
    EXPECT_STREQ(path, "unchanged");
    const std::string far_too_long(1000, 'z');
    EXPECT_FALSE(FormatPath(path, "%s/%s", far_too_long.c_str(), "config.bin"));
    EXPECT_STREQ(path, "unchanged");
}

std::vector<uint8_t> DefaultConfigBytes() {
    return FromHex("71766B5F636F6E666967303530353034" // "qvk_config050504"
                   "44AC0000 10000000 02000000 CDCCCC3D 01000000"
                   "44AC0000 10000000 02000000");
}

TEST_F(SmallFilesTest, ConfigFileByteForByte) {
    AppConfig config;
    std::memset(&config, 0xEE, sizeof config);
    AppConfig_SetDefaults(&config);
    const std::string path = dir_.File("config.bin");
    ASSERT_TRUE(AppConfig_Save(path.c_str(), &config));
    EXPECT_EQ(testfiles::ToHex(testfiles::ReadFile(path)), testfiles::ToHex(DefaultConfigBytes()));

    AppConfig changed = config;
    changed.samples_per_second = 11025;
    changed.bits_per_sample = 8;
    changed.channels = 1;
    changed.buffer_seconds = 0.5f;
    changed.device = 0;
    ASSERT_TRUE(AppConfig_Save(path.c_str(), &changed));
    AppConfig loaded;
    AppConfig_SetDefaults(&loaded);
    ASSERT_TRUE(AppConfig_Load(path.c_str(), &loaded));
    EXPECT_EQ(std::memcmp(&loaded, &changed, sizeof loaded), 0);
    EXPECT_EQ(dir_.List(), std::vector<std::string>{"config.bin"});
}

TEST_F(SmallFilesTest, ConfigFileThatIsShortOrForeignIsRefused) {
    const std::string path = dir_.File("config.bin");
    std::vector<uint8_t> longer = DefaultConfigBytes();
    longer[16] = 0x22; // 22050 Hz
    longer[17] = 0x56;
    longer.resize(64, 0xAB); // bytes after the record are not read
    std::vector<uint8_t> short_file = DefaultConfigBytes();
    short_file.pop_back();
    std::vector<uint8_t> other_magic = DefaultConfigBytes();
    other_magic[15] = '5';
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {.what = "longer", .bytes = longer, .ok = true},
        {.what = "47 bytes", .bytes = short_file, .ok = false},
        {.what = "other magic", .bytes = other_magic, .ok = false},
        {.what = "empty", .bytes = {}, .ok = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testfiles::WriteFile(path, c.bytes));
        AppConfig config;
        AppConfig_SetDefaults(&config);
        EXPECT_EQ(AppConfig_Load(path.c_str(), &config), c.ok);
        if (c.ok) {
            EXPECT_EQ(config.samples_per_second, 22050);
        }
    }
    AppConfig config;
    EXPECT_FALSE(AppConfig_Load(dir_.File("missing.bin").c_str(), &config));
}

TEST(AppConfigStream, StreamParamsFromConfig) {
    const struct {
        int32_t rate;
        float seconds;
        int32_t device;
        int32_t frames;
        int32_t use_direct_sound;
    } cases[] = {
        {.rate = 44100, .seconds = 0.1f, .device = 1, .frames = 4410, .use_direct_sound = 1},
        {.rate = 11025,
         .seconds = 0.01f,
         .device = 0,
         .frames = 110,
         .use_direct_sound = 0}, // 110.25 truncated
        {.rate = 44100,
         .seconds = 0.01f,
         .device = 1,
         .frames = 440,
         .use_direct_sound = 1}, // 0.01f lies just below 0.01: 440.99.. truncated
        {.rate = 22050, .seconds = 0.04f, .device = 1, .frames = 881, .use_direct_sound = 1}, //
        {.rate = 22050,
         .seconds = 1.0f,
         .device = 2,
         .frames = 22050,
         .use_direct_sound = 0}, // only device 1 means SDL2
        {.rate = 44100, .seconds = 0.25f, .device = -1, .frames = 11025, .use_direct_sound = 0} //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.seconds << " s");
        AppConfig config;
        AppConfig_SetDefaults(&config);
        config.samples_per_second = c.rate;
        config.buffer_seconds = c.seconds;
        config.device = c.device;
        config.channels = 1;
        config.bits_per_sample = 8;
        int window = 0;
        StreamParams params = AppConfig_ToStreamParams(&config, &window);
        EXPECT_EQ(params.window, &window);
        EXPECT_EQ(params.channels, 1);
        EXPECT_EQ(params.samples_per_second, c.rate);
        EXPECT_EQ(params.bits_per_sample, 8);
        EXPECT_EQ(params.buffer_frames, c.frames);
        EXPECT_EQ(params.status_callback, nullptr);
        EXPECT_EQ(params.use_direct_sound, c.use_direct_sound);
    }
    // A damaged config.bin: buffer seconds no int32 frame count can hold.
    AppConfig config;
    AppConfig_SetDefaults(&config);
    config.buffer_seconds = 1e30f;
    EXPECT_EQ(AppConfig_ToStreamParams(&config, nullptr).buffer_frames, 0);
    uint32_t nan_bits = 0x7FC00000u;
    std::memcpy(&config.buffer_seconds, &nan_bits, sizeof nan_bits);
    EXPECT_EQ(AppConfig_ToStreamParams(&config, nullptr).buffer_frames, 0);
}

TEST_F(SmallFilesTest, TriggerFiles) {
    EXPECT_FALSE(TriggerExists("fold.trg"));
    ASSERT_TRUE(CreateTrigger("fold.trg"));
    EXPECT_TRUE(TriggerExists("fold.trg"));
    EXPECT_TRUE(testfiles::ReadFile(dir_.File("fold.trg")).empty());
    DeleteTrigger("fold.trg");
    EXPECT_FALSE(TriggerExists("fold.trg"));
    DeleteTrigger("fold.trg"); // a missing file is no error

    // A marker made read-only is still deleted.
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("noise_design.trigger"), {'x'}));
    ASSERT_EQ(chmod(dir_.File("noise_design.trigger").c_str(), 0444), 0);
    EXPECT_TRUE(TriggerExists("noise_design.trigger"));
    DeleteTrigger("noise_design.trigger");
    EXPECT_TRUE(dir_.List().empty());
    EXPECT_FALSE(CreateTrigger("missing/fold.trg"));
}

TEST_F(SmallFilesTest, LastPathRecordKeepsTheFolder) {
    const std::string folder = dir_.path() + "/sounds";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(SaveLastPath((folder + "/a.wav").c_str(), "wav.path"));
    std::vector<uint8_t> record = testfiles::ReadFile(dir_.File("wav.path"));
    ASSERT_EQ(record.size(), 260u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), folder);
    EXPECT_EQ(record[folder.size()], 0);

    char buffer[kPathMax];
    ASSERT_TRUE(LoadLastPath(buffer, "wav.path"));
    EXPECT_EQ(std::string(buffer), folder);

    // A file at the root leaves "/".
    ASSERT_TRUE(SaveLastPath("/a.wav", "qvnoise.lastpath"));
    ASSERT_TRUE(LoadLastPath(buffer, "qvnoise.lastpath"));
    EXPECT_STREQ(buffer, "/");
}

TEST_F(SmallFilesTest, LastPathThatCannotBeUsed) {
    char buffer[kPathMax];
    EXPECT_FALSE(LoadLastPath(buffer, "wav.path")); // missing
    // A folder that no longer exists.
    ASSERT_TRUE(SaveLastPath((dir_.path() + "/gone/a.wav").c_str(), "wav.path"));
    EXPECT_FALSE(LoadLastPath(buffer, "wav.path"));
    // Shorter than 260 bytes.
    std::vector<uint8_t> short_record(dir_.path().begin(), dir_.path().end());
    short_record.resize(259, 0);
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("wav.path"), short_record));
    EXPECT_FALSE(LoadLastPath(buffer, "wav.path"));
    // 260 bytes without a terminator.
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("wav.path"), std::vector<uint8_t>(260, '/')));
    EXPECT_FALSE(LoadLastPath(buffer, "wav.path"));
    // Any bytes after the terminator.
    std::vector<uint8_t> record(dir_.path().begin(), dir_.path().end());
    record.push_back(0);
    record.resize(260, 0x5A);
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("wav.path"), record));
    ASSERT_TRUE(LoadLastPath(buffer, "wav.path"));
    EXPECT_EQ(std::string(buffer), dir_.path());
    // A path of 260 characters or more is not saved.
    EXPECT_FALSE(SaveLastPath(std::string(300, 'p').c_str(), "wav.path"));
}

TEST_F(SmallFilesTest, WindowPlacementFile) {
    const WindowRect rect{-5, 10, 330, 300};
    ASSERT_TRUE(WindowRectFile_Write("main.rect", &rect, 3));
    EXPECT_EQ(testfiles::ReadFile(dir_.File("main.rect")),
              FromHex("FBFFFFFF 0A000000 4A010000 2C010000 03000000"));
    WindowRect read;
    int32_t show = 0;
    ASSERT_TRUE(WindowRectFile_Read("main.rect", &read, &show));
    EXPECT_EQ(read.left, -5);
    EXPECT_EQ(read.top, 10);
    EXPECT_EQ(read.right, 330);
    EXPECT_EQ(read.bottom, 300);
    EXPECT_EQ(show, 3);

    // A file that ends before the show state: normal.
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("noise_design.rect"),
                                     FromHex("01000000 02000000 03000000 04000000 0300")));
    ASSERT_TRUE(WindowRectFile_Read("noise_design.rect", &read, &show));
    EXPECT_EQ(read.bottom, 4);
    EXPECT_EQ(show, 1);
    // Fewer than 16 bytes hold no rectangle.
    ASSERT_TRUE(testfiles::WriteFile(dir_.File("noise_design.rect"),
                                     FromHex("01000000 02000000 03000000 0400")));
    EXPECT_FALSE(WindowRectFile_Read("noise_design.rect", &read, &show));
    EXPECT_FALSE(WindowRectFile_Read("missing.rect", &read, &show));
}

TEST(WindowRectCorrect, EightStepsInOrder) {
    const WindowRect work{0, 0, 1000, 700};
    const struct {
        const char* what;
        WindowRect in;
        WindowRect out;
    } cases[] = {
        {.what = "inside stays", .in = {10, 20, 330, 310}, .out = {10, 20, 330, 310}},
        {.what = "too small grows", .in = {10, 20, 15, 22}, .out = {10, 20, 110, 50}},
        {.what = "too wide shrinks, then moves in",
         .in = {10, 20, 1200, 400},
         .out = {0, 20, 1000, 400}},
        {.what = "left of the work area", .in = {-50, 20, 270, 310}, .out = {0, 20, 320, 310}},
        {.what = "above the work area", .in = {10, -30, 330, 260}, .out = {10, 0, 330, 290}},
        {.what = "right edge beyond", .in = {900, 20, 1220, 310}, .out = {680, 20, 1000, 310}},
        {.what = "bottom edge beyond", .in = {10, 600, 330, 890}, .out = {10, 410, 330, 700}},
        // Larger than the work area (the maximised height is larger still): the right and
        // bottom edges end on the work area's edges.
        {.what = "larger than the work area",
         .in = {-100, -100, 1100, 800},
         .out = {0, -20, 1000, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowRect r = WindowRect_Correct(c.in, work, 1010 - 10, 740 - 20, 100, 30);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

// --- The data folder ---

class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* data_home = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        saved_data_home_ = data_home ? data_home : "";
        had_data_home_ = data_home != nullptr;
        saved_home_ = home ? home : "";
        had_home_ = home != nullptr;
        setenv("XDG_DATA_HOME", user_.File("data").c_str(), 1);
    }
    void TearDown() override {
        Restore("XDG_DATA_HOME", had_data_home_, saved_data_home_);
        Restore("HOME", had_home_, saved_home_);
        SmallFiles_SetFolder("");
    }
    static void Restore(const char* name, bool had, const std::string& value) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    TempDir program_;
    TempDir user_;
    std::string saved_data_home_, saved_home_;
    bool had_data_home_ = false, had_home_ = false;
};

TEST_F(DataFolderTest, BesideTheExecutable) {
    const std::string expected = program_.File("qvn_temp");
    EXPECT_EQ(std::string(DataFolder_Setup(program_.path().c_str())), expected);
    EXPECT_EQ(std::string(SmallFiles_Folder()), expected);
    struct stat info;
    ASSERT_EQ(stat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Existing already: chosen again.
    EXPECT_EQ(std::string(DataFolder_Setup((program_.path() + "/").c_str())), expected);
    ASSERT_TRUE(CreateTrigger("japanese.ico"));
    EXPECT_TRUE(testfiles::FileExists(expected + "/japanese.ico"));
}

TEST_F(DataFolderTest, UserDataFolderWhenTheExecutableFolderCannotTakeIt) {
    // A file where the folder would be: it cannot be created.
    ASSERT_TRUE(testfiles::WriteFile(program_.File("qvn_temp"), {}));
    const std::string expected = user_.File("data") + "/murmelnoise/qvn_temp";
    EXPECT_EQ(std::string(DataFolder_Setup(program_.path().c_str())), expected);
    EXPECT_EQ(std::string(SmallFiles_Folder()), expected);
    ASSERT_TRUE(CreateTrigger("fold.trg"));
    EXPECT_TRUE(testfiles::FileExists(expected + "/fold.trg"));

    // A path too long for FormatPath, and no XDG_DATA_HOME: ~/.local/share.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", user_.path().c_str(), 1);
    EXPECT_EQ(std::string(DataFolder_Setup(std::string(300, 'x').c_str())),
              user_.path() + "/.local/share/murmelnoise/qvn_temp");
}

TEST_F(DataFolderTest, UserDataFolderWhenTheExecutableFolderIsReadOnly) {
    // Root writes anywhere: the check runs as the user nobody in a child process.
    ASSERT_EQ(chmod(program_.path().c_str(), 0555), 0);
    ASSERT_EQ(chmod(user_.path().c_str(), 0777), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const char* folder = DataFolder_Setup(program_.path().c_str());
        const ssize_t written = write(pipe_ends[1], folder, std::strlen(folder));
        _exit(written >= 0 ? 0 : 4);
    }
    close(pipe_ends[1]);
    std::string folder;
    char buffer[512];
    ssize_t length;
    while ((length = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        folder.append(buffer, static_cast<size_t>(length));
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder, user_.File("data") + "/murmelnoise/qvn_temp");
    EXPECT_FALSE(testfiles::FileExists(program_.File("qvn_temp")));
    chmod(program_.path().c_str(), 0755);
}

// ---- Run markers ----------------------------------------------------------------------

// A process that ran and ended; its id names no running process for the test's short while.
int32_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<int32_t>(child);
}

// A marker left by an ended run is found and removed; markers of this run, of a running copy of
// this program and of a name that is no marker stay; this run's own marker goes at its end.
TEST(RunMarker, AMarkerOfAnEndedRunIsFoundOnce) {
    TempDir dir;
    const int32_t self = static_cast<int32_t>(getpid());
    // Another instance of this program that still runs (another display).
    const pid_t other = fork();
    if (other == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(other, 0);
    const std::string other_marker = RunMarker_Name(static_cast<int32_t>(other));
    ASSERT_TRUE(testfiles::WriteFile(dir.File(other_marker), {}));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("run_12x.trg"), {}));

    EXPECT_FALSE(RunMarker_Begin(dir.path().c_str(), self));
    EXPECT_FALSE(RunMarker_LastRunEndedUncleanly());
    EXPECT_TRUE(testfiles::FileExists(dir.File(RunMarker_Name(self))));
    RunMarker_End();
    EXPECT_FALSE(testfiles::FileExists(dir.File(RunMarker_Name(self))));

    const std::string ended = RunMarker_Name(EndedProcess());
    ASSERT_TRUE(testfiles::WriteFile(dir.File(ended), {}));
    EXPECT_TRUE(RunMarker_Begin(dir.path().c_str(), self));
    EXPECT_TRUE(RunMarker_LastRunEndedUncleanly());
    EXPECT_TRUE(RunMarker_TakeNotice());
    EXPECT_FALSE(RunMarker_TakeNotice());
    EXPECT_FALSE(testfiles::FileExists(dir.File(ended)));
    RunMarker_End();
    // Found once: the next start after a normal end finds nothing.
    EXPECT_FALSE(RunMarker_Begin(dir.path().c_str(), self));
    RunMarker_End();
    std::vector<std::string> left = {other_marker, "run_12x.trg"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir.List(), left);

    // An id that a process of another program has taken since (after a restart): ended.
    // posix_spawnp returns once the child runs "sleep".
    pid_t sleeper = 0;
    char sleep_name[] = "sleep";
    char seconds[] = "30";
    char* arguments[] = {sleep_name, seconds, nullptr};
    ASSERT_EQ(posix_spawnp(&sleeper, "sleep", nullptr, nullptr, arguments, environ), 0);
    ASSERT_TRUE(testfiles::WriteFile(dir.File(RunMarker_Name(static_cast<int32_t>(sleeper))), {}));
    EXPECT_TRUE(RunMarker_Begin(dir.path().c_str(), self));
    RunMarker_End();
    for (pid_t child : {other, sleeper}) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

    // Without a data folder nothing is looked for or written.
    EXPECT_FALSE(RunMarker_Begin("", self));
    RunMarker_End();
}

// ---- Instance names ---------------------------------------------------------------------

// One name per user and display: the screens of one display share it, other displays, other
// users and a Wayland session get their own; whatever the variables hold, the name is one
// plain file name.
TEST(InstanceKey, OneNamePerUserAndDisplay) {
    const struct {
        uint32_t user;
        const char* wayland;
        const char* x;
        const char* name;
    } cases[] = {
        {.user = 1000, .wayland = nullptr, .x = ":0", .name = "map_murmelnoise-1000-x_0"},
        {.user = 1000, .wayland = "", .x = ":0.1", .name = "map_murmelnoise-1000-x_0"},
        {.user = 1000, .wayland = nullptr, .x = ":1", .name = "map_murmelnoise-1000-x_1"},
        {.user = 1001, .wayland = nullptr, .x = ":0", .name = "map_murmelnoise-1001-x_0"},
        {.user = 1000,
         .wayland = nullptr,
         .x = "localhost:10.0",
         .name = "map_murmelnoise-1000-xlocalhost_10"},
        {.user = 1000,
         .wayland = "wayland-0",
         .x = ":0",
         .name = "map_murmelnoise-1000-wayland-wayland-0"},
        {.user = 1000,
         .wayland = "/run/user/1000/wayland-1",
         .x = nullptr,
         .name = "map_murmelnoise-1000-wayland-wayland-1"},
        {.user = 1000,
         .wayland = "../../x y",
         .x = nullptr,
         .name = "map_murmelnoise-1000-wayland-x_y"},
        {.user = 1000, .wayland = "..", .x = nullptr, .name = "map_murmelnoise-1000-wayland-_.."},
        {.user = 1000, .wayland = nullptr, .x = nullptr, .name = "map_murmelnoise-1000-none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstanceKey_Name("map_murmelnoise", c.user, c.wayland, c.x), c.name)
            << (c.wayland != nullptr ? c.wayland : "-") << " " << (c.x != nullptr ? c.x : "-");
    }
    const std::string long_display = ":" + std::string(200, '9');
    EXPECT_LE(InstanceKey_Name("murmelnoise", 1000, nullptr, long_display.c_str()).size(), 60u);
}

// ---- The documents folder ---------------------------------------------------------------

// XDG Documents as user-dirs.dirs names it (relative to $HOME or absolute, quoted as
// xdg-user-dirs writes it) when that folder exists; else ~/Documents when it exists; else the
// home folder; else "/".
TEST(DocumentsFolder, XdgDocumentsElseHome) {
    TempDir dir;
    const std::string home = dir.File("home");
    ASSERT_EQ(std::system(("mkdir -p '" + home + "/.config' '" + home + "/My \"Docs\"' '" +
                           dir.File("elsewhere") + "' '" + dir.File("config") + "'")
                              .c_str()),
              0);
    const auto dirs = [](const std::string& path, const std::string& text) {
        ASSERT_TRUE(testfiles::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
    };
    const std::string user_dirs = home + "/.config/user-dirs.dirs";
    EXPECT_EQ(DocumentsFolder_Find(home.c_str(), nullptr), home) << "no file, no ~/Documents";
    dirs(user_dirs, "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                    "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n");
    EXPECT_EQ(DocumentsFolder_Find(home.c_str(), ""), home + "/My \"Docs\"");
    dirs(user_dirs, "XDG_DOCUMENTS_DIR=\"" + dir.File("elsewhere") + "\"\n");
    EXPECT_EQ(DocumentsFolder_Find(home.c_str(), nullptr), dir.File("elsewhere"));
    dirs(user_dirs, "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n");
    EXPECT_EQ(DocumentsFolder_Find(home.c_str(), nullptr), home) << "a folder that is not there";
    dirs(user_dirs, "XDG_DOCUMENTS_DIR=\"$HOME/Unclosed\n");
    ASSERT_EQ(std::system(("mkdir -p '" + home + "/Documents'").c_str()), 0);
    EXPECT_EQ(DocumentsFolder_Find(home.c_str(), nullptr), home + "/Documents");
    // $XDG_CONFIG_HOME decides where user-dirs.dirs is.
    dirs(dir.File("config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n");
    EXPECT_EQ(DocumentsFolder_Find(home.c_str(), dir.File("config").c_str()),
              home + "/My \"Docs\"");
    EXPECT_EQ(DocumentsFolder_Find(dir.File("no-home").c_str(), nullptr), "/");
    EXPECT_EQ(DocumentsFolder_Find(nullptr, nullptr), "/");
}

// ---- Recent files -------------------------------------------------------------------------

// Newest first, each path once, eight at most; the file keeps them, leaves out what it cannot
// hold and what is damaged; files that are gone drop out.
TEST(RecentFiles, NewestFirstEightAtMostAndGoneFilesDropOut) {
    TempDir dir;
    std::vector<RecentFile> files;
    for (int i = 0; i < 10; ++i)
        RecentFiles_Add(&files, i % 2 == 0 ? RecentKind::kSound : RecentKind::kDesign,
                        dir.File("f" + std::to_string(i)));
    ASSERT_EQ(files.size(), 8u);
    EXPECT_EQ(files[0].path, dir.File("f9"));
    EXPECT_EQ(files[7].path, dir.File("f2"));
    RecentFiles_Add(&files, RecentKind::kSound, dir.File("f5"));
    EXPECT_EQ(files[0], (RecentFile{RecentKind::kSound, dir.File("f5")}));
    EXPECT_EQ(files.size(), 8u);
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [&](const RecentFile& f) { return f.path == dir.File("f5"); }),
              1);
    for (const std::string& bad : {std::string("relative.wav"), std::string(""),
                                   "/" + std::string(260, 'x'), std::string("/a\nb")}) {
        RecentFiles_Add(&files, RecentKind::kSound, bad);
        EXPECT_NE(files[0].path, bad);
    }

    const std::string list = dir.File(kRecentFilesName);
    ASSERT_TRUE(RecentFiles_Write(list.c_str(), files));
    EXPECT_EQ(RecentFiles_Read(list.c_str()), files);
    // Damaged lines are left out; the rest is read.
    const std::string text = "S /ok.wav\nX /bad\nD relative\n\nD /design.qvnoise\nS";
    ASSERT_TRUE(testfiles::WriteFile(list, std::vector<uint8_t>(text.begin(), text.end())));
    EXPECT_EQ(RecentFiles_Read(list.c_str()),
              (std::vector<RecentFile>{{RecentKind::kSound, "/ok.wav"},
                                       {RecentKind::kDesign, "/design.qvnoise"}}));
    EXPECT_TRUE(RecentFiles_Read(dir.File("none").c_str()).empty());

    // Only the files that exist stay.
    ASSERT_TRUE(testfiles::WriteFile(dir.File("f5"), {1}));
    ASSERT_TRUE(testfiles::WriteFile(dir.File("f8"), {1}));
    EXPECT_TRUE(RecentFiles_RemoveMissing(&files));
    EXPECT_EQ(files, (std::vector<RecentFile>{{RecentKind::kSound, dir.File("f5")},
                                              {RecentKind::kSound, dir.File("f8")}}));
    EXPECT_FALSE(RecentFiles_RemoveMissing(&files));

    EXPECT_EQ(RecentFiles_Label(0, {RecentKind::kSound, "/home/me/r&b.wav"}),
              "&1 r&&b.wav - /home/me");
    EXPECT_EQ(RecentFiles_Label(7, {RecentKind::kDesign, "/top.qvnoise"}), "&8 top.qvnoise - /");
}

} // namespace
