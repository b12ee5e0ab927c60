// The .qvnoise design file: exact bytes, round trips, refusals and loading into the editor.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::FromHex;
using testfiles::TempDir;
using testfiles::ToHex;

const char kDefaultDesignHex[] =
    "51 56 4E 4F 49 53 45 2D 54 F4 31 01 C4 D8 02 01 14 03 00 64 E8 07 00 00 00 01 00 B0 22 "
    "F4 03 00";

NoiseDesign EditorDefaults() {
    NoiseDesign d;
    EXPECT_TRUE(NoiseDesign_Allocate(&d, 4, 3));
    NoiseDesign_SetDefaults(&d);
    return d;
}

std::vector<uint8_t> WriteToBytes(const NoiseDesign& design) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    EXPECT_TRUE(NoiseFile_Write(file, &design));
    std::fflush(file);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

bool ReadFromBytes(const std::vector<uint8_t>& bytes, NoiseDesign* design, bool* newer) {
    DataDescriptor d;
    *newer = false;
    if (!DataDescriptor_OpenBlock(&d, bytes.data(), static_cast<int32_t>(bytes.size()))) {
        DataDescriptor_Close(&d);
        return false;
    }
    bool ok = NoiseFile_Read(&d, design, newer);
    DataDescriptor_Close(&d);
    return ok;
}

void ExpectOscillator(const NoiseOscillator& o, int32_t type, float hz, float vol, float off,
                      int32_t reverse) {
    EXPECT_EQ(o.type, type);
    EXPECT_EQ(o.frequency_hz, hz);
    EXPECT_EQ(o.volume_pct, vol);
    EXPECT_EQ(o.offset_pct, off);
    EXPECT_EQ(o.reverse, reverse);
}

void ExpectUnitsEqual(const NoiseUnit& a, const NoiseUnit& b) {
    EXPECT_EQ(a.enabled != 0, b.enabled != 0);
    ASSERT_EQ(a.point_count, b.point_count);
    for (int32_t i = 0; i < a.point_count; ++i) {
        EXPECT_EQ(a.points[i].time_ms, b.points[i].time_ms) << "point " << i;
        EXPECT_EQ(a.points[i].volume_pct, b.points[i].volume_pct) << "point " << i;
    }
    EXPECT_EQ(a.pan, b.pan);
    const NoiseOscillator* oa[3] = {&a.main_osc, &a.freq_osc, &a.volume_osc};
    const NoiseOscillator* ob[3] = {&b.main_osc, &b.freq_osc, &b.volume_osc};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ExpectOscillator(*oa[k], ob[k]->type, ob[k]->frequency_hz, ob[k]->volume_pct,
                         ob[k]->offset_pct, ob[k]->reverse);
    }
}

// Four units: three enabled with every oscillator and pan used, one disabled in between.
// All numbers survive the tenths encoding exactly.
NoiseDesign RichDesign() {
    NoiseDesign d;
    EXPECT_TRUE(NoiseDesign_Allocate(&d, 4, 3));
    d.sample_count = 123456;
    NoiseUnit& a = d.units[0];
    a.enabled = 1;
    a.points = {{5, 100}, {250, 60}, {10000, 0}};
    a.pan = -100;
    a.main_osc = {NOISE_WAVE_SAW2, 440.5f, 150.0f, 25.5f, 1};
    a.freq_osc = {NOISE_WAVE_RANDOM, 3.5f, 100.0f, 0.0f, 0};
    a.volume_osc = {NOISE_WAVE_RECT2, 12.0f, 200.0f, 99.5f, 1};
    NoiseUnit& b = d.units[1];
    b.enabled = 0; // not written
    b.main_osc = {NOISE_WAVE_RECT, 1000.0f, 50.0f, 0.0f, 0};
    NoiseUnit& c = d.units[2];
    c.enabled = 1;
    c.point_count = 1;
    c.points = {{0, 80}, {0, 0}, {0, 0}};
    c.pan = 37;
    c.main_osc = {NOISE_WAVE_NONE, 0.0f, 0.0f, 0.0f, 0};
    c.freq_osc = {NOISE_WAVE_SINE, 0.5f, 44.5f, 100.0f, 0};
    NoiseUnit& e = d.units[3];
    e.enabled = 1;
    e.point_count = 2;
    e.points = {{1, 2}, {3, 4}, {0, 0}};
    e.main_osc = {NOISE_WAVE_SAW, 44100.0f, 0.5f, 0.5f, 0};
    e.volume_osc = {NOISE_WAVE_SINE, 0.5f, 10.0f, 0.0f, 1};
    return d;
}

