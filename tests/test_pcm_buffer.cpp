// PCM buffer: WAV layout, WAV reading (chunk walk, refusals), conversions, copy, silence and
// safe replacement of the written file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/sources/pcm_buffer.h"
#include "engine/sources/safe_file.h"
#include "tests/support/test_files.h"

#if defined(__GNUC__) && !defined(__clang__)
// The replaced operator new below is malloc-based, so free() is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The largest single allocation since the last reset: shows that a reader refuses a huge
// size field before it allocates.
static std::atomic<size_t> g_largest_allocation{0};

// Records the largest request before allocating. On failure compare_exchange_weak reloads seen, so
// the loop retries until the stored value is at least size. A request of 0 asks malloc for 1 byte
// so a non-null pointer comes back. An exhausted malloc throws bad_alloc as operator new must.
void* operator new(size_t size) {
    size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Releases with free because every allocation above came from malloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form is replaced too, so sized deletes also reach free instead of the library's own
// release.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using testfiles::GetU16;
using testfiles::GetU32;
using testfiles::PutText;
using testfiles::PutU16;
using testfiles::PutU32;
using testfiles::TempDir;

// Fourteen bytes, an even length, so the ISFT text needs no pad byte; the layout test finds it at
// offset 58.
const char kTag[] = "qvNoise v0712 ";

// The size field holds the unpadded body length, while an odd body gets one zero pad byte after
// it. A 3-byte body gives 4 + 4 + 3 + 1 = 12 bytes.
std::vector<uint8_t> Chunk(const std::string& id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> bytes;
    PutText(&bytes, id);
    PutU32(&bytes, static_cast<uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() & 1) bytes.push_back(0);
    return bytes;
}

// Builds a 16-byte format body plus extra zero bytes; extra 2 gives the 18-byte form and 24 the
// 40-byte form. For rate 22050, 1 channel and 16 bits, byte rate is 22050 * 1 * 16 / 8 = 44100 and
// block align is 2.
std::vector<uint8_t> Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                            size_t extra = 0) {
    std::vector<uint8_t> body;
    PutU16(&body, tag);
    PutU16(&body, channels);
    PutU32(&body, rate);
    PutU32(&body, rate * channels * bits / 8);
    PutU16(&body, static_cast<uint16_t>(channels * bits / 8));
    PutU16(&body, bits);
    body.resize(body.size() + extra, 0);
    return body;
}

// The RIFF size counts "WAVE" and every chunk but not the 8-byte RIFF header itself.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> body;
    PutText(&body, "WAVE");
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> file;
    PutText(&file, "RIFF");
    PutU32(&file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The frame count is floored: 7 bytes of 16-bit mono give 7 * 8 / 16 / 1 = 3 frames, and the spare
// byte stays in data.
PcmBuffer Buffer(int32_t channels, int32_t rate, int32_t bits, std::vector<uint8_t> data) {
    PcmBuffer b;
    b.channels = channels;
    b.samples_per_second = rate;
    b.bits_per_sample = bits;
    b.body_count = static_cast<int32_t>(data.size() * 8 / bits / channels);
    b.data = std::move(data);
    return b;
}

// Each int is narrowed to int16 first, so its two's complement bit pattern is what PutU16 stores.
std::vector<uint8_t> S16(std::initializer_list<int> samples) {
    std::vector<uint8_t> bytes;
    for (int s : samples)
        PutU16(&bytes, static_cast<uint16_t>(static_cast<int16_t>(s)));
    return bytes;
}

// A trailing odd byte is dropped, because the loop needs two bytes per sample.
std::vector<int> FromS16(const std::vector<uint8_t>& bytes) {
    std::vector<int> samples;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<int16_t>(GetU16(bytes, i)));
    return samples;
}

// Data is left out so the header-only read, which holds no samples, can be compared too.
void ExpectSameFormat(const PcmBuffer& a, const PcmBuffer& b) {
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.samples_per_second, b.samples_per_second);
    EXPECT_EQ(a.bits_per_sample, b.bits_per_sample);
    EXPECT_EQ(a.head_count, b.head_count);
    EXPECT_EQ(a.body_count, b.body_count);
    EXPECT_EQ(a.tail_count, b.tail_count);
}

// Reads the bytes as a WAV file; the same bytes read from memory and the header-only read of
// the file must agree with it.
bool ReadBytesAsWav(const TempDir& dir, const std::vector<uint8_t>& bytes, PcmBuffer* out) {
    // The same bytes go through three readers: from file, from memory and header only. All three
    // must agree on success, and on success on the format and counts.
    std::string path = dir.File("in.wav");
    EXPECT_TRUE(testfiles::WriteFile(path, bytes));
    const bool ok = PcmBuffer_ReadWav(path.c_str(), out);
    PcmBuffer from_memory;
    EXPECT_EQ(PcmBuffer_ReadWavMemory(bytes.data(), bytes.size(), &from_memory), ok);
    PcmBuffer header;
    // Starts non-empty to show the header read clears the data even though it reads no samples.
    header.data = {1};
    EXPECT_EQ(PcmBuffer_ReadWavHeader(path.c_str(), &header), ok);
    EXPECT_TRUE(header.data.empty());
    if (ok) {
        ExpectSameFormat(from_memory, *out);
        EXPECT_EQ(from_memory.data, out->data);
        ExpectSameFormat(header, *out);
    }
    return ok;
}

