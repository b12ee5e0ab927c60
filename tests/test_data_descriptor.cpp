// Data descriptor (file and block mode) and the 7-bit var-int.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "engine/sources/data_descriptor.h"
#include "tests/support/test_files.h"

using testfiles::FromHex;
using testfiles::ToHex;

namespace {

// Pairs a value with its encoding, written as space-separated hex bytes.
struct VarIntCase {
    uint32_t value;
    const char* hex;
};

// Each byte carries 7 bits, lowest group first, with the high bit set on every byte but the last.
// For 300, the low bits 0x2C with 0x80 give AC, and 300>>7 gives 02. The rows sit on each side of
// 2^7, 2^14, 2^21 and 2^28, where the length grows by one byte.
const VarIntCase kVarIntCases[] = {
    {.value = 0, .hex = "00"},
    {.value = 127, .hex = "7F"},
    {.value = 128, .hex = "80 01"},
    {.value = 300, .hex = "AC 02"},
    {.value = 16383, .hex = "FF 7F"},
    {.value = 16384, .hex = "80 80 01"},
    {.value = 0x4500, .hex = "80 8A 01"},
    {.value = 44100, .hex = "C4 D8 02"},
    {.value = 0x1FFFFF, .hex = "FF FF 7F"},
    {.value = 0x200000, .hex = "80 80 80 01"},
    {.value = 0xFFFFFFF, .hex = "FF FF FF 7F"},
    {.value = 0x10000000, .hex = "80 80 80 80 01"},
    {.value = 0x3F800000, .hex = "80 80 80 FC 03"},
    {.value = 0xFFFFFFFF, .hex = "FF FF FF FF 0F"},
};

// Uses the current position as the written size, so it must be called while the stream is still at
// the end of what was written. The result is then cut to the count fread returned.
std::vector<uint8_t> WrittenBytes(std::FILE* file) {
    std::fflush(file);
    long size = std::ftell(file);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::rewind(file);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    bytes.resize(got);
    return bytes;
}

// The counter starts at 10 to show that Write adds the byte count rather than setting it.
// VarInt_Length must give the same count without writing.
TEST(VarInt, WritesEachExampleAndCountsItsBytes) {
    for (const VarIntCase& c : kVarIntCases) {
        SCOPED_TRACE(c.hex);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        int32_t counter = 10;
        ASSERT_TRUE(VarInt_Write(c.value, file, &counter));
        std::vector<uint8_t> expected = FromHex(c.hex);
        EXPECT_EQ(ToHex(WrittenBytes(file)), ToHex(expected));
        EXPECT_EQ(counter, 10 + static_cast<int32_t>(expected.size()));
        EXPECT_EQ(VarInt_Length(c.value), static_cast<int32_t>(expected.size()));
        std::fclose(file);
    }
}

// A null counter is accepted, and the bytes are unchanged.
TEST(VarInt, WriteWithoutCounter) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(VarInt_Write(300, file, nullptr));
    EXPECT_EQ(ToHex(WrittenBytes(file)), "AC 02");
    std::fclose(file);
}

// Every write to /dev/full fails, so the counter must stay at 7. The test skips where that device
// does not exist.
TEST(VarInt, FailedWriteLeavesCounterUnchanged) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "/dev/full not available";
    std::setvbuf(full, nullptr, _IONBF, 0); // so the write itself reports the failure
    int32_t counter = 7;
    EXPECT_FALSE(VarInt_Write(44100, full, &counter));
    EXPECT_EQ(counter, 7);
    std::fclose(full);
}

// The value starts at 1234, so a read that never stores would still show a wrong value.
TEST(VarInt, ReadsEachExampleConsumingExactlyItsBytes) {
    for (const VarIntCase& c : kVarIntCases) {
        SCOPED_TRACE(c.hex);
        std::vector<uint8_t> bytes = FromHex(c.hex);
        bytes.push_back(0x55); // a following byte must stay unread
        DataDescriptor d;
        ASSERT_TRUE(DataDescriptor_OpenBlock(&d, bytes.data(), static_cast<int32_t>(bytes.size())));
        uint32_t value = 1234;
        ASSERT_TRUE(VarInt_Read(&d, &value));
        EXPECT_EQ(value, c.value);
        // The position must stop on the trailing 0x55, one before the end.
        EXPECT_EQ(d.position, static_cast<int32_t>(bytes.size()) - 1);
        DataDescriptor_Close(&d);
    }
}

// -1 cast to uint32_t is 0xFFFFFFFF, which needs all five bytes. Cast back, it gives -1 again.
TEST(VarInt, MinusOneRoundTripsThroughASignedField) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int32_t counter = 0;
    int32_t minus_one = -1;
    ASSERT_TRUE(VarInt_Write(static_cast<uint32_t>(minus_one), file, &counter));
    EXPECT_EQ(counter, 5);
    std::vector<uint8_t> bytes = WrittenBytes(file);
    EXPECT_EQ(ToHex(bytes), "FF FF FF FF 0F");
    DataDescriptor d;
    ASSERT_TRUE(DataDescriptor_OpenBlock(&d, bytes.data(), 5));
    uint32_t value = 0;
    ASSERT_TRUE(VarInt_Read(&d, &value));
    EXPECT_EQ(static_cast<int32_t>(value), -1);
    std::fclose(file);
}