TEST(NoiseFileWrite, DefaultDesignIsTheKnown32Bytes) {
    TempDir dir;
    NoiseDesign design = EditorDefaults();
    const std::string path = dir.File("default.qvnoise");
    ASSERT_TRUE(NoiseFile_Save(path.c_str(), &design));
    const std::vector<uint8_t> bytes = testfiles::ReadFile(path);
    EXPECT_EQ(ToHex(bytes), ToHex(FromHex(kDefaultDesignHex)));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"default.qvnoise"});

    NoiseDesign back;
    bool newer = false;
    ASSERT_TRUE(ReadFromBytes(bytes, &back, &newer));
    EXPECT_EQ(back.sample_count, 44100);
    ASSERT_EQ(back.unit_count, 1);
    ASSERT_EQ(back.units.size(), 1u);
    // The "none" oscillators are not stored and come back with zeros.
    NoiseUnit expected = design.units[0];
    expected.freq_osc = NoiseOscillator{0, 0.0f, 0.0f, 0.0f, 0};
    expected.volume_osc = NoiseOscillator{0, 0.0f, 0.0f, 0.0f, 0};
    ExpectUnitsEqual(back.units[0], expected);
}

TEST(NoiseFileWrite, RichDesignRoundTrips) {
    const NoiseDesign design = RichDesign();
    NoiseDesign back;
    bool newer = false;
    ASSERT_TRUE(ReadFromBytes(WriteToBytes(design), &back, &newer));
    EXPECT_EQ(back.sample_count, 123456);
    ASSERT_EQ(back.unit_count, 3);
    ExpectUnitsEqual(back.units[0], design.units[0]);
    ExpectUnitsEqual(back.units[1], design.units[2]);
    ExpectUnitsEqual(back.units[2], design.units[3]);
    EXPECT_EQ(back.units[1].points.size(), 1u); // exactly the points read
}

TEST(NoiseFileWrite, EncodingDetails) {
    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Allocate(&design, 1, 1));
    design.sample_count = 10;
    NoiseUnit& u = design.units[0];
    u.enabled = 1;
    u.points[0] = {0, 0};
    u.pan = -100;
    u.main_osc = {NOISE_WAVE_SINE, 2.3f, 0.1f, 100.0f, 1};
    // magic, version, 0A, 01, flags 0C|10, 01, 00 00, pan 9C, sine: 01 01 17 01 E8 07 (2.3f,
    // a little below 2.3, is the nearest tenth 23)
    EXPECT_EQ(ToHex(WriteToBytes(design)),
              "51 56 4E 4F 49 53 45 2D 54 F4 31 01 0A 01 1C 01 00 00 9C 01 01 17 01 E8 07");
    NoiseDesign back;
    bool newer = false;
    ASSERT_TRUE(ReadFromBytes(WriteToBytes(design), &back, &newer));
    EXPECT_EQ(back.units[0].pan, -100);
    EXPECT_EQ(back.units[0].main_osc.frequency_hz, 2.3f);
    EXPECT_EQ(back.units[0].main_osc.volume_pct, 0.1f);
    EXPECT_EQ(back.units[0].main_osc.reverse, 1);
}