// Expected offsets: RIFF header 8, "WAVE" 4, fmt chunk 8 + 18, LIST chunk 8 + 26, fact chunk 8 + 4
// and data header 8. That makes 92 header bytes before the 1000 samples.
TEST(WavWrite, LayoutOfMono8BitBuffer) {
    TempDir dir;
    std::vector<uint8_t> samples(1000);
    // i * 7 wraps at 256, so the samples vary and a misplaced byte would show.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 7);
    PcmBuffer b = Buffer(1, 11025, 8, samples);
    std::string path = dir.File("out.wav");
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &b, kTag));
    std::vector<uint8_t> f = testfiles::ReadFile(path);
    ASSERT_EQ(f.size(), 1092u);
    auto text = [&](size_t at, size_t n) {
        return std::string(f.begin() + at, f.begin() + at + n);
    };
    EXPECT_EQ(text(0, 4), "RIFF");
    // The RIFF size is 1092 - 8.
    EXPECT_EQ(GetU32(f, 4), 1084u);
    EXPECT_EQ(text(8, 8), "WAVEfmt ");
    // An 18-byte format chunk, whose last field, the extra-size count at offset 36, is zero.
    EXPECT_EQ(GetU32(f, 16), 18u);
    EXPECT_EQ(GetU16(f, 20), 1);
    EXPECT_EQ(GetU16(f, 22), 1);
    EXPECT_EQ(GetU32(f, 24), 11025u);
    // For 8-bit mono the byte rate equals the sample rate and the block align is 1.
    EXPECT_EQ(GetU32(f, 28), 11025u);
    EXPECT_EQ(GetU16(f, 32), 1);
    EXPECT_EQ(GetU16(f, 34), 8);
    EXPECT_EQ(GetU16(f, 36), 0);
    EXPECT_EQ(text(38, 4), "LIST");
    // The LIST size is "INFO" 4 + "ISFT" 4 + its size field 4 + the 14 tag bytes.
    EXPECT_EQ(GetU32(f, 42), 26u);
    EXPECT_EQ(text(46, 8), "INFOISFT");
    EXPECT_EQ(GetU32(f, 54), 14u);
    EXPECT_EQ(text(58, 14), kTag);
    EXPECT_EQ(text(72, 4), "fact");
    EXPECT_EQ(GetU32(f, 76), 4u);
    // The fact chunk holds the frame count, here equal to the byte count.
    EXPECT_EQ(GetU32(f, 80), 1000u);
    EXPECT_EQ(text(84, 4), "data");
    EXPECT_EQ(GetU32(f, 88), 1000u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), f.begin() + 92));

    // Reading it back gives the written format, no head or tail frames, and the same bytes.
    PcmBuffer back;
    ASSERT_TRUE(PcmBuffer_ReadWav(path.c_str(), &back));
    EXPECT_EQ(back.channels, 1);
    EXPECT_EQ(back.samples_per_second, 11025);
    EXPECT_EQ(back.bits_per_sample, 8);
    EXPECT_EQ(back.head_count, 0);
    EXPECT_EQ(back.body_count, 1000);
    EXPECT_EQ(back.tail_count, 0);
    EXPECT_EQ(back.data, samples);
}

TEST(WavWrite, StereoFieldsAndHeadTailFrames) {
    TempDir dir;
    PcmBuffer b;
    // Ten silent 16-bit stereo frames, 40 zero bytes. Setting head 2 and tail 3 then makes 15
    // frames, and the resize keeps those 40 bytes and adds 20 bytes of 0x11.
    ASSERT_TRUE(PcmBuffer_CreateSilent(&b, 2, 44100, 16, 10));
    b.head_count = 2;
    b.tail_count = 3;
    b.data.resize(15 * 4, 0x11);
    std::string path = dir.File("s.wav");
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &b, ""));
    std::vector<uint8_t> f = testfiles::ReadFile(path);
    // With an empty tag the header is 92 - 14 = 78 bytes, so the LIST chunk is still written with
    // no text. Every later offset moves back by 14, so the fact value sits at 66 instead of 80.
    ASSERT_EQ(f.size(), 78u + 60u);
    // 44100 Hz * 2 channels * 2 bytes.
    EXPECT_EQ(GetU32(f, 28), 176400u); // bytes per second
    EXPECT_EQ(GetU16(f, 32), 4);       // block align
    EXPECT_EQ(GetU32(f, 66), 15u);     // fact: head + body + tail
    EXPECT_EQ(GetU32(f, 74), 60u);
}

TEST(WavWrite, OddTagLengthRoundTrips) {
    // The LIST chunk then has an odd size and, as written, no pad byte.
    TempDir dir;
    PcmBuffer b = Buffer(1, 8000, 16, S16({5, -5}));
    const std::string path = dir.File("odd.wav");
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &b, "odd"));
    // 78 header bytes + 3 tag bytes + 4 data bytes, with no byte for padding.
    EXPECT_EQ(testfiles::ReadFile(path).size(), 78u + 3u + 4u);
    PcmBuffer back;
    // The reader still finds the data chunk after the unpadded odd LIST chunk.
    ASSERT_TRUE(PcmBuffer_ReadWav(path.c_str(), &back));
    EXPECT_EQ(FromS16(back.data), (std::vector<int>{5, -5}));
}

TEST(WavWrite, EmptySoundRoundTrips) {
    TempDir dir;
    PcmBuffer b;
    ASSERT_TRUE(PcmBuffer_CreateSilent(&b, 2, 22050, 8, 0));
    const std::string path = dir.File("empty.wav");
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &b, kTag));
    // A sound of no frames is written as the 92-byte header alone.
    EXPECT_EQ(testfiles::ReadFile(path).size(), 92u);
    PcmBuffer back;
    ASSERT_TRUE(PcmBuffer_ReadWav(path.c_str(), &back));
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.body_count, 0);
    EXPECT_TRUE(back.data.empty());
}

