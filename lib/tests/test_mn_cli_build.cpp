// murmelnoise-cli build against the library: at every rate and depth the WAV file's samples are
// mn_render's bytes, in a format-1 (PCM) or format-3 (float) file with a fact chunk; at the
// editor's qualities the file is what it always was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mn_test_designs.h"
#include "murmelnoise/murmelnoise.h"

namespace {

const std::string kCli = MN_TEST_BIN_DIR "/murmelnoise-cli";

// Little-endian 32-bit read; the top byte is widened to uint32_t first, because a byte of 0x80 or
// more shifted left by 24 does not fit in an int.
uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The chunks of a RIFF WAVE file by their ids (the first of each id).
struct WavChunks {
    // A real body never starts at 0, because the RIFF header alone takes 12 bytes.
    size_t fmt = 0, fact = 0, data = 0; // offsets of the chunks' bodies; 0: missing
    uint32_t fact_size = 0, data_size = 0;
};
// Walks the chunks after the 12-byte RIFF/WAVE header and records the first fmt, fact and data
// chunks; a file without that header leaves every offset at 0.
WavChunks Chunks(const std::vector<unsigned char>& wav) {
    WavChunks c;
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
        std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
        return c;
    size_t at = 12;
    // Stops once fewer than 8 bytes remain for a chunk header; a data body that runs past the end
    // is caught later by the size check before the comparison.
    while (at + 8 <= wav.size()) {
        const uint32_t size = U32(wav, at + 4);
        const std::string id(reinterpret_cast<const char*>(wav.data() + at), 4);
        if (id == "fmt " && c.fmt == 0) c.fmt = at + 8;
        if (id == "fact" && c.fact == 0) {
            c.fact = at + 8;
            c.fact_size = size;
        }
        if (id == "data" && c.data == 0) {
            c.data = at + 8;
            c.data_size = size;
        }
        // A body of odd size carries one pad byte: a 5-byte chunk at 12 puts the next header at 12
        // + 8 + 5 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    return c;
}

TEST(MnCliBuild, EveryRateAndDepthWritesTheLibrarysBytes) {
    // mkdtemp replaces the XXXXXX in place, so afterwards the array holds the name of the
    // directory it created.
    char dir_template[] = "/tmp/mn-cli-build.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string design_path = std::string(MN_TEST_DATA_DIR) + "/rich.qvnoise";
    mn_design* design = mn_design_load(design_path.c_str(), nullptr, 0);
    ASSERT_NE(design, nullptr);

    struct Case {
        int channels, rate, bits;
    };
    const Case cases[] = {
        {2, 8000, 8},    {1, 8000, 32},  {2, 11025, 8},  {1, 11025, 16}, {2, 22050, 32},
        {1, 22050, 8},   {2, 44100, 16}, {1, 44100, 32}, {2, 48000, 16}, {1, 48000, 8},
        {2, 48000, 32},  {1, 88200, 16}, {2, 96000, 32}, {1, 32000, 16}, {2, 192000, 16},
        {1, 192000, 32}, {2, 12345, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.rate) + " Hz, " +
                     std::to_string(c.bits) + " bits");
        const std::string out = dir + "/out.wav";
        // Each path is put in single quotes so that the shell sees it as one word.
        const std::string command = "'" + kCli + "' build '" + design_path + "' '" + out +
                                    "' --channels " + std::to_string(c.channels) + " --rate " +
                                    std::to_string(c.rate) + " --bits " + std::to_string(c.bits);
        const int status = std::system(command.c_str());
        // std::system gives -1 if no shell ran; otherwise the wait status must show a normal exit
        // with code 0.
        ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        const std::vector<unsigned char> wav = MnReadFile(out);
        const WavChunks chunks = Chunks(wav);
        ASSERT_NE(chunks.fmt, 0u);
        ASSERT_NE(chunks.data, 0u);
        // The format tag is 3 (float) for 32 bits and 1 (PCM) otherwise. For example, 2 channels
        // at 48000 Hz and 32 bits give a byte rate of 384000 and a block align of 8.
        EXPECT_EQ(U16(wav, chunks.fmt), c.bits == 32 ? 3 : 1);
        EXPECT_EQ(U16(wav, chunks.fmt + 2), c.channels);
        EXPECT_EQ(U32(wav, chunks.fmt + 4), static_cast<uint32_t>(c.rate));
        EXPECT_EQ(U32(wav, chunks.fmt + 8),
                  static_cast<uint32_t>(c.rate * c.channels * c.bits / 8));
        EXPECT_EQ(U16(wav, chunks.fmt + 12), c.channels * c.bits / 8);
        EXPECT_EQ(U16(wav, chunks.fmt + 14), c.bits);
        // Float files need the fact chunk; every file of the program has one.
        const size_t frames = mn_render_frames(design, c.rate);
        // The fact body is a single 32-bit count, which must equal the frame count from
        // mn_render_frames.
        ASSERT_NE(chunks.fact, 0u);
        EXPECT_EQ(chunks.fact_size, 4u);
        EXPECT_EQ(U32(wav, chunks.fact), frames);

        const mn_format format{c.channels, c.rate, c.bits};
        std::vector<unsigned char> expected(mn_render_size(design, format));
        ASSERT_EQ(mn_render(design, format, expected.data(), expected.size()), 0);
        ASSERT_EQ(chunks.data_size, expected.size());
        // Checked before std::equal so that the comparison never reads past the end of the file.
        ASSERT_LE(chunks.data + expected.size(), wav.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wav.begin() + chunks.data));
        std::remove(out.c_str());
    }
    mn_design_free(design);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