TEST(VarInt, ReadEdgeForms) {
    struct Case {
        const char* hex;
        bool ok;
        uint32_t value;
        int32_t consumed;
    };
    // Longer-than-needed forms are accepted. The fifth byte adds only its low 4 bits, shifted by
    // 28, so 7F there gives 0xF0000000. A fifth byte with its high bit set fails after 5 bytes,
    // and input that ends mid-value fails with all its bytes consumed.
    const Case cases[] = {
        {.hex = "80 00", .ok = true, .value = 0, .consumed = 2}, // not the shortest form
        {.hex = "80 80 80 80 00",
         .ok = true,
         .value = 0,
         .consumed = 5}, // not the shortest form, five bytes
        {.hex = "FF FF FF FF 1F",
         .ok = true,
         .value = 0xFFFFFFFF,
         .consumed = 5}, // bit 4 of the fifth byte dropped
        {.hex = "80 80 80 80 7F",
         .ok = true,
         .value = 0xF0000000,
         .consumed = 5}, // only 4 bits of the fifth group
        {.hex = "80 80 80 80 80 00",
         .ok = false,
         .value = 0,
         .consumed = 5}, // five continuation bytes
        {.hex = "FF FF FF FF FF FF FF", .ok = false, .value = 0, .consumed = 5},
        {.hex = "80", .ok = false, .value = 0, .consumed = 1}, // ends inside the var-int
        {.hex = "FF FF FF", .ok = false, .value = 0, .consumed = 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        std::vector<uint8_t> bytes = FromHex(c.hex);
        DataDescriptor d;
        ASSERT_TRUE(DataDescriptor_OpenBlock(&d, bytes.data(), static_cast<int32_t>(bytes.size())));
        uint32_t value = 0;
        EXPECT_EQ(VarInt_Read(&d, &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
        // The position is checked on failure too, so a failed read must not rewind.
        EXPECT_EQ(d.position, c.consumed);
    }
}

TEST(VarInt, FileEndingInsideAVarIntFailsInFileMode) {
    testfiles::TempDir dir;
    // Both bytes have the high bit set, so the file ends before the value does.
    ASSERT_TRUE(testfiles::WriteFile(dir.File("v.bin"), FromHex("C4 D8")));
    DataDescriptor d;
    ASSERT_TRUE(DataDescriptor_OpenFile(&d, dir.File("v.bin").c_str()));
    uint32_t value = 0;
    EXPECT_FALSE(VarInt_Read(&d, &value));
    DataDescriptor_Close(&d);
}

TEST(DataDescriptorBlock, ReadBoundaries) {
    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    DataDescriptor d;
    // The arguments read as destination, item size, item count and descriptor.
    ASSERT_TRUE(DataDescriptor_OpenBlock(&d, block, 6));
    EXPECT_EQ(d.is_file, 0);
    EXPECT_EQ(DataDescriptor_Remaining(&d), 6);

    uint8_t out[6] = {};
    EXPECT_TRUE(DataDescriptor_Read(out, 1, 0, &d)); // nothing asked, nothing read
    EXPECT_EQ(d.position, 0);
    // Two items of 2 bytes take 1, 2, 3 and 4, leaving 2.
    ASSERT_TRUE(DataDescriptor_Read(out, 2, 2, &d));
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(DataDescriptor_Remaining(&d), 2);
    // Exactly up to the end succeeds; one byte more fails.
    ASSERT_TRUE(DataDescriptor_Read(out, 2, 1, &d));
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(DataDescriptor_Remaining(&d), 0);
    EXPECT_FALSE(DataDescriptor_Read(out, 1, 1, &d));
    // The failed read leaves the position at the end.
    EXPECT_EQ(d.position, 6);
}

TEST(DataDescriptorBlock, FailingMultiItemReadKeepsWholeItems) {
    const uint8_t block[5] = {10, 11, 12, 13, 14};
    DataDescriptor d;
    ASSERT_TRUE(DataDescriptor_OpenBlock(&d, block, 5));
    uint8_t out[6] = {0, 0, 0, 0, 0, 0};
    // Three 2-byte items need 6 bytes but only 5 exist. The first two items are copied whole, and
    // the position stops after them at 4.
    EXPECT_FALSE(DataDescriptor_Read(out, 2, 3, &d));
    EXPECT_EQ(d.position, 4); // after the last whole item
    EXPECT_EQ(out[3], 13);
    EXPECT_EQ(out[4], 0); // the partial third item was not copied
}

TEST(DataDescriptorBlock, SkipBoundaries) {
    const uint8_t block[4] = {1, 2, 3, 4};
    DataDescriptor d;
    ASSERT_TRUE(DataDescriptor_OpenBlock(&d, block, 4));
    // A skip target must lie from 0 to size minus 1, so the end itself is refused, and a refused
    // skip leaves the position unchanged.
    EXPECT_FALSE(DataDescriptor_Skip(&d, 4, 0)); // lands exactly on the end
    EXPECT_EQ(d.position, 0);
    EXPECT_FALSE(DataDescriptor_Skip(&d, -1, 1)); // before the start
    EXPECT_TRUE(DataDescriptor_Skip(&d, 3, 0));   // the last byte
    EXPECT_EQ(d.position, 3);
    EXPECT_TRUE(DataDescriptor_Skip(&d, -2, 0)); // origin is ignored: relative to position
    EXPECT_EQ(d.position, 1);
    EXPECT_TRUE(DataDescriptor_Skip(&d, 1, 2));
    EXPECT_EQ(d.position, 2);
}

// A null pointer, a zero size and a negative size are all refused. The block stays null, so a
// later read fails.
TEST(DataDescriptorBlock, RefusesEmptyBlocks) {
    const uint8_t byte = 0;
    DataDescriptor d;
    EXPECT_FALSE(DataDescriptor_OpenBlock(&d, nullptr, 4));
    EXPECT_FALSE(DataDescriptor_OpenBlock(&d, &byte, 0));
    EXPECT_FALSE(DataDescriptor_OpenBlock(&d, &byte, -1));
    EXPECT_EQ(d.block, nullptr);
    uint8_t out = 0;
    EXPECT_FALSE(DataDescriptor_Read(&out, 1, 1, &d));
    // Close is accepted on a descriptor that never opened.
    DataDescriptor_Close(&d);
}

TEST(DataDescriptorFile, ReadSkipAndRemaining) {
    testfiles::TempDir dir;
    ASSERT_TRUE(testfiles::WriteFile(dir.File("f.bin"), FromHex("00 01 02 03 04 05 06 07")));
    DataDescriptor d;
    ASSERT_TRUE(DataDescriptor_OpenFile(&d, dir.File("f.bin").c_str()));
    EXPECT_EQ(d.is_file, 1);
    EXPECT_EQ(DataDescriptor_Remaining(&d), 8);
    uint8_t out[8] = {};
    ASSERT_TRUE(DataDescriptor_Read(out, 1, 3, &d));
    EXPECT_EQ(out[2], 2);
    EXPECT_EQ(DataDescriptor_Remaining(&d), 5);
    // In file mode the origin behaves like fseek's. From position 3, origin 1 moves 2 ahead to
    // byte 5.
    ASSERT_TRUE(DataDescriptor_Skip(&d, 2, 1));
    ASSERT_TRUE(DataDescriptor_Read(out, 1, 1, &d));
    EXPECT_EQ(out[0], 5);
    // Origin 2 counts from the end, so -1 lands on the last byte, 7.
    ASSERT_TRUE(DataDescriptor_Skip(&d, -1, 2));
    ASSERT_TRUE(DataDescriptor_Read(out, 1, 1, &d));
    EXPECT_EQ(out[0], 7);
    // Origin 0 counts from the start, so the position becomes 1 and 7 bytes remain.
    ASSERT_TRUE(DataDescriptor_Skip(&d, 1, 0));
    EXPECT_EQ(DataDescriptor_Remaining(&d), 7);
    // Asking for more items than are left fails (only 7 bytes remain).
    EXPECT_FALSE(DataDescriptor_Read(out, 2, 4, &d));
    DataDescriptor_Close(&d);
    EXPECT_EQ(d.file, nullptr);
}

TEST(DataDescriptorFile, CloseAfterFailedOpenAndTwice) {
    testfiles::TempDir dir;
    DataDescriptor d;
    EXPECT_FALSE(DataDescriptor_OpenFile(&d, dir.File("missing.bin").c_str()));
    EXPECT_EQ(d.file, nullptr);
    // A descriptor whose file did not open reports -1 remaining rather than 0.
    EXPECT_EQ(DataDescriptor_Remaining(&d), -1);
    DataDescriptor_Close(&d);
    // Close may be repeated after a failed open and after a good one. It leaves no file and clears
    // is_file.
    DataDescriptor_Close(&d);

    ASSERT_TRUE(testfiles::WriteFile(dir.File("a.bin"), FromHex("01")));
    ASSERT_TRUE(DataDescriptor_OpenFile(&d, dir.File("a.bin").c_str()));
    DataDescriptor_Close(&d);
    DataDescriptor_Close(&d);
    EXPECT_EQ(d.file, nullptr);
    EXPECT_EQ(d.is_file, 0);
}

} // namespace