TEST(WavRead, FormatChunkVariantsAndSkippedChunks) {
    // Three 16-bit mono samples, 6 bytes, shared by every case so each must read back as the same
    // 3 frames.
    const std::vector<uint8_t> data = S16({1, -2, 300});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Format bodies of 16, 18 and 40 bytes; LIST and fact chunks that are skipped; and a 17-byte
    // format body that Chunk pads to even length.
    const Case cases[] = {
        {.name = "fmt 16",
         .file = Riff({Chunk("fmt ", Format(1, 1, 22050, 16)), Chunk("data", data)})},
        {.name = "fmt 18",
         .file = Riff({Chunk("fmt ", Format(1, 1, 22050, 16, 2)), Chunk("data", data)})},
        {.name = "fmt 40",
         .file = Riff({Chunk("fmt ", Format(1, 1, 22050, 16, 24)), Chunk("data", data)})},
        {.name = "LIST and fact",
         .file = Riff({Chunk("fmt ", Format(1, 1, 22050, 16)),
                       Chunk("LIST", std::vector<uint8_t>(26, 'x')), Chunk("fact", {3, 0, 0, 0}),
                       Chunk("data", data)})},
        {.name = "odd fmt with pad",
         .file = Riff({Chunk("fmt ", Format(1, 1, 22050, 16, 1)), Chunk("data", data)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PcmBuffer b;
        ASSERT_TRUE(ReadBytesAsWav(dir, c.file, &b));
        EXPECT_EQ(b.channels, 1);
        EXPECT_EQ(b.samples_per_second, 22050);
        EXPECT_EQ(b.bits_per_sample, 16);
        EXPECT_EQ(b.body_count, 3);
        EXPECT_EQ(b.data, data);
    }
}

TEST(WavRead, JunkFirstFixture) {
    PcmBuffer b;
    // A fixture file from the test data folder; only its decoded format and the four sample values
    // are checked.
    ASSERT_TRUE(PcmBuffer_ReadWav(MURMEL_TEST_DATA_DIR "/wav_junk_first.wav", &b));
    EXPECT_EQ(b.channels, 1);
    EXPECT_EQ(b.samples_per_second, 22050);
    EXPECT_EQ(b.bits_per_sample, 16);
    EXPECT_EQ(b.body_count, 4);
    EXPECT_EQ(FromS16(b.data), (std::vector<int>{0, 1000, -1000, 32767}));
}

TEST(WavRead, OddSizedChunkWithPadByteFixture) {
    PcmBuffer b;
    // An 8-bit stereo fixture; its 6 bytes decode to 3 frames.
    ASSERT_TRUE(PcmBuffer_ReadWav(MURMEL_TEST_DATA_DIR "/wav_odd_chunk.wav", &b));
    EXPECT_EQ(b.channels, 2);
    EXPECT_EQ(b.samples_per_second, 11025);
    EXPECT_EQ(b.bits_per_sample, 8);
    EXPECT_EQ(b.body_count, 3);
    EXPECT_EQ(b.data, (std::vector<uint8_t>{128, 128, 255, 0, 10, 20}));
}

TEST(WavRead, DataNotWholeFramesKeepsEveryByte) {
    TempDir dir;
    PcmBuffer b;
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(ReadBytesAsWav(
        dir, Riff({Chunk("fmt ", Format(1, 1, 44100, 16)), Chunk("data", data)}), &b));
    // Seven bytes of 16-bit mono count as 3 frames, yet all 7 bytes are kept.
    EXPECT_EQ(b.body_count, 3);
    EXPECT_EQ(b.data, data);
}

TEST(WavRead, Refusals) {
    const std::vector<uint8_t> data(8, 0x80);
    std::vector<uint8_t> bad_riff =
        Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("data", data)});
    // Offset 0 is the first byte of "RIFF".
    bad_riff[0] = 'X';
    std::vector<uint8_t> bad_wave =
        Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("data", data)});
    // Offset 8 is the first byte of "WAVE", right after the RIFF size.
    bad_wave[8] = 'X';
    std::vector<uint8_t> truncated =
        Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("data", data)});
    // One byte short of what the data chunk's size field promises.
    truncated.pop_back();
    std::vector<uint8_t> huge_claim =
        Riff({Chunk("fmt ", Format(1, 2, 44100, 16)), Chunk("data", data)});
    // The four bytes just before the data body are the data chunk's size field; all four are set
    // to 0xFF.
    huge_claim[huge_claim.size() - data.size() - 4] = 0xFF; // data size 0xFFFFFF08
    huge_claim[huge_claim.size() - data.size() - 3] = 0xFF;
    huge_claim[huge_claim.size() - data.size() - 2] = 0xFF;
    huge_claim[huge_claim.size() - data.size() - 1] = 0xFF;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Refused are float and extensible format tags, 24 bits, 4 or 0 channels, rates below the
    // minimum, and a format body under 16 bytes. So are a missing format chunk, data before the
    // format chunk, no data chunk, and sizes that reach past the file's end.
    const Case cases[] = {
        {.name = "empty file", .file = {}},
        {.name = "bad RIFF", .file = bad_riff},
        {.name = "bad WAVE", .file = bad_wave},
        {.name = "float tag 3",
         .file = Riff({Chunk("fmt ", Format(3, 1, 8000, 16)), Chunk("data", data)})},
        {.name = "extensible 0xFFFE",
         .file = Riff({Chunk("fmt ", Format(0xFFFE, 1, 8000, 16, 24)), Chunk("data", data)})},
        {.name = "24-bit",
         .file = Riff({Chunk("fmt ", Format(1, 1, 8000, 24)), Chunk("data", data)})},
        {.name = "4 channels",
         .file = Riff({Chunk("fmt ", Format(1, 4, 8000, 16)), Chunk("data", data)})},
        {.name = "1 Hz", .file = Riff({Chunk("fmt ", Format(1, 1, 1, 8)), Chunk("data", data)})},
        {.name = "999 Hz",
         .file = Riff({Chunk("fmt ", Format(1, 2, 999, 16)), Chunk("data", data)})},
        {.name = "0 channels",
         .file = Riff({Chunk("fmt ", Format(1, 0, 8000, 16)), Chunk("data", data)})},
        {.name = "fmt shorter than 16",
         .file = Riff({Chunk("fmt ", std::vector<uint8_t>(14, 1)), Chunk("data", data)})},
        {.name = "no fmt chunk", .file = Riff({Chunk("data", data)})},
        {.name = "data before fmt",
         .file = Riff({Chunk("data", data), Chunk("fmt ", Format(1, 1, 8000, 8))})},
        {.name = "no data chunk",
         .file = Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("LIST", {1, 2})})},
        {.name = "truncated data", .file = truncated},
        {.name = "4 GB data claim", .file = huge_claim},
        {.name = "chunk size past the end",
         .file = Riff(
             {Chunk("fmt ", Format(1, 1, 8000, 8)), {'J', 'U', 'N', 'K', 0xF0, 0xFF, 0xFF, 0x7F}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PcmBuffer b;
        // Pre-filled so the test shows a refused read leaves the data empty.
        b.data = {1, 2, 3}; // the reader starts by clearing the data
        // Reset per case, so the check below measures only this case's reads.
        g_largest_allocation = 0;
        EXPECT_FALSE(ReadBytesAsWav(dir, c.file, &b));
        EXPECT_TRUE(b.data.empty());
        // Under 1 MiB: the size claims are refused before anything of their size is allocated.
        EXPECT_LT(g_largest_allocation.load(), 1u << 20);
    }
    PcmBuffer b;
    // A path that cannot be opened is refused as well.
    EXPECT_FALSE(PcmBuffer_ReadWav("/nonexistent/folder/x.wav", &b));
}

// Played sound is converted to the stream's format: a 1.5 KB file at 1 Hz would become 25
// minutes of 44100 Hz stereo, 266 MB. Rates below 1000 Hz are refused, so the conversion of
// a small file stays small: at most 44.1 times the frames, 4 bytes for each 8-bit mono one.
TEST(WavRead, LowestRateKeepsThePlayedConversionSmall) {
    TempDir dir;
    const std::vector<uint8_t> data(1500, 0x80);
    PcmBuffer b;
    EXPECT_FALSE(
        ReadBytesAsWav(dir, Riff({Chunk("fmt ", Format(1, 1, 1, 8)), Chunk("data", data)}), &b));
    ASSERT_TRUE(ReadBytesAsWav(
        dir, Riff({Chunk("fmt ", Format(1, 1, kWavMinimumRate, 8)), Chunk("data", data)}), &b));
    // The minimum rate constant is 1000 Hz.
    EXPECT_EQ(b.samples_per_second, 1000);
    g_largest_allocation = 0;
    // Mono 8-bit at 1000 Hz to stereo 16-bit at 44100 Hz: 1500 frames become 66150, at 4 bytes
    // each 264600 bytes.
    ASSERT_TRUE(PcmBuffer_Convert(&b, 2, 44100, 16));
    EXPECT_EQ(b.body_count, 1500 * 441 / 10);
    // No allocation during the conversion is larger than the final output.
    EXPECT_LE(g_largest_allocation.load(), 1500u * 441u / 10u * 4u);
}

TEST(WavRead, BodyTooLargeForInt32SizesFailsWithoutAllocating) {
    // A sparse file that really holds a 300 MB data chunk: its frames * channels * bits no
    // longer fit the int32 byte-size formula.
    TempDir dir;
    // 300 000 000 bytes of 16-bit stereo are 75 000 000 frames, and 75 000 000 * 2 * 16 = 2.4e9
    // passes INT32_MAX.
    const uint32_t data_size = 300u * 1000u * 1000u;
    std::vector<uint8_t> head = Riff({Chunk("fmt ", Format(1, 2, 44100, 16))});
    PutText(&head, "data");
    PutU32(&head, data_size);
    std::string path = dir.File("big.wav");
    ASSERT_TRUE(testfiles::WriteFile(path, head));
    // truncate extends the file to the promised length without writing the 300 MB.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(head.size() + data_size)), 0);
    PcmBuffer b;
    g_largest_allocation = 0;
    // The read fails on the size formula, before any large buffer is made.
    EXPECT_FALSE(PcmBuffer_ReadWav(path.c_str(), &b));
    EXPECT_LT(g_largest_allocation.load(), 1u << 20);
    EXPECT_TRUE(b.data.empty());
}

TEST(WavRead, HeaderOnlyReadOfALargeFileAllocatesNothingLarge) {
    TempDir dir;
    // 200 000 000 bytes / 4 bytes per frame = 50 000 000 frames, whose 1.6e9 bits still fit int32.
    const uint32_t data_size = 200u * 1000u * 1000u;
    std::vector<uint8_t> head = Riff({Chunk("fmt ", Format(1, 2, 44100, 16))});
    PutText(&head, "data");
    PutU32(&head, data_size);
    std::string path = dir.File("long.wav");
    ASSERT_TRUE(testfiles::WriteFile(path, head));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(head.size() + data_size)), 0);
    PcmBuffer b;
    g_largest_allocation = 0;
    // The header read takes the counts from the header and a file that is long enough, without
    // loading samples.
    ASSERT_TRUE(PcmBuffer_ReadWavHeader(path.c_str(), &b));
    EXPECT_LT(g_largest_allocation.load(), 1u << 20);
    EXPECT_EQ(b.body_count, 50 * 1000 * 1000);
    EXPECT_TRUE(b.data.empty());
    // One byte short of the promised data: refused like the full read refuses it.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(head.size() + data_size - 1)), 0);
    // The header read compares the file's length with the data size, not only the header fields.
    EXPECT_FALSE(PcmBuffer_ReadWavHeader(path.c_str(), &b));
}