// Tenths are rounded to the nearest, halves away from zero; what the program wrote before with
// truncated tenths (2.3 Hz as 22) reads as it always did.
TEST(NoiseFileWrite, TenthsAreRoundedAndOlderFilesReadAsBefore) {
    const struct {
        double value;
        int32_t tenths;
    } rows[] = {
        {.value = 2.3f, .tenths = 23},        {.value = 3.3f, .tenths = 33},
        {.value = 0.05, .tenths = 1},         {.value = 0.04, .tenths = 0},
        {.value = 0.15f, .tenths = 2},        {.value = 99.95, .tenths = 1000},
        {.value = 99.95f, .tenths = 999},     {.value = -3.35, .tenths = -34},
        {.value = -0.04, .tenths = 0},        {.value = 44100.0, .tenths = 441000},
        {.value = 1e30, .tenths = INT32_MAX}, {.value = -1e30, .tenths = INT32_MIN},
        {.value = std::nan(""), .tenths = 0}, {.value = 214748364.7, .tenths = INT32_MAX},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(NoiseFile_Tenths(row.value), row.tenths) << row.value;
        // Tenths read back and written again stay the same tenths.
        if (row.tenths > -441000 && row.tenths < 441000) {
            EXPECT_EQ(NoiseFile_Tenths(NoiseFile_Storable(row.value)), row.tenths) << row.value;
        }
    }

    // Written by the earlier truncating writer: 3.3 Hz as 32, 0.05 % as 0.
    NoiseDesign old_file;
    bool newer = false;
    ASSERT_TRUE(ReadFromBytes(
        FromHex("51 56 4E 4F 49 53 45 2D 54 F4 31 01 0A 01 14 01 00 00 01 00 20 00 00"), &old_file,
        &newer));
    EXPECT_EQ(old_file.units[0].main_osc.frequency_hz, 3.2f);
    EXPECT_EQ(old_file.units[0].main_osc.volume_pct, 0.0f);
}

TEST(NoiseFileWrite, UnclampedValuesLoadAsWritten) {
    NoiseDesign design;
    ASSERT_TRUE(NoiseDesign_Allocate(&design, 1, 3));
    design.sample_count = -5;
    design.units[0].enabled = 1;
    design.units[0].points[1] = {-20, 300};
    design.units[0].main_osc = {9, -5.0f, 1e12f, 0.0f, 0};
    NoiseDesign back;
    bool newer = false;
    ASSERT_TRUE(ReadFromBytes(WriteToBytes(design), &back, &newer));
    EXPECT_EQ(back.sample_count, -5);
    EXPECT_EQ(back.units[0].points[1].time_ms, -20);
    EXPECT_EQ(back.units[0].points[1].volume_pct, 300);
    EXPECT_EQ(back.units[0].main_osc.type, 9);
    EXPECT_EQ(back.units[0].main_osc.frequency_hz, -5.0f);
    EXPECT_EQ(back.units[0].main_osc.volume_pct, 214748364.7f); // saturated tenths
}

TEST(NoiseFileWrite, AllDisabledWritesCountZeroAndLoadsAsFourDisabledUnits) {
    TempDir dir;
    NoiseDesign design = EditorDefaults();
    design.units[0].enabled = 0;
    const std::string path = dir.File("empty.qvnoise");
    ASSERT_TRUE(NoiseFile_Save(path.c_str(), &design));
    const std::vector<uint8_t> bytes = testfiles::ReadFile(path);
    EXPECT_EQ(ToHex(bytes), "51 56 4E 4F 49 53 45 2D 54 F4 31 01 C4 D8 02 00");
    NoiseDesign back;
    bool newer = false;
    ASSERT_TRUE(ReadFromBytes(bytes, &back, &newer));
    EXPECT_EQ(back.unit_count, 0);
    EXPECT_TRUE(back.units.empty());

    NoiseDesign editor = EditorDefaults();
    ASSERT_TRUE(NoiseFile_Load(path.c_str(), &editor, &newer));
    EXPECT_EQ(editor.sample_count, 44100);
    ASSERT_EQ(editor.unit_count, 4);
    for (const NoiseUnit& unit : editor.units) {
        EXPECT_EQ(unit.enabled, 0);
        EXPECT_EQ(unit.main_osc.type, NOISE_WAVE_NONE);
        EXPECT_EQ(unit.point_count, 3);
    }
}

TEST(NoiseFileWrite, FailingWritesAndTooManyUnits) {
    NoiseDesign design = EditorDefaults();
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full != nullptr) {
        std::setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_FALSE(NoiseFile_Write(full, &design));
        std::fclose(full);
    }
    NoiseDesign five;
    ASSERT_TRUE(NoiseDesign_Allocate(&five, 5, 3));
    for (NoiseUnit& unit : five.units)
        unit.enabled = 1;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(NoiseFile_Write(file, &five));
    std::fclose(file);
}

