// Voice model and the .qvvoice reader: the reference 45-byte file, each refusal with its
// newer-format flag, truncation, forged counts, and the unit initialisers and release.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/sources/data_descriptor.h"
#include "engine/sources/voice.h"
#include "tests/support/test_files.h"

// Largest single allocation since the last reset, so a test can show that a forged count
// was refused before anything of its size was requested.
static std::atomic<size_t> g_largest_allocation{0};

// Kept out of line: GCC otherwise pairs the inlined malloc and free with new and delete at
// each call site and warns about a mismatch that is not there.
__attribute__((noinline)) void* operator new(size_t size) {
    // Records the largest request with a compare-exchange loop. On failure compare_exchange_weak
    // reloads `seen`, and the loop ends once the stored value is at least `size`, so concurrent
    // allocations never lower it. A zero-size request still asks malloc for one byte, and a null
    // result throws std::bad_alloc.
    size_t seen = g_largest_allocation.load();
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
// Blocks come from std::malloc in the replaced operator new, so they are released with std::free.
__attribute__((noinline)) void operator delete(void* block) noexcept {
    std::free(block);
}
// The sized form ignores the size and frees the same way.
__attribute__((noinline)) void operator delete(void* block, size_t) noexcept {
    std::free(block);
}

namespace {

using testfiles::FromHex;

// One coordinate unit, points (0,0) (64,127) (192,-128), resolution 256, key 0x4500.
const char* const kExampleHex = "51 56 56 4F 49 43 45 2D CF 17 32 01 1D 00 00 00"
                                "80 8A 01 00 00 01"
                                "80 8A 01 80 01 40 80 80 80 FC 03 02 01"
                                "00 03 80 02 00 00 40 7F C0 80";

// Offsets of single-byte fields in the example.
constexpr size_t kReserved1Offset = 19;
constexpr size_t kReserved2Offset = 20;
constexpr size_t kVoiceFlagsOffset = 33;
constexpr size_t kDataFlagsOffset = 34;
constexpr size_t kKindOffset = 35;
// Byte 43 is the x of the last coordinate point and byte 44 its y; the coordinate test sets both
// to 0xFF.
constexpr size_t kLastPointOffset = 43;

// Writes `value` seven bits at a time, lowest group first, and sets the high bit on every byte but
// the last. So 300 becomes 0xAC 0x02, 0 becomes a single 0x00, and 0xFFFFFFFF takes five bytes
// ending in 0x0F.
void PutVarInt(std::vector<uint8_t>* bytes, uint32_t value) {
    do {
        uint8_t group = value & 0x7F;
        value >>= 7;
        bytes->push_back(value != 0 ? (group | 0x80) : group);
    } while (value != 0);
}

// Builds a file head the reader accepts: the magic, version 20060111 as a little-endian u32, a
// zero body size, key 0x4500, two zero reserved varints, and the unit count. Header(0) alone is a
// complete empty voice; any other count needs units appended.
std::vector<uint8_t> Header(uint32_t unit_count) {
    std::vector<uint8_t> bytes;
    testfiles::PutText(&bytes, "QVVOICE-");
    testfiles::PutU32(&bytes, 20060111);
    testfiles::PutU32(&bytes, 0); // body size, never trusted
    PutVarInt(&bytes, 0x4500);
    PutVarInt(&bytes, 0);
    PutVarInt(&bytes, 0);
    PutVarInt(&bytes, unit_count);
    return bytes;
}

// Unit head: key, volume, pan, tuning 1.0, voice flags 0, the given data flags.
void PutUnitHead(std::vector<uint8_t>* bytes, uint32_t data_flags) {
    // 0x3F800000 is the IEEE-754 bit pattern of 1.0f. It is written as a varint because the reader
    // takes tuning as raw float bits.
    PutVarInt(bytes, 0x4500);
    PutVarInt(bytes, 128);
    PutVarInt(bytes, 64);
    PutVarInt(bytes, 0x3F800000);
    PutVarInt(bytes, 0);
    PutVarInt(bytes, data_flags);
}

// One unit with only an envelope: rate 100, the given counts, points (10,128) (0,0) (20,0)
// for as many points as the counts ask (at most three are written).
std::vector<uint8_t> EnvelopeVoice(uint32_t head, uint32_t body, uint32_t tail) {
    // Only min(head+body+tail, 3) points are written, so counts that sum past 3, such as 2,0,2,
    // leave the file a point short.
    std::vector<uint8_t> bytes = Header(1);
    PutUnitHead(&bytes, kDataFlagEnvelope);
    PutVarInt(&bytes, 100);
    PutVarInt(&bytes, head);
    PutVarInt(&bytes, body);
    PutVarInt(&bytes, tail);
    const uint32_t points[3][2] = {{10, 128}, {0, 0}, {20, 0}};
    for (uint32_t i = 0; i < head + body + tail && i < 3; ++i) {
        PutVarInt(&bytes, points[i][0]);
        PutVarInt(&bytes, points[i][1]);
    }
    return bytes;
}

// Both flags start false, so a block that cannot be opened reports a plain failure.
struct ReadResult {
    bool ok = false;
    bool newer_format = false;
};

// Opens a descriptor over the vector's bytes, reads one voice, and closes the descriptor whatever
// the result; `voice` may still hold units from an earlier read.
ReadResult ReadBytes(const std::vector<uint8_t>& bytes, Voice* voice) {
    DataDescriptor descriptor;
    ReadResult result;
    if (!DataDescriptor_OpenBlock(&descriptor, bytes.data(), static_cast<int32_t>(bytes.size())))
        return result;
    result.ok = VoiceFile_Read(&descriptor, voice, &result.newer_format);
    DataDescriptor_Close(&descriptor);
    return result;
}

// Compares a read voice with the reference example: key 0x4500 and one unit with the smooth flag
// and only a wave block. That wave block holds three coordinate points at resolution 256, with no
// envelope and an empty tone table. A failed ASSERT returns only from this helper.
void ExpectExampleVoice(const Voice& voice) {
    EXPECT_EQ(voice.key, 0x4500);
    ASSERT_EQ(voice.unit_count, 1);
    ASSERT_EQ(voice.units.size(), 1u);
    ASSERT_EQ(voice.tones.size(), 1u);
    const VoiceUnit& unit = voice.units[0];
    EXPECT_EQ(unit.basic_key, 0x4500);
    EXPECT_EQ(unit.volume, 128);
    EXPECT_EQ(unit.pan, 64);
    EXPECT_EQ(unit.tuning, 1.0f);
    EXPECT_EQ(unit.voice_flags, kVoiceFlagSmooth);
    EXPECT_EQ(unit.data_flags, kDataFlagWave);
    EXPECT_EQ(unit.kind, VOICE_KIND_COORDINATE);
    EXPECT_EQ(unit.wave_resolution, 256);
    ASSERT_EQ(unit.wave_point_count, 3);
    ASSERT_EQ(unit.wave_points.size(), 3u);
    const int32_t expected[3][2] = {{0, 0}, {64, 127}, {192, -128}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(unit.wave_points[i].x, expected[i][0]) << "point " << i;
        EXPECT_EQ(unit.wave_points[i].y, expected[i][1]) << "point " << i;
    }
    EXPECT_EQ(unit.envelope_head_count + unit.envelope_body_count + unit.envelope_tail_count, 0);
    EXPECT_TRUE(voice.tones[0].envelope_points.empty());
}

// The hex holds the whole 45-byte example, so the block reader and the file reader are checked on
// the same bytes.
TEST(VoiceFileRead, ReferenceExampleFromBlock) {
    std::vector<uint8_t> bytes = FromHex(kExampleHex);
    ASSERT_EQ(bytes.size(), 45u);
    Voice voice;
    ReadResult result = ReadBytes(bytes, &voice);
    ASSERT_TRUE(result.ok);
    EXPECT_FALSE(result.newer_format);
    ExpectExampleVoice(voice);
}

// The fixture's bytes are first compared with the hex. A difference in the parsed voice would then
// come from the file path of DataDescriptor, not from the data.
TEST(VoiceFileRead, FixtureFileThroughFileDescriptor) {
    std::string path = std::string(MURMEL_TEST_DATA_DIR) + "/voice_coordinate.qvvoice";
    ASSERT_EQ(testfiles::ReadFile(path), FromHex(kExampleHex));
    DataDescriptor descriptor;
    ASSERT_TRUE(DataDescriptor_OpenFile(&descriptor, path.c_str()));
    Voice voice;
    bool newer_format = false;
    EXPECT_TRUE(VoiceFile_Read(&descriptor, &voice, &newer_format));
    DataDescriptor_Close(&descriptor);
    ExpectExampleVoice(voice);
}

// The first read leaves an envelope unit with a three-entry tone table. The second read must
// replace it wholly, so the envelope counts and the tone table end up empty.
TEST(VoiceFileRead, SecondReadReplacesTheUnitsOfTheFirst) {
    Voice voice;
    ASSERT_TRUE(ReadBytes(EnvelopeVoice(2, 0, 1), &voice).ok);
    ASSERT_TRUE(ReadBytes(FromHex(kExampleHex), &voice).ok);
    ExpectExampleVoice(voice);
}

struct Mutation {
    const char* name;
    size_t offset; // byte of the example to replace
    uint8_t value; // its new value
    bool ok;       // the read succeeds
    bool newer;    // newer_format after the read
};

// Nonzero reserved bytes, voice flag 8 and data flag 4 are refused with newer_format set, while
// voice flags 7 read normally. Noise and PCM kinds inside a wave block, and a wrong magic, fail
// with newer_format left false. Each case changes a fresh copy of the example.
TEST(VoiceFileRead, SingleByteChangesTable) {
    const Mutation cases[] = {
        {.name = "reserved 1 after the key",
         .offset = kReserved1Offset,
         .value = 1,
         .ok = false,
         .newer = true},
        {.name = "second reserved 1",
         .offset = kReserved2Offset,
         .value = 1,
         .ok = false,
         .newer = true},
        {.name = "voice flags 8",
         .offset = kVoiceFlagsOffset,
         .value = 8,
         .ok = false,
         .newer = true},
        {.name = "voice flags 7",
         .offset = kVoiceFlagsOffset,
         .value = 7,
         .ok = true,
         .newer = false},
        {.name = "data flags 4",
         .offset = kDataFlagsOffset,
         .value = 4,
         .ok = false,
         .newer = true},
        {.name = "wave kind noise", .offset = kKindOffset, .value = 2, .ok = false, .newer = false},
        {.name = "wave kind PCM", .offset = kKindOffset, .value = 3, .ok = false, .newer = false},
        {.name = "wrong magic", .offset = 0, .value = 'X', .ok = false, .newer = false},
    };
    for (const Mutation& c : cases) {
        std::vector<uint8_t> bytes = FromHex(kExampleHex);
        bytes[c.offset] = c.value;
        Voice voice;
        ReadResult result = ReadBytes(bytes, &voice);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.newer_format, c.newer) << c.name;
    }
}

// Bytes 8 to 11 hold the version, little-endian. Only a version above 20060111 as a signed int32
// is refused as newer; 0x80000000 is negative, so it is taken as older and read.
TEST(VoiceFileRead, VersionIsComparedAsSignedNumber) {
    const struct {
        uint32_t version;
        bool ok;
        bool newer;
    } cases[] = {
        {.version = 20060112, .ok = false, .newer = true},
        {.version = 20060111, .ok = true, .newer = false},
        {.version = 20051028, .ok = true, .newer = false},
        {.version = 0x80000000u, .ok = true, .newer = false}, // negative as int32: older
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = FromHex(kExampleHex);
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = static_cast<uint8_t>(c.version >> (8 * i));
        Voice voice;
        ReadResult result = ReadBytes(bytes, &voice);
        EXPECT_EQ(result.ok, c.ok) << c.version;
        EXPECT_EQ(result.newer_format, c.newer) << c.version;
    }
}

// With both bytes of the last point set to 0xFF, x reads as unsigned 255 and y as signed -1.
TEST(VoiceFileRead, CoordinateByteIsUnsignedXAndSignedY) {
    std::vector<uint8_t> bytes = FromHex(kExampleHex);
    bytes[kLastPointOffset] = 0xFF;
    bytes[kLastPointOffset + 1] = 0xFF;
    Voice voice;
    ASSERT_TRUE(ReadBytes(bytes, &voice).ok);
    EXPECT_EQ(voice.units[0].wave_points[2].x, 255);
    EXPECT_EQ(voice.units[0].wave_points[2].y, -1);
}

// A unit count of zero succeeds and leaves both parallel arrays empty.
TEST(VoiceFileRead, UnitCountZeroGivesEmptyVoice) {
    Voice voice;
    ReadResult result = ReadBytes(Header(0), &voice);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(voice.unit_count, 0);
    EXPECT_TRUE(voice.units.empty());
    EXPECT_TRUE(voice.tones.empty());
}

// An overtone unit has no resolution field: the kind and point count are followed directly by
// varint pairs. Harmonic 300 takes two bytes, and amplitude 0xFFFFFFFF is read as int32 -1.
TEST(VoiceFileRead, OvertonePointsAreVarIntPairs) {
    std::vector<uint8_t> bytes = Header(1);
    PutUnitHead(&bytes, kDataFlagWave);
    PutVarInt(&bytes, VOICE_KIND_OVERTONE);
    PutVarInt(&bytes, 2);
    PutVarInt(&bytes, 1);
    PutVarInt(&bytes, 128);
    PutVarInt(&bytes, 300);
    PutVarInt(&bytes, 0xFFFFFFFF);
    Voice voice;
    ASSERT_TRUE(ReadBytes(bytes, &voice).ok);
    const VoiceUnit& unit = voice.units[0];
    EXPECT_EQ(unit.kind, VOICE_KIND_OVERTONE);
    ASSERT_EQ(unit.wave_point_count, 2);
    EXPECT_EQ(unit.wave_points[0].x, 1);
    EXPECT_EQ(unit.wave_points[0].y, 128);
    EXPECT_EQ(unit.wave_points[1].x, 300);
    EXPECT_EQ(unit.wave_points[1].y, -1);
}

// A unit with only the envelope flag keeps the zeroed kind and no wave points. The reader also
// sizes tone 0's envelope table to the envelope's three points.
TEST(VoiceFileRead, EnvelopeAndItsToneTable) {
    Voice voice;
    ReadResult result = ReadBytes(EnvelopeVoice(2, 0, 1), &voice);
    ASSERT_TRUE(result.ok);
    const VoiceUnit& unit = voice.units[0];
    EXPECT_EQ(unit.kind, VOICE_KIND_COORDINATE); // no wave block: kind 0 with no points
    EXPECT_EQ(unit.wave_point_count, 0);
    EXPECT_EQ(unit.envelope_rate, 100);
    EXPECT_EQ(unit.envelope_head_count, 2);
    EXPECT_EQ(unit.envelope_body_count, 0);
    EXPECT_EQ(unit.envelope_tail_count, 1);
    ASSERT_EQ(unit.envelope_points.size(), 3u);
    EXPECT_EQ(unit.envelope_points[0].x, 10);
    EXPECT_EQ(unit.envelope_points[0].y, 128);
    EXPECT_EQ(unit.envelope_points[2].x, 20);
    EXPECT_EQ(voice.tones[0].envelope_points.size(), 3u);
}

// With head 2, the combinations body 1 with tail 1, tail 0, and tail 2 are each refused without
// newer_format. Only body 0 with tail 1 reads, as the test above shows.
TEST(VoiceFileRead, EnvelopeCountsOtherThanNoBodyAndOneTailArePlainFailures) {
    const uint32_t cases[][3] = {{2, 1, 1}, {2, 0, 0}, {2, 0, 2}};
    for (const auto& c : cases) {
        Voice voice;
        ReadResult result = ReadBytes(EnvelopeVoice(c[0], c[1], c[2]), &voice);
        EXPECT_FALSE(result.ok) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_FALSE(result.newer_format);
    }
}

// Every prefix from 1 byte up to one short of the full length must fail plainly. This covers a cut
// inside any varint, point or envelope field of both files.
TEST(VoiceFileRead, TruncationAtEveryByteIsPlainFailure) {
    const std::vector<uint8_t> files[] = {FromHex(kExampleHex), EnvelopeVoice(2, 0, 1)};
    for (const std::vector<uint8_t>& full : files) {
        for (size_t length = 1; length < full.size(); ++length) {
            std::vector<uint8_t> bytes(full.begin(), full.begin() + length);
            Voice voice;
            ReadResult result = ReadBytes(bytes, &voice);
            EXPECT_FALSE(result.ok) << "length " << length;
            EXPECT_FALSE(result.newer_format) << "length " << length;
        }
    }
}

// Forged counts: each must fail without any allocation near the size it claims.
TEST(VoiceFileRead, HugeAndNegativeCountsAreRefusedBeforeAllocation) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"unit count 2^31-1", Header(0x7FFFFFFF)});
    cases.push_back({"unit count -1", Header(0xFFFFFFFF)});
    cases.push_back({"unit count 100 in 6 bytes", Header(100)});
    // Counts 2^31-1, 2^32-1 (-1 as int32) and 2^28 are each used for coordinate points, overtone
    // points and the envelope head. Each is followed by only four bytes of data.
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x10000000u}) {
        std::vector<uint8_t> coordinate = Header(1);
        PutUnitHead(&coordinate, kDataFlagWave);
        PutVarInt(&coordinate, VOICE_KIND_COORDINATE);
        PutVarInt(&coordinate, count);
        PutVarInt(&coordinate, 256);
        coordinate.insert(coordinate.end(), {0, 0, 64, 127});
        cases.push_back({"coordinate points", coordinate});

        std::vector<uint8_t> overtone = Header(1);
        PutUnitHead(&overtone, kDataFlagWave);
        PutVarInt(&overtone, VOICE_KIND_OVERTONE);
        PutVarInt(&overtone, count);
        overtone.insert(overtone.end(), {1, 1, 2, 2});
        cases.push_back({"overtone points", overtone});

        std::vector<uint8_t> envelope = Header(1);
        PutUnitHead(&envelope, kDataFlagEnvelope);
        PutVarInt(&envelope, 100);
        PutVarInt(&envelope, count);
        PutVarInt(&envelope, 0);
        PutVarInt(&envelope, 1);
        envelope.insert(envelope.end(), {1, 1, 2, 2});
        cases.push_back({"envelope head", envelope});
    }
    for (const Case& c : cases) {
        Voice voice;
        // The counter is reset just before the read and sampled right after, so only the reader's
        // own allocations count. A largest block under 4096 bytes shows that nothing was sized
        // from a forged count.
        g_largest_allocation = 0;
        ReadResult result = ReadBytes(c.bytes, &voice);
        size_t largest = g_largest_allocation;
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.newer_format) << c.name;
        EXPECT_LT(largest, 4096u) << c.name;
    }
}