TEST(WavWrite, EncodedBytesEqualTheWrittenFile) {
    TempDir dir;
    PcmBuffer b = Buffer(2, 22050, 16, S16({1, -1, 300, -300}));
    const std::string path = dir.File("e.wav");
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &b, kTag));
    std::vector<uint8_t> bytes;
    // The in-memory encoding is byte for byte what WriteWav puts on disk.
    ASSERT_TRUE(PcmBuffer_EncodeWav(&b, kTag, &bytes));
    EXPECT_EQ(bytes, testfiles::ReadFile(path));
    PcmBuffer unset;
    // A buffer with no format set cannot be encoded.
    EXPECT_FALSE(PcmBuffer_EncodeWav(&unset, kTag, &bytes));
}

TEST(PcmConvert, Bits) {
    // 16 to 8 bits divides by 256 toward zero and adds 128: -256 gives -1 + 128 = 127, while -255
    // and 255 give 0 + 128 = 128.
    PcmBuffer b = Buffer(1, 44100, 16, S16({-32768, -256, -255, 0, 255, 256, 32767}));
    ASSERT_TRUE(PcmBuffer_ConvertBits(&b, 8));
    EXPECT_EQ(b.bits_per_sample, 8);
    EXPECT_EQ(b.body_count, 7);
    EXPECT_EQ(b.data, (std::vector<uint8_t>{0, 127, 128, 128, 128, 129, 255}));
    // 8 back to 16 subtracts 128 and multiplies by 256, so 255 returns as 127 * 256 = 32512 and
    // the low byte is lost.
    ASSERT_TRUE(PcmBuffer_ConvertBits(&b, 16));
    EXPECT_EQ(FromS16(b.data), (std::vector<int>{-32768, -256, 0, 0, 0, 256, 32512}));
    std::vector<uint8_t> before = b.data;
    // An unsupported size fails and leaves the data unchanged.
    EXPECT_FALSE(PcmBuffer_ConvertBits(&b, 24));
    EXPECT_EQ(b.data, before);
    // Converting to the current size succeeds without changing anything.
    EXPECT_TRUE(PcmBuffer_ConvertBits(&b, 16)); // already 16
    EXPECT_EQ(b.data, before);
}

