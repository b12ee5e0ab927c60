// The Design Noise editor's working copy: every value kept exactly, damaged copies refused,
// the file replaced whole and never written through a link, and only regular files read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "engine/design/design_locks.h"
#include "engine/design/design_work_copy.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::TempDir;

// A state with values that a .qvnoise file would not keep: a disabled unit with settings, a
// "none" oscillator with numbers, a NaN read from an old file, a unit of two points.
DesignState RichState() {
    DesignState state;
    EXPECT_TRUE(NoiseDesign_Allocate(&state.design, 4, 3));
    NoiseDesign_SetDefaults(&state.design);
    state.design.sample_count = -17;
    NoiseUnit& second = state.design.units[1];
    second.enabled = 0;
    second.pan = -100;
    second.points[2] = {10000, 55};
    second.main_osc = {NOISE_WAVE_RECT2, 3.3f, 199.9f, 12.5f, 1};
    second.freq_osc = {NOISE_WAVE_NONE, 1.0f, 0.0f, 0.0f, 0};
    state.design.units[2].enabled = 1;
    state.design.units[2].point_count = 2;
    state.design.units[2].volume_osc = {9, std::nanf(""), -1.0f, 1e30f, 7};
    state.shown_unit = 3;
    state.path = "/home/user/sounds/wind \xe9.qvnoise";
    return state;
}

std::vector<uint8_t> Encoded(const DesignState& state) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(DesignWorkCopy_Encode(state, &bytes));
    return bytes;
}

void ExpectSameState(const DesignState& a, const DesignState& b) {
    EXPECT_TRUE(NoiseDesign_Equal(&a.design, &b.design));
    EXPECT_EQ(a.shown_unit, b.shown_unit);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.locks, b.locks);
}

TEST(DesignWorkCopy, KeepsEveryValueExactly) {
    const DesignState state = RichState();
    const std::vector<uint8_t> bytes = Encoded(state);
    EXPECT_EQ(testfiles::ToHex({bytes.begin(), bytes.begin() + 12}),
              "51 56 4E 57 4F 52 4B 2D 02 00 00 00");
    DesignState back;
    ASSERT_TRUE(DesignWorkCopy_Decode(bytes.data(), bytes.size(), &back));
    ExpectSameState(back, state);
    EXPECT_TRUE(std::isnan(back.design.units[2].volume_osc.frequency_hz));

    // No file name and the first tab.
    DesignState plain;
    ASSERT_TRUE(NoiseDesign_Allocate(&plain.design, 4, 3));
    const std::vector<uint8_t> plain_bytes = Encoded(plain);
    ASSERT_TRUE(DesignWorkCopy_Decode(plain_bytes.data(), plain_bytes.size(), &back));
    ExpectSameState(back, plain);
}

// The locks are kept after the last unit; a copy of the first version, without them, is read
// with nothing locked; bits beyond the four units' five parts are refused.
TEST(DesignWorkCopy, KeepsTheLocksAndReadsCopiesWithoutThem) {
    DesignState state = RichState();
    state.locks = DesignLock_Bit(0, kLockPan) | DesignLock_Bit(3, kLockVolumeOsc) |
                  DesignLock_Bit(2, kLockEffects);
    std::vector<uint8_t> bytes = Encoded(state);
    DesignState back;
    ASSERT_TRUE(DesignWorkCopy_Decode(bytes.data(), bytes.size(), &back));
    ExpectSameState(back, state);

    std::vector<uint8_t> first_version(bytes.begin(), bytes.end() - 4);
    first_version[8] = 1;
    ASSERT_TRUE(DesignWorkCopy_Decode(first_version.data(), first_version.size(), &back));
    EXPECT_EQ(back.locks, 0u);
    EXPECT_TRUE(NoiseDesign_Equal(&back.design, &state.design));

    bytes[bytes.size() - 1] = 0x80;
    EXPECT_FALSE(DesignWorkCopy_Decode(bytes.data(), bytes.size(), &back));
    state.locks = kDesignLockAll + 1u; // the first bit no lock has
    EXPECT_FALSE(DesignWorkCopy_Encode(state, &bytes));
}

// A design with effect stages is kept as version 3, every effect field exactly; cut short
// anywhere it is refused.
TEST(DesignWorkCopy, KeepsTheEffectStages) {
    DesignState state = RichState();
    state.design.units[1].filter = {NOISE_FILTER_BANDPASS, 123.4f, std::nanf(""), 250, 80};
    state.design.units[3].drive_pct = 40;
    state.design.units[3].crush = {5, 2000};
    state.design.pitch_jump_count = 2;
    state.design.pitch_jumps[0] = {30, -70};
    state.design.pitch_jumps[1] = {90, 120};
    state.design.repeat_ms = 400;
    state.design.flanger = {0.5f, 12.5f, -80, 60};
    const std::vector<uint8_t> bytes = Encoded(state);
    EXPECT_EQ(testfiles::ToHex({bytes.begin(), bytes.begin() + 12}),
              "51 56 4E 57 4F 52 4B 2D 03 00 00 00");
    DesignState back;
    ASSERT_TRUE(DesignWorkCopy_Decode(bytes.data(), bytes.size(), &back));
    ExpectSameState(back, state);
    EXPECT_TRUE(std::isnan(back.design.units[1].filter.cutoff_end_hz));
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(DesignWorkCopy_Decode(bytes.data(), size, &back)) << size;
}

TEST(DesignWorkCopy, OnlyTheEditorsDesignIsEncoded) {
    DesignState state = RichState();
    std::vector<uint8_t> bytes;
    state.shown_unit = 4;
    EXPECT_FALSE(DesignWorkCopy_Encode(state, &bytes));
    state = RichState();
    state.path = std::string(260, 'a');
    EXPECT_FALSE(DesignWorkCopy_Encode(state, &bytes));
    state = RichState();
    ASSERT_TRUE(NoiseDesign_Allocate(&state.design, 2, 3));
    EXPECT_FALSE(DesignWorkCopy_Encode(state, &bytes));
}