TEST(NoiseFileRead, Refusals) {
    const std::string head = "51 56 4E 4F 49 53 45 2D ";
    const std::string version = "54 F4 31 01 ";
    const std::string unit = "04 00 "; // enabled, no points, nothing else
    struct Case {
        const char* name;
        std::string hex;
        bool ok;
        bool newer;
    };
    const Case cases[] = {
        {.name = "valid, one empty unit",
         .hex = head + version + "05 01 " + unit,
         .ok = true,
         .newer = false},
        {.name = "bad magic",
         .hex = "51 56 4E 4F 49 53 45 5F " + version + "05 01 " + unit,
         .ok = false,
         .newer = false},
        {.name = "version 20051029",
         .hex = head + "55 F4 31 01 05 01 " + unit,
         .ok = false,
         .newer = true},
        {.name = "version 0xFFFFFFFF",
         .hex = head + "FF FF FF FF 05 01 " + unit,
         .ok = false,
         .newer = true},
        {.name = "version 20051027",
         .hex = head + "53 F4 31 01 05 01 " + unit,
         .ok = true,
         .newer = false},
        {.name = "flag 0x01", .hex = head + version + "05 01 05 00", .ok = false, .newer = true},
        {.name = "flag 0x02", .hex = head + version + "05 01 06 00", .ok = false, .newer = true},
        {.name = "flag 0x80 (as 80 01)",
         .hex = head + version + "05 01 84 01 00",
         .ok = false,
         .newer = true},
        {.name = "count 5", .hex = head + version + "05 05 " + unit, .ok = false, .newer = true},
        {.name = "count 0xFF",
         .hex = head + version + "05 FF " + unit,
         .ok = false,
         .newer = false},
        {.name = "count 0x80",
         .hex = head + version + "05 80 " + unit,
         .ok = false,
         .newer = false},
        {.name = "point count 4",
         .hex = head + version + "05 01 04 04 00 00 00 00 00 00 00 00",
         .ok = false,
         .newer = true},
        {.name = "point count -1",
         .hex = head + version + "05 01 04 FF FF FF FF 0F",
         .ok = false,
         .newer = false},
        {.name = "point count 3 of 2 points",
         .hex = head + version + "05 01 04 03 00 00 00 00",
         .ok = false,
         .newer = false},
        {.name = "trailing bytes are ignored",
         .hex = head + version + "05 01 " + unit + "AA",
         .ok = true,
         .newer = false},
        {.name = "no envelope", .hex = head + version + "05 01 00", .ok = true, .newer = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseDesign design;
        bool newer = false;
        EXPECT_EQ(ReadFromBytes(FromHex(c.hex), &design, &newer), c.ok);
        EXPECT_EQ(newer, c.newer);
        if (!c.ok) {
            EXPECT_EQ(design.unit_count, 0);
            EXPECT_TRUE(design.units.empty());
            EXPECT_EQ(design.sample_count, 0);
        }
    }
}

TEST(NoiseFileRead, TruncationAtEveryByteIsAPlainFailure) {
    const std::vector<uint8_t> bytes = WriteToBytes(RichDesign());
    for (size_t length = 1; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        NoiseDesign design;
        bool newer = false;
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        EXPECT_FALSE(ReadFromBytes(cut, &design, &newer));
        EXPECT_FALSE(newer);
        EXPECT_TRUE(design.units.empty());
    }
    // The same through a file descriptor.
    TempDir dir;
    const std::string path = dir.File("cut.qvnoise");
    ASSERT_TRUE(testfiles::WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)));
    DataDescriptor d;
    ASSERT_TRUE(DataDescriptor_OpenFile(&d, path.c_str()));
    NoiseDesign design;
    bool newer = false;
    EXPECT_FALSE(NoiseFile_Read(&d, &design, &newer));
    DataDescriptor_Close(&d);
}