TEST(PcmConvert, Channels) {
    PcmBuffer b8 = Buffer(2, 44100, 8, {255, 0, 128, 129, 3, 4});
    // Stereo to mono averages each pair with integer division: (255 + 0) / 2 = 127, (128 + 129) /
    // 2 = 128 and (3 + 4) / 2 = 3.
    ASSERT_TRUE(PcmBuffer_ConvertChannels(&b8, 1));
    EXPECT_EQ(b8.channels, 1);
    EXPECT_EQ(b8.body_count, 3);
    EXPECT_EQ(b8.data, (std::vector<uint8_t>{127, 128, 3}));

    PcmBuffer b16 = Buffer(2, 44100, 16, S16({-3, 0, 3, 0, -32768, -32768, 32767, 32767}));
    ASSERT_TRUE(PcmBuffer_ConvertChannels(&b16, 1));
    // Signed pairs round toward zero, -3 / 2 = -1, and full-scale pairs stay in range without
    // overflow.
    EXPECT_EQ(FromS16(b16.data), (std::vector<int>{-1, 1, -32768, 32767}));

    PcmBuffer m8 = Buffer(1, 44100, 8, {1, 2, 3});
    // Mono to stereo copies each sample into both channels; the frame count stays the same.
    ASSERT_TRUE(PcmBuffer_ConvertChannels(&m8, 2));
    EXPECT_EQ(m8.channels, 2);
    EXPECT_EQ(m8.body_count, 3);
    EXPECT_EQ(m8.data, (std::vector<uint8_t>{1, 1, 2, 2, 3, 3}));

    PcmBuffer m16 = Buffer(1, 44100, 16, S16({-5, 700}));
    ASSERT_TRUE(PcmBuffer_ConvertChannels(&m16, 2));
    EXPECT_EQ(FromS16(m16.data), (std::vector<int>{-5, -5, 700, 700}));
}

TEST(PcmConvert, Rate) {
    struct Case {
        const char* name;
        int32_t channels, bits, from, to;
        int32_t frames;
        int32_t expected_frames;
        // An empty list means each output frame i is checked against source frame 2 * i instead.
        std::vector<int32_t> expected_sources; // source frame of each output frame
    };
    // The output counts round up: 5 frames halved give 3. Each output frame repeats one whole
    // source frame, for example each frame four times when quadrupling.
    const Case cases[] = {
        {.name = "mono 8 halve",
         .channels = 1,
         .bits = 8,
         .from = 44100,
         .to = 22050,
         .frames = 5,
         .expected_frames = 3,
         .expected_sources = {0, 2, 4}},
        {.name = "mono 16 quadruple",
         .channels = 1,
         .bits = 16,
         .from = 11025,
         .to = 44100,
         .frames = 3,
         .expected_frames = 12,
         .expected_sources = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}},
        {.name = "stereo 16 halve",
         .channels = 2,
         .bits = 16,
         .from = 44100,
         .to = 22050,
         .frames = 400,
         .expected_frames = 200,
         .expected_sources = {}},
        {.name = "stereo 8 double",
         .channels = 2,
         .bits = 8,
         .from = 22050,
         .to = 44100,
         .frames = 2,
         .expected_frames = 4,
         .expected_sources = {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t frame_bytes = c.channels * c.bits / 8;
        // Each frame's bytes start at frame index * 3 and rise by one per byte, so frames differ
        // and a frame taken from the wrong source shows.
        std::vector<uint8_t> data(static_cast<size_t>(c.frames * frame_bytes));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i / frame_bytes * 3 + i % frame_bytes);
        PcmBuffer b = Buffer(c.channels, c.from, c.bits, data);
        ASSERT_TRUE(PcmBuffer_ConvertRate(&b, c.to));
        EXPECT_EQ(b.samples_per_second, c.to);
        EXPECT_EQ(b.body_count, c.expected_frames);
        ASSERT_EQ(b.data.size(), static_cast<size_t>(c.expected_frames * frame_bytes));
        if (c.expected_sources.empty()) {
            // The halving case: output frame i must equal source frame 2 * i, byte for byte.
            for (int32_t i = 0; i < c.expected_frames; ++i)
                ASSERT_TRUE(std::equal(b.data.begin() + i * frame_bytes,
                                       b.data.begin() + (i + 1) * frame_bytes,
                                       data.begin() + 2 * i * frame_bytes));
        }
        for (size_t i = 0; i < c.expected_sources.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(std::equal(b.data.begin() + i * frame_bytes,
                                   b.data.begin() + (i + 1) * frame_bytes,
                                   data.begin() + c.expected_sources[i] * frame_bytes));
        }
    }
}

TEST(PcmConvert, RateWithHeadAndTailStaysInsideTheSource) {
    PcmBuffer b = Buffer(1, 44100, 8, {10, 20, 30, 40, 50});
    b.head_count = 1;
    b.body_count = 3;
    b.tail_count = 1;
    // The rate is quartered: 44100 to 11025.
    ASSERT_TRUE(PcmBuffer_ConvertRate(&b, 11025));
    // Each part rounds up on its own: 1, 1 and 1 frames.
    EXPECT_EQ(b.head_count, 1);
    EXPECT_EQ(b.body_count, 1);
    EXPECT_EQ(b.tail_count, 1);
    EXPECT_EQ(b.data, (std::vector<uint8_t>{10, 50, 50})); // frame 8 is past the source: the last
}