// A null descriptor or a null voice each make VoiceFile_Read return false.
TEST(VoiceFileRead, NullArgumentsFail) {
    std::vector<uint8_t> bytes = FromHex(kExampleHex);
    DataDescriptor descriptor;
    ASSERT_TRUE(DataDescriptor_OpenBlock(&descriptor, bytes.data(), 45));
    Voice voice;
    bool newer_format = false;
    EXPECT_FALSE(VoiceFile_Read(nullptr, &voice, &newer_format));
    EXPECT_FALSE(VoiceFile_Read(&descriptor, nullptr, &newer_format));
    DataDescriptor_Close(&descriptor);
}

// Both initialisers reset the unit to the defaults checked here and clear the envelope fields and
// noise design. They differ only in kind, and they leave wave_point_count as it was.
TEST(VoiceModel, InitializersSetTheToolsUnit) {
    const struct {
        void (*initialize)(VoiceUnit*);
        int32_t kind;
    } cases[] = {{.initialize = VoiceUnit_InitializePcm, .kind = VOICE_KIND_PCM},
                 {.initialize = VoiceUnit_InitializeNoise, .kind = VOICE_KIND_NOISE}};
    for (const auto& c : cases) {
        VoiceUnit unit;
        unit.envelope_rate = 5;
        unit.envelope_head_count = 2;
        unit.envelope_tail_count = 1;
        unit.envelope_points.resize(3);
        ASSERT_TRUE(NoiseDesign_Allocate(&unit.noise_design, 4, 3));
        unit.wave_point_count = 7; // wave fields are not touched
        c.initialize(&unit);
        EXPECT_EQ(unit.kind, c.kind);
        EXPECT_EQ(unit.basic_key, 0x4500);
        EXPECT_EQ(unit.volume, 128);
        EXPECT_EQ(unit.pan, 64);
        EXPECT_EQ(unit.tuning, 1.0f);
        EXPECT_EQ(unit.voice_flags, kVoiceFlagSmooth);
        EXPECT_EQ(unit.data_flags, kDataFlagWave);
        EXPECT_EQ(unit.envelope_rate, 0);
        EXPECT_EQ(unit.envelope_head_count, 0);
        EXPECT_EQ(unit.envelope_tail_count, 0);
        EXPECT_TRUE(unit.envelope_points.empty());
        EXPECT_EQ(unit.noise_design.unit_count, 0);
        EXPECT_TRUE(unit.noise_design.units.empty());
        EXPECT_EQ(unit.wave_point_count, 7);
    }
}