TEST(NoiseFileLoad, PlacesUnitsIntoTheEditorDesign) {
    NoiseDesign saved;
    ASSERT_TRUE(NoiseDesign_Allocate(&saved, 2, 3));
    saved.sample_count = 22050;
    saved.units[0].enabled = 1;
    saved.units[0].points = {{1, 100}, {2, 50}, {3, 0}};
    saved.units[0].main_osc = {NOISE_WAVE_RECT, 220.0f, 75.0f, 0.0f, 0};
    saved.units[1].enabled = 1;
    saved.units[1].point_count = 2;
    saved.units[1].points = {{7, 70}, {8, 80}, {0, 0}};
    saved.units[1].pan = 50;
    saved.units[1].volume_osc = {NOISE_WAVE_SAW, 5.0f, 100.0f, 0.0f, 1};
    TempDir dir;
    const std::string path = dir.File("two.qvnoise");
    ASSERT_TRUE(NoiseFile_Save(path.c_str(), &saved));

    NoiseDesign editor = EditorDefaults();
    editor.units[1].points[2] = {999, 99}; // a stale third row
    bool newer = false;
    ASSERT_TRUE(NoiseFile_Load(path.c_str(), &editor, &newer));
    EXPECT_FALSE(newer);
    EXPECT_EQ(editor.sample_count, 22050);
    ASSERT_EQ(editor.unit_count, 4);
    ExpectUnitsEqual(editor.units[0], saved.units[0]);
    ExpectUnitsEqual(editor.units[1], saved.units[1]);
    for (const NoiseUnit& unit : editor.units)
        EXPECT_EQ(unit.points.size(), 3u);
    // The editor's design was made afresh: the unused third row is 0 ms at 0 %.
    EXPECT_EQ(editor.units[1].points[2].time_ms, 0);
    EXPECT_EQ(editor.units[1].points[2].volume_pct, 0);
    for (int i = 2; i < 4; ++i) {
        SCOPED_TRACE(i);
        const NoiseUnit& u = editor.units[i];
        EXPECT_EQ(u.enabled, 0);
        EXPECT_EQ(u.point_count, 3);
        EXPECT_EQ(u.pan, 0);
        ExpectOscillator(u.main_osc, 0, 0.0f, 0.0f, 0.0f, 0);
        ExpectOscillator(u.freq_osc, 0, 0.0f, 0.0f, 0.0f, 0);
        ExpectOscillator(u.volume_osc, 0, 0.0f, 0.0f, 0.0f, 0);
    }
}