TEST(PcmConvert, ConvertRunsChannelsBitsRateAndRefusesMissingData) {
    PcmBuffer b = Buffer(2, 22050, 16, S16({1000, 3000, -512, -512}));
    // Channels, then bits, then rate. (1000 + 3000) / 2 = 2000, and 2000 / 256 = 7, giving 135.
    // (-512 - 512) / 2 = -512, and -512 / 256 = -2, giving 126. Doubling the rate turns the 2
    // frames into 4.
    ASSERT_TRUE(PcmBuffer_Convert(&b, 1, 44100, 8));
    EXPECT_EQ(b.channels, 1);
    EXPECT_EQ(b.bits_per_sample, 8);
    EXPECT_EQ(b.samples_per_second, 44100);
    EXPECT_EQ(b.body_count, 4);
    EXPECT_EQ(b.data, (std::vector<uint8_t>{135, 135, 126, 126}));

    // Frames promised but no data.
    PcmBuffer no_data;
    no_data.channels = 1;
    no_data.bits_per_sample = 8;
    no_data.samples_per_second = 8000;
    no_data.body_count = 10;
    // Ten frames promised and no bytes: every conversion, alone or combined, is refused.
    EXPECT_FALSE(PcmBuffer_ConvertChannels(&no_data, 2));
    EXPECT_FALSE(PcmBuffer_ConvertBits(&no_data, 16));
    EXPECT_FALSE(PcmBuffer_ConvertRate(&no_data, 11025));
    EXPECT_FALSE(PcmBuffer_Convert(&no_data, 1, 8000, 8));
    // No format at all (a unit that never held a sound).
    PcmBuffer unset;
    // A buffer whose format was never set is refused.
    EXPECT_FALSE(PcmBuffer_Convert(&unset, 2, 44100, 16));
}

// A sound of no frames has nothing to convert: every conversion succeeds and sets the format.
TEST(PcmConvert, SoundOfNoFramesConverts) {
    PcmBuffer empty;
    ASSERT_TRUE(PcmBuffer_CreateSilent(&empty, 1, 8000, 8, 0));
    // Zero frames: the conversion still sets the new format and allocates nothing.
    ASSERT_TRUE(PcmBuffer_Convert(&empty, 2, 44100, 16));
    EXPECT_EQ(empty.channels, 2);
    EXPECT_EQ(empty.bits_per_sample, 16);
    EXPECT_EQ(empty.samples_per_second, 44100);
    EXPECT_EQ(empty.head_count + empty.body_count + empty.tail_count, 0);
    EXPECT_TRUE(empty.data.empty());
    PcmBuffer copy;
    ASSERT_TRUE(PcmBuffer_Copy(&copy, &empty));
    // The copy of a sound of no frames converts just the same.
    EXPECT_TRUE(PcmBuffer_Convert(&copy, 1, 11025, 8));
}

TEST(PcmConvert, CountsBeyondTheDataOrInt32AreRefused) {
    PcmBuffer short_data = Buffer(1, 44100, 16, S16({1, 2}));
    // Fifty 16-bit frames would need 100 bytes; the data holds 4.
    short_data.body_count = 50; // claims more frames than the data holds
    EXPECT_FALSE(PcmBuffer_ConvertChannels(&short_data, 2));
    EXPECT_FALSE(PcmBuffer_ConvertRate(&short_data, 22050));

    PcmBuffer huge = Buffer(2, 44100, 16, S16({1, 2}));
    // 0x7FFFFFF0 frames * 2 channels * 16 bits overflow int32, so ByteSize reports 0 and every
    // user of it refuses.
    huge.body_count = 0x7FFFFFF0;
    EXPECT_EQ(PcmBuffer_ByteSize(&huge), 0);
    EXPECT_FALSE(PcmBuffer_ConvertBits(&huge, 8));
    EXPECT_FALSE(PcmBuffer_ConvertRate(&huge, 11025));
    TempDir dir;
    // The refused save leaves the folder empty, not even a temporary file.
    EXPECT_FALSE(PcmBuffer_WriteWav(dir.File("x.wav").c_str(), &huge, kTag));
    EXPECT_TRUE(dir.List().empty());
}

TEST(PcmBufferTest, CopyAndCreateSilent) {
    PcmBuffer source = Buffer(2, 22050, 8, {1, 2, 3, 4, 5, 6, 7});
    source.body_count = 3; // 6 bytes by the formula, one spare byte
    PcmBuffer copy;
    copy.data = {9, 9};
    // The copy takes only the 6 bytes the formula gives and drops the spare one, replacing the
    // target's old data with separate storage.
    ASSERT_TRUE(PcmBuffer_Copy(&copy, &source));
    EXPECT_EQ(copy.channels, 2);
    EXPECT_EQ(copy.samples_per_second, 22050);
    EXPECT_EQ(copy.bits_per_sample, 8);
    EXPECT_EQ(copy.body_count, 3);
    EXPECT_EQ(copy.data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_NE(copy.data.data(), source.data.data());

    struct Case {
        int32_t channels, bits, frames;
        bool ok;
        size_t bytes;
        uint8_t fill;
    };
    // Silence is 128 for unsigned 8-bit and 0 for signed 16-bit. Unsupported bits or a negative
    // count fail, yet the format fields are still set and the data stays empty.
    const Case cases[] = {
        {.channels = 1, .bits = 8, .frames = 5, .ok = true, .bytes = 5, .fill = 128},
        {.channels = 2, .bits = 16, .frames = 3, .ok = true, .bytes = 12, .fill = 0},
        {.channels = 2, .bits = 8, .frames = 0, .ok = true, .bytes = 0, .fill = 128},
        {.channels = 1, .bits = 24, .frames = 5, .ok = false, .bytes = 0, .fill = 0},
        {.channels = 1, .bits = 16, .frames = -1, .ok = false, .bytes = 0, .fill = 0},
    };
    for (const Case& c : cases) {
        PcmBuffer b;
        EXPECT_EQ(PcmBuffer_CreateSilent(&b, c.channels, 11025, c.bits, c.frames), c.ok);
        EXPECT_EQ(b.channels, c.channels);
        EXPECT_EQ(b.samples_per_second, 11025);
        EXPECT_EQ(b.bits_per_sample, c.bits);
        EXPECT_EQ(b.body_count, c.frames);
        ASSERT_EQ(b.data.size(), c.bytes);
        for (uint8_t byte : b.data)
            ASSERT_EQ(byte, c.fill);
    }
    // Release frees the samples but keeps the counts.
    PcmBuffer_Release(&copy);
    EXPECT_TRUE(copy.data.empty());
    EXPECT_EQ(copy.body_count, 3);
}

// --- Safe replacement of the written file ---

PcmBuffer SmallBuffer(uint8_t value) {
    // 100 frames of mono 8-bit at 8000 Hz; with the 14-byte tag the file is 78 + 14 + 100 = 192
    // bytes.
    return Buffer(1, 8000, 8, std::vector<uint8_t>(100, value));
}

TEST(WavSafeSave, FailureKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.File("keep.wav");
    PcmBuffer old_sound = SmallBuffer(1);
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &old_sound, kTag));
    const std::vector<uint8_t> old_bytes = testfiles::ReadFile(path);

    // A write that fails half-way: a child process with a small file-size limit writes a
    // 200 KB sound over the file. The limit makes the write fail (EFBIG) instead of killing.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes, far below the 200 KB sound.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        PcmBuffer big = Buffer(1, 8000, 8, std::vector<uint8_t>(200000, 7));
        // _exit skips the child's copy of exit handlers and stdio buffers; the code reports the
        // save's result to the parent.
        _exit(PcmBuffer_WriteWav(path.c_str(), &big, kTag) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1); // the save reported failure
    EXPECT_EQ(testfiles::ReadFile(path), old_bytes);
    // Only the old file is left: the temporary is gone too.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.wav"});

    // A folder that does not exist.
    PcmBuffer b = SmallBuffer(2);
    // A missing folder fails before anything is made.
    EXPECT_FALSE(PcmBuffer_WriteWav(dir.File("missing/x.wav").c_str(), &b, kTag));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.wav"});
}