// Units and tones are sized together and zeroed, so kind, tuning and frame counts are 0 until set.
// A count of -1 fails and also empties the three units the voice already had.
TEST(VoiceModel, AllocateUnitsGivesZeroedParallelArrays) {
    Voice voice;
    ASSERT_TRUE(Voice_AllocateUnits(&voice, 3));
    EXPECT_EQ(voice.unit_count, 3);
    ASSERT_EQ(voice.units.size(), 3u);
    ASSERT_EQ(voice.tones.size(), 3u);
    EXPECT_EQ(voice.units[2].kind, 0);
    EXPECT_EQ(voice.units[2].tuning, 0.0f);
    EXPECT_EQ(voice.tones[2].body_frames, 0);

    EXPECT_FALSE(Voice_AllocateUnits(&voice, -1));
    EXPECT_EQ(voice.unit_count, 0);
    EXPECT_TRUE(voice.units.empty());
    EXPECT_TRUE(voice.tones.empty());
}

// Voice_ReleaseUnits frees each unit's envelope points, PCM data and wave points, and zeroes their
// counts and the wave resolution. Volume, envelope_rate and the voice's unit_count keep their
// values.
TEST(VoiceModel, ReleaseUnitsFreesContentsAndKeepsSettings) {
    Voice voice;
    ASSERT_TRUE(ReadBytes(EnvelopeVoice(2, 0, 1), &voice).ok);
    VoiceUnit& unit = voice.units[0];
    unit.pcm.body_count = 10;
    unit.pcm.data.resize(20);
    unit.wave_points.resize(2);
    unit.wave_point_count = 2;
    unit.wave_resolution = 256;
    Voice_ReleaseUnits(voice.units.data(), voice.unit_count);
    EXPECT_TRUE(unit.envelope_points.empty());
    EXPECT_EQ(unit.envelope_head_count, 0);
    EXPECT_EQ(unit.envelope_tail_count, 0);
    EXPECT_TRUE(unit.pcm.data.empty());
    EXPECT_EQ(unit.pcm.body_count, 0);
    EXPECT_TRUE(unit.wave_points.empty());
    EXPECT_EQ(unit.wave_point_count, 0);
    EXPECT_EQ(unit.wave_resolution, 0);
    EXPECT_EQ(unit.volume, 128); // other fields keep their values
    EXPECT_EQ(unit.envelope_rate, 100);
    EXPECT_EQ(voice.unit_count, 1);
}

} // namespace