TEST(DesignWorkCopy, DamagedCopiesAreRefusedAndLeaveTheStateAlone) {
    const std::vector<uint8_t> good = Encoded(RichState());
    // Offsets: 8 version, 12 shown unit, 16 path length, 20 the path; the design after it.
    const size_t path_length = RichState().path.size();
    const size_t design_at = 20 + path_length;
    const size_t first_unit = design_at + 8;
    const struct {
        const char* what;
        size_t offset;
        uint32_t value;
    } pokes[] = {
        {.what = "magic", .offset = 0, .value = 0x4E425651u},
        {.what = "version 3", .offset = 8, .value = 3},
        {.what = "shown unit 4", .offset = 12, .value = 4},
        {.what = "shown unit -1", .offset = 12, .value = 0xFFFFFFFFu},
        {.what = "path length 100000", .offset = 16, .value = 100000},
        {.what = "path of 260 characters", .offset = 16, .value = 260},
        {.what = "three units", .offset = design_at + 4, .value = 3},
        {.what = "point count 4", .offset = first_unit + 4, .value = 4},
        {.what = "point count -1", .offset = first_unit + 4, .value = 0xFFFFFFFFu},
    };
    for (const auto& poke : pokes) {
        SCOPED_TRACE(poke.what);
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[poke.offset + i] = static_cast<uint8_t>(poke.value >> (8 * i));
        DesignState state;
        state.shown_unit = 2;
        EXPECT_FALSE(DesignWorkCopy_Decode(bytes.data(), bytes.size(), &state));
        EXPECT_EQ(state.shown_unit, 2);
        EXPECT_TRUE(state.design.units.empty());
    }
    // Cut short anywhere, or with a byte after the end.
    for (size_t size = 0; size < good.size(); ++size) {
        DesignState state;
        EXPECT_FALSE(DesignWorkCopy_Decode(good.data(), size, &state)) << size;
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    DesignState state;
    EXPECT_FALSE(DesignWorkCopy_Decode(longer.data(), longer.size(), &state));
    // A NUL inside the path.
    std::vector<uint8_t> nul = good;
    nul[22] = 0;
    EXPECT_FALSE(DesignWorkCopy_Decode(nul.data(), nul.size(), &state));
}

TEST(DesignWorkCopy, WriteReplacesTheFileWholeAndReadsItBack) {
    TempDir dir;
    const std::string path = dir.File("noise_design.work");
    const DesignState state = RichState();
    ASSERT_TRUE(DesignWorkCopy_WriteFile(path.c_str(), Encoded(state)));
    DesignState back;
    ASSERT_TRUE(DesignWorkCopy_ReadFile(path.c_str(), &back));
    ExpectSameState(back, state);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"noise_design.work"});

    // A write that fails part-way (a 16-byte file-size limit in a child process) keeps the
    // old copy and leaves no temporary file.
    const std::vector<uint8_t> old_bytes = testfiles::ReadFile(path);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        DesignState other;
        NoiseDesign_Allocate(&other.design, 4, 3);
        std::vector<uint8_t> bytes;
        DesignWorkCopy_Encode(other, &bytes);
        _exit(DesignWorkCopy_WriteFile(path.c_str(), bytes) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testfiles::ReadFile(path), old_bytes);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"noise_design.work"});

    // A folder in its place cannot be replaced; nothing is left behind.
    const std::string folder = dir.File("folder.work");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(DesignWorkCopy_WriteFile(folder.c_str(), Encoded(state)));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"folder.work", "noise_design.work"}));
}

TEST(DesignWorkCopy, ALinkIsReplacedNeverWrittenThroughAndNeverRead) {
    TempDir dir;
    const std::string victim = dir.File("victim");
    ASSERT_TRUE(testfiles::WriteFile(victim, {'k', 'e', 'e', 'p'}));
    const std::string path = dir.File("noise_design.work");
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    ASSERT_TRUE(DesignWorkCopy_WriteFile(path.c_str(), Encoded(RichState())));
    EXPECT_EQ(testfiles::ReadFile(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));

    // A link to a whole copy is no copy.
    const std::string link = dir.File("link.work");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    DesignState state;
    EXPECT_FALSE(DesignWorkCopy_ReadFile(link.c_str(), &state));
    EXPECT_TRUE(DesignWorkCopy_ReadFile(path.c_str(), &state));
}

TEST(DesignWorkCopy, OnlyARegularFileOfACopysSizeIsRead) {
    TempDir dir;
    DesignState state;
    // A pipe with no writer: reading it would wait forever.
    const std::string fifo = dir.File("fifo.work");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(DesignWorkCopy_ReadFile(fifo.c_str(), &state));
    EXPECT_FALSE(DesignWorkCopy_ReadFile(dir.path().c_str(), &state));
    EXPECT_FALSE(DesignWorkCopy_ReadFile("/dev/zero", &state));
    EXPECT_FALSE(DesignWorkCopy_ReadFile(dir.File("missing.work").c_str(), &state));
    // A whole copy with a megabyte after it.
    std::vector<uint8_t> big = Encoded(RichState());
    big.resize(big.size() + (1 << 20), 0);
    ASSERT_TRUE(testfiles::WriteFile(dir.File("big.work"), big));
    EXPECT_FALSE(DesignWorkCopy_ReadFile(dir.File("big.work").c_str(), &state));
    EXPECT_TRUE(state.design.units.empty());
}

} // namespace