TEST(WavSafeSave, UnwritableFolderKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("keep.wav");
    PcmBuffer old_sound = SmallBuffer(1);
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &old_sound, kTag));
    const std::vector<uint8_t> old_bytes = testfiles::ReadFile(path);
    // The file stays writable while its folder becomes read-only for the save below.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    // The file itself may be written, its folder not: the replacement cannot be made.
    const int saved = testfiles::RunAsNobody([&]() {
        PcmBuffer b = SmallBuffer(2);
        return PcmBuffer_WriteWav(path.c_str(), &b, kTag) ? 1 : 0;
    });
    // Write permission goes back to the folder before the checks.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(testfiles::ReadFile(path), old_bytes);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.wav"});
}

TEST(WavSafeSave, ReplacingKeepsModeAndNewFilesFollowTheUmask) {
    TempDir dir;
    const std::string path = dir.File("mode.wav");
    PcmBuffer b = SmallBuffer(3);
    // With umask 022 a newly made file ends up 0644.
    const mode_t mask = umask(022);
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &b, kTag));
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // Replacing a file with mode 0640 keeps 0640 instead of the umask's result.
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &b, kTag));
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(WavSafeSave, DeviceTargetIsWrittenNotReplaced) {
    PcmBuffer b = SmallBuffer(4);
    // The device file stays a character device after the save: it is written in place.
    ASSERT_TRUE(PcmBuffer_WriteWav("/dev/null", &b, kTag));
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Runs the body with a nameless temporary file and with a named one.
class SafeFileModes : public ::testing::TestWithParam<bool> {
  protected:
    // True selects a named temporary file, false a nameless one.
    void SetUp() override { SafeFile_UseNamedTemporaryForTests(GetParam()); }
    // Back to the nameless default so later tests are not affected.
    void TearDown() override { SafeFile_UseNamedTemporaryForTests(false); }
    // Entries in the folder while a temporary file is open beside one target file.
    size_t EntriesWhileOpen() const { return GetParam() ? 2u : 1u; }
};

TEST_P(SafeFileModes, AbortLeavesTargetUntouchedAndCommitReplaces) {
    TempDir dir;
    const std::string path = dir.File("t.bin");
    ASSERT_TRUE(testfiles::WriteFile(path, {1, 2, 3}));
    SafeFile safe;
    ASSERT_TRUE(SafeFile_Open(&safe, path.c_str()));
    // The SafeFile reports which kind of temporary it holds.
    EXPECT_EQ(safe.nameless, !GetParam());
    EXPECT_EQ(dir.List().size(), EntriesWhileOpen());
    ASSERT_EQ(std::fwrite("abcdef", 1, 6, safe.file), 6u);
    // A second abort does nothing more.
    SafeFile_Abort(&safe);
    SafeFile_Abort(&safe);
    // After abort the target keeps its old bytes and the folder has no extra entry.
    EXPECT_EQ(testfiles::ReadFile(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"t.bin"});

    ASSERT_TRUE(SafeFile_Open(&safe, path.c_str()));
    ASSERT_EQ(std::fwrite("xy", 1, 2, safe.file), 2u);
    // Commit puts the written bytes in place of the target; nothing else is left.
    ASSERT_TRUE(SafeFile_Commit(&safe));
    EXPECT_EQ(testfiles::ReadFile(path), (std::vector<uint8_t>{'x', 'y'}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"t.bin"});

    // A new file.
    ASSERT_TRUE(SafeFile_Open(&safe, dir.File("new.bin").c_str()));
    ASSERT_EQ(std::fwrite("n", 1, 1, safe.file), 1u);
    ASSERT_TRUE(SafeFile_Commit(&safe));
    EXPECT_EQ(testfiles::ReadFile(dir.File("new.bin")), (std::vector<uint8_t>{'n'}));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"new.bin", "t.bin"}));
}

// A save that is let go of uncommitted (an early return, an exception) is aborted by its owner;
// a save moved to another owner is committed or aborted by that one alone.
TEST_P(SafeFileModes, UncommittedSaveIsAbortedByItsOwnerAndMovesWithIt) {
    TempDir dir;
    const std::string path = dir.File("t.bin");
    ASSERT_TRUE(testfiles::WriteFile(path, {1, 2, 3}));
    {
        SafeFile safe;
        ASSERT_TRUE(SafeFile_Open(&safe, path.c_str()));
        // The scope ends without commit, so the destructor aborts this save.
        ASSERT_EQ(std::fwrite("abcdef", 1, 6, safe.file), 6u);
        EXPECT_EQ(dir.List().size(), EntriesWhileOpen());
    }
    EXPECT_EQ(testfiles::ReadFile(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"t.bin"});

    std::vector<SafeFile> saves;
    {
        SafeFile safe;
        ASSERT_TRUE(SafeFile_Open(&safe, path.c_str()));
        ASSERT_EQ(std::fwrite("xy", 1, 2, safe.file), 2u);
        // The move leaves the source's file null, so its destructor aborts nothing.
        saves.push_back(std::move(safe));
        EXPECT_EQ(safe.file, nullptr);
    }                  // the moved-from object goes away: the save goes on in its new owner
    // Growing the vector moves the element again; the save must survive each move.
    saves.reserve(16); // and survives the vector's own moves
    EXPECT_EQ(dir.List().size(), EntriesWhileOpen());
    ASSERT_TRUE(SafeFile_Commit(&saves[0]));
    EXPECT_EQ(testfiles::ReadFile(path), (std::vector<uint8_t>{'x', 'y'}));

    SafeFile first, second;
    ASSERT_TRUE(SafeFile_Open(&first, dir.File("a.bin").c_str()));
    ASSERT_TRUE(SafeFile_Open(&second, dir.File("b.bin").c_str()));
    // Move assignment first aborts the save first held, so a.bin is never created.
    first = std::move(second); // first's own save is aborted; it now holds b.bin's
    ASSERT_TRUE(SafeFile_Commit(&first));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"b.bin", "t.bin"}));
}