TEST(NoiseFileLoad, FailedLoadLeavesTheEditorDesignAlone) {
    TempDir dir;
    const std::string newer_path = dir.File("newer.qvnoise");
    ASSERT_TRUE(
        testfiles::WriteFile(newer_path, FromHex("51 56 4E 4F 49 53 45 2D 55 F4 31 01 05 00")));
    const std::string bad_path = dir.File("bad.qvnoise");
    ASSERT_TRUE(testfiles::WriteFile(bad_path, FromHex("51 56 4E 4F 49 53 45")));
    struct Case {
        std::string path;
        bool newer;
    };
    const Case cases[] = {{.path = newer_path, .newer = true},
                          {.path = bad_path, .newer = false},
                          {.path = dir.File("missing.qvnoise"), .newer = false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        NoiseDesign editor = EditorDefaults();
        editor.units[2].pan = 42;
        bool newer = false;
        EXPECT_FALSE(NoiseFile_Load(c.path.c_str(), &editor, &newer));
        EXPECT_EQ(newer, c.newer);
        EXPECT_EQ(editor.sample_count, 44100);
        EXPECT_EQ(editor.units[2].pan, 42);
        EXPECT_EQ(editor.units[0].main_osc.frequency_hz, 440.0f);
    }
}

TEST(NoiseFileSave, ClampsBeforeWriting) {
    TempDir dir;
    NoiseDesign design = EditorDefaults();
    design.sample_count = 500000;
    design.units[0].pan = -300;
    design.units[0].main_osc.type = 9;
    const std::string path = dir.File("c.qvnoise");
    ASSERT_TRUE(NoiseFile_Save(path.c_str(), &design));
    EXPECT_EQ(design.sample_count, 441000); // the caller's design is clamped too
    NoiseDesign editor = EditorDefaults();
    bool newer = false;
    ASSERT_TRUE(NoiseFile_Load(path.c_str(), &editor, &newer));
    EXPECT_EQ(editor.sample_count, 441000);
    EXPECT_EQ(editor.units[0].pan, -100);
    EXPECT_EQ(editor.units[0].main_osc.type, NOISE_WAVE_NONE);
}

// The builder's bytes for a copy of the design (the builder clamps what it is given).
std::vector<uint8_t> Built(const NoiseDesign& design) {
    NoiseDesign copy = design;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(NoiseBuilder_Build(&bytes, &copy, 2, 44100, 16, false));
    return bytes;
}

// A design held as the editor holds typed values (NoiseFile_Storable) builds the same bytes
// before Save and after the saved file is loaded again, for values that are not tenths, that
// lie between two floats' tenths, or that the clamp changes.
TEST(NoiseFileSave, BuildBeforeSaveEqualsBuildAfterReload) {
    const struct Row {
        double main_hz, main_volume, main_offset; // a saw, so that the offset is heard
        double bend_hz, bend_volume;              // a sine bending the saw's pitch
        double shape_hz, shape_volume;            // a rect shaping its volume
        int32_t pan;
    } rows[] = {
        {.main_hz = 3.3,
         .main_volume = 99.95,
         .main_offset = 0.15,
         .bend_hz = 3.3,
         .bend_volume = 0.05,
         .shape_hz = 12.34,
         .shape_volume = 50.05,
         .pan = -35},
        {.main_hz = 440.05,
         .main_volume = 150.25,
         .main_offset = 33.35,
         .bend_hz = 0.15,
         .bend_volume = 99.95,
         .shape_hz = 2.3,
         .shape_volume = 80.0,
         .pan = -100},
        {.main_hz = 1234.56,
         .main_volume = 0.05,
         .main_offset = 99.95,
         .bend_hz = 7.77,
         .bend_volume = 50.05,
         .shape_hz = 0.35,
         .shape_volume = 99.94,
         .pan = 100},
        {.main_hz = 44100.04,
         .main_volume = 200.04,
         .main_offset = 100.04,
         .bend_hz = 0.04,
         .bend_volume = 19.99,
         .shape_hz = 6.66,
         .shape_volume = 100.0,
         .pan = -1},
        {.main_hz = -3.3,
         .main_volume = 250.5,
         .main_offset = -0.05,
         .bend_hz = 1e30,
         .bend_volume = 33.33,
         .shape_hz = 0.95,
         .shape_volume = 0.05,
         .pan = 0},
    };
    TempDir dir;
    const std::string path = dir.File("round.qvnoise");
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "main " << row.main_hz << " Hz, pan " << row.pan);
        NoiseDesign design = EditorDefaults();
        design.sample_count = 26484;
        NoiseUnit& unit = design.units[0];
        unit.pan = row.pan;
        unit.main_osc = {NOISE_WAVE_SAW, NoiseFile_Storable(row.main_hz),
                         NoiseFile_Storable(row.main_volume), NoiseFile_Storable(row.main_offset),
                         0};
        unit.freq_osc = {NOISE_WAVE_SINE, NoiseFile_Storable(row.bend_hz),
                         NoiseFile_Storable(row.bend_volume), 0.0f, 0};
        unit.volume_osc = {NOISE_WAVE_RECT, NoiseFile_Storable(row.shape_hz),
                           NoiseFile_Storable(row.shape_volume), 0.0f, 1};
        // A disabled unit and a "none" oscillator are left out of the file: they do not sound.
        design.units[2].main_osc = {NOISE_WAVE_SINE, 3.3f, 50.0f, 0.0f, 0};
        design.units[1].enabled = 1;
        design.units[1].pan = -7;
        design.units[1].main_osc = {NOISE_WAVE_RANDOM, NoiseFile_Storable(row.main_hz / 3.0),
                                    NoiseFile_Storable(row.main_volume / 7.0), 0.0f, 0};

        const std::vector<uint8_t> before = Built(design);
        ASSERT_TRUE(NoiseFile_Save(path.c_str(), &design));
        NoiseDesign reloaded = EditorDefaults();
        bool newer = false;
        ASSERT_TRUE(NoiseFile_Load(path.c_str(), &reloaded, &newer));
        EXPECT_EQ(reloaded.units[0].main_osc.frequency_hz, design.units[0].main_osc.frequency_hz);
        const std::vector<uint8_t> after = Built(reloaded);
        ASSERT_EQ(before.size(), after.size());
        EXPECT_TRUE(before == after) << "the reloaded design builds another sound";
    }
}

TEST(NoiseFileSave, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("keep.qvnoise");
    NoiseDesign old_design = EditorDefaults();
    ASSERT_TRUE(NoiseFile_Save(path.c_str(), &old_design));
    const std::vector<uint8_t> old_bytes = testfiles::ReadFile(path);

    // The write hits a 16-byte file-size limit in a child process: the save fails and the
    // previous file stays as it was.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        NoiseDesign rich = RichDesign();
        _exit(NoiseFile_Save(path.c_str(), &rich) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testfiles::ReadFile(path), old_bytes);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.qvnoise"});

    NoiseDesign design = RichDesign();
    EXPECT_FALSE(NoiseFile_Save(dir.File("missing/x.qvnoise").c_str(), &design));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.qvnoise"});
}

} // namespace