// A process ended while it writes leaves the old file and no temporary: the nameless file
// vanishes even with SIGKILL; the named one is removed by the SIGTERM handler.
TEST_P(SafeFileModes, KilledWhileWritingLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.File("keep.wav");
    ASSERT_TRUE(testfiles::WriteFile(path, {9, 9}));
    // A named temporary has a handler for SIGTERM; SIGKILL cannot be caught, so only the nameless
    // kind, with no folder entry, can vanish with it.
    const int signal_number = GetParam() ? SIGTERM : SIGKILL;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Installed before the open so the handler knows of the temporary while it is written.
        SafeFile_RemoveTemporaryOnSignal();
        SafeFile safe;
        if (!SafeFile_Open(&safe, path.c_str())) _exit(2);
        std::fwrite("partial", 1, 7, safe.file);
        std::fflush(safe.file);
        // _exit(3) only runs if the signal does not end the process.
        raise(signal_number);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (GetParam()) {
        ASSERT_TRUE(WIFEXITED(status));
        // The handler removes the temporary and exits with 128 plus the signal number.
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.wav"});
    EXPECT_EQ(testfiles::ReadFile(path), (std::vector<uint8_t>{9, 9}));
}

// The temporary name stays within the 255-byte name limit for the longest target name.
TEST_P(SafeFileModes, LongestFileNameCanBeReplaced) {
    TempDir dir;
    // A 255-byte file name, the longest one name may be.
    const std::string path = dir.File(std::string(255, 'n'));
    ASSERT_TRUE(testfiles::WriteFile(path, {1}));
    PcmBuffer b = SmallBuffer(5);
    ASSERT_TRUE(PcmBuffer_WriteWav(path.c_str(), &b, kTag));
    // The header with the 14-byte tag plus 100 data bytes.
    EXPECT_EQ(testfiles::ReadFile(path).size(), 78u + 14u + 100u);
    EXPECT_EQ(dir.List(), std::vector<std::string>{std::string(255, 'n')});
}

// Each test in the suite runs once nameless and once named, with the names shown in its name.
INSTANTIATE_TEST_SUITE_P(NamelessAndNamed, SafeFileModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Nameless"; });

TEST(SafeFileTest, WritesThroughSymbolicLinks) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
    ASSERT_TRUE(testfiles::WriteFile(dir.File("real/old.wav"), {1}));
    // A relative link target is resolved from the link's own folder, here to real/old.wav.
    ASSERT_EQ(symlink("real/old.wav", dir.File("link.wav").c_str()), 0);
    // A link to a file that does not exist yet: the file is created, as a shell would.
    ASSERT_EQ(symlink(dir.File("real/new.wav").c_str(), dir.File("dangling.wav").c_str()), 0);
    PcmBuffer b = SmallBuffer(6);
    for (const char* name : {"link.wav", "dangling.wav"}) {
        SCOPED_TRACE(name);
        // After each save the link is still a link, and its target got the new bytes.
        ASSERT_TRUE(PcmBuffer_WriteWav(dir.File(name).c_str(), &b, kTag));
        struct stat info;
        ASSERT_EQ(lstat(dir.File(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
    PcmBuffer read;
    ASSERT_TRUE(PcmBuffer_ReadWav(dir.File("real/old.wav").c_str(), &read));
    EXPECT_EQ(read.data, b.data);
    ASSERT_TRUE(PcmBuffer_ReadWav(dir.File("real/new.wav").c_str(), &read));
    EXPECT_EQ(read.data, b.data);
    // No new entry appears beside the links.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"dangling.wav", "link.wav", "real"}));
}

// A file without write permission is refused like a shell redirection refuses it, although
// its folder would allow replacing it. Root may write anything, so the save runs as nobody.
TEST(SafeFileTest, ReadOnlyTargetIsRefused) {
    TempDir dir;
    // The folder allows anyone to replace entries, so only the file's own permission can refuse
    // the save.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.File("locked.wav");
    ASSERT_TRUE(testfiles::WriteFile(path, {1, 2}));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    if (geteuid() == 0) {
        // As root the file is given to uid and gid 65534, so the child below runs as its owner.
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setgid comes before setuid, since after giving up root the group can no longer be
        // changed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        PcmBuffer b = SmallBuffer(7);
        if (PcmBuffer_WriteWav(path.c_str(), &b, kTag)) _exit(0);
        // Exit 1 means refused with EACCES, 0 saved, 2 another error, and 3 the identity change
        // failed.
        _exit(errno == EACCES ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testfiles::ReadFile(path), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"locked.wav"});
}

TEST(SafeFileTest, FailureLeavesTheCauseInErrno) {
    TempDir dir;
    PcmBuffer b = SmallBuffer(8);
    errno = 0;
    EXPECT_FALSE(PcmBuffer_WriteWav(dir.File("missing/x.wav").c_str(), &b, kTag));
    // A missing folder leaves ENOENT.
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(mkdir(dir.File("folder.wav").c_str(), 0755), 0);
    errno = 0;
    EXPECT_FALSE(PcmBuffer_WriteWav(dir.File("folder.wav").c_str(), &b, kTag));
    // A folder as target leaves EISDIR.
    EXPECT_EQ(errno, EISDIR);
    errno = 0;
    EXPECT_FALSE(PcmBuffer_WriteWav("/dev/full", &b, kTag));
    // Writes to /dev/full fail with ENOSPC, and the save passes that errno through.
    EXPECT_EQ(errno, ENOSPC);
}

} // namespace
