// The spectra and the spectrogram (engine/analysis/frequency_analysis.h): a sine peaks in its bin
// and in the row that the log-frequency mapping gives its frequency, silence stays at the floor,
// the rows divide the range in equal ratios, PCM buffers become mono floats, and bad settings fail.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "engine/analysis/frequency_analysis.h"
#include "engine/sources/pcm_buffer.h"

namespace {

// Builds `count` samples of amplitude·sin(2π·hz·i/rate), starting at phase zero, so a frame of any
// length holds a tone whose bin is known in advance.
std::vector<float> Sine(double hz, double amplitude, int32_t rate, int64_t count) {
    std::vector<float> samples(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    return samples;
}

// Returns the index of the first largest magnitude; with several equal maxima the lowest bin wins.
int32_t LoudestBin(const std::vector<float>& magnitudes) {
    return static_cast<int32_t>(std::max_element(magnitudes.begin(), magnitudes.end()) -
                                magnitudes.begin());
}

TEST(Spectrum, SinePeaksInItsBinAtItsAmplitude) {
    struct Case {
        double hz;
        int32_t size;
        int32_t rate;
    };
    // On a bin and between two bins, at two sizes and two rates.
    for (const Case c : {Case{.hz = 1000.0, .size = 1024, .rate = 44100},
                         Case{.hz = 440.0, .size = 4096, .rate = 48000},
                         Case{.hz = 15000.0, .size = 256, .rate = 44100},
                         Case{.hz = 100.0, .size = 65536, .rate = 22050}}) {
        SCOPED_TRACE(c.hz);
        const std::vector<float> frame = Sine(c.hz, 0.5, c.rate, c.size);
        std::vector<float> magnitudes;
        ASSERT_TRUE(Spectrum_Magnitudes(frame.data(), c.size, &magnitudes));
        // A real frame of `size` samples gives size/2 + 1 magnitudes, from 0 Hz up to the Nyquist
        // frequency: 513 for a 1024-sample frame.
        ASSERT_EQ(magnitudes.size(), static_cast<size_t>(c.size / 2 + 1));
        const int32_t bin = LoudestBin(magnitudes);
        // The loudest bin must lie within half of bin 1's frequency of the tone, which means the
        // peak is the nearest bin and not one beside it.
        EXPECT_LE(std::abs(Spectrum_BinHz(bin, c.size, c.rate) - c.hz),
                  Spectrum_BinHz(1, c.size, c.rate) / 2 + 1e-9);
        // Hann's scalloping loses at most 1.5 dB between bins.
        EXPECT_LE(magnitudes[bin], 0.5f * 1.01f);
        // 0.84 is about −1.5 dB (10^(−1.5/20) ≈ 0.841), so a sine of amplitude 0.5 must read
        // between 0.42 and 0.505 wherever it falls between bins.
        EXPECT_GE(magnitudes[bin], 0.5f * 0.84f);
        // Far from the peak the window keeps the leakage low.
        EXPECT_LT(magnitudes[(bin + c.size / 4) % (c.size / 2)], 0.5f * 1e-3f);
    }
}

TEST(Spectrum, FrameSizeMustBeAPowerOfTwoInRange) {
    // The frame holds twice the largest size, so every size tried can be read without running past
    // the buffer.
    const std::vector<float> frame(kSpectrumMaxFrame * 2, 0.0f);
    // The output starts non-empty, so the check that it is empty afterwards shows that a refusal
    // clears it.
    std::vector<float> magnitudes = {1.0f};
    // 8 is a power of two and is still refused for being below the range; 1000 and 1023 are not
    // powers of two; twice the maximum is above the range; −16 is negative.
    for (const int32_t size : {0, 8, 1000, 1023, kSpectrumMaxFrame * 2, -16}) {
        EXPECT_FALSE(Spectrum_Magnitudes(frame.data(), size, &magnitudes)) << size;
        EXPECT_TRUE(magnitudes.empty());
    }
    // A null frame is refused even with a valid size.
    EXPECT_FALSE(Spectrum_Magnitudes(nullptr, 1024, &magnitudes));
}

// With 90 rows from 40 Hz to 20 kHz each row spans the ratio 500^(1/90) ≈ 1.0715, about 7 %, and
// an octave covers 90·ln 2/ln 500 ≈ 10.0 rows.
TEST(Spectrogram, RowsDivideTheRangeInEqualRatios) {
    const double low = 40.0, high = 20000.0;
    const int32_t rows = 90;
    EXPECT_DOUBLE_EQ(Spectrogram_RowEdgeHz(0, rows, low, high), low);
    EXPECT_NEAR(Spectrogram_RowEdgeHz(rows, rows, low, high), high, 1e-9);
    // The first row's ratio serves as the reference that every other row must match to 1e-12.
    const double ratio = Spectrogram_RowEdgeHz(1, rows, low, high) / low;
    for (int32_t row = 0; row < rows; ++row) {
        const double lower = Spectrogram_RowEdgeHz(row, rows, low, high);
        const double upper = Spectrogram_RowEdgeHz(row + 1, rows, low, high);
        EXPECT_NEAR(upper / lower, ratio, 1e-12);
        // The band's centre, in equal ratio, maps back to the row.
        EXPECT_EQ(Spectrogram_RowOfHz(std::sqrt(lower * upper), rows, low, high), row);
    }
    // Each octave takes the same number of rows: 1 kHz to 2 kHz as many as 5 to 10 kHz.
    const int32_t octave_low =
        Spectrogram_RowOfHz(2000.0, rows, low, high) - Spectrogram_RowOfHz(1000.0, rows, low, high);
    const int32_t octave_high = Spectrogram_RowOfHz(10000.0, rows, low, high) -
                                Spectrogram_RowOfHz(5000.0, rows, low, high);
    // Row indices are whole numbers, so two octaves holding the same span of rows may still differ
    // by one row.
    EXPECT_NEAR(octave_low, octave_high, 1);
    // 39 Hz lies below the range, and 20000 Hz, the top edge itself, falls outside it too: a row
    // covers its lower edge but not its upper one, and NaN belongs to no row.
    EXPECT_EQ(Spectrogram_RowOfHz(39.0, rows, low, high), -1);
    EXPECT_EQ(Spectrogram_RowOfHz(20000.0, rows, low, high), -1);
    EXPECT_EQ(Spectrogram_RowOfHz(NAN, rows, low, high), -1);
}

// A one-second sine at amplitude 0.25 goes into a grid of 32 columns by 64 rows, 2048 levels in
// all, stored in `level_db`.
TEST(Spectrogram, SineLightsItsRowInEveryColumn) {
    const int32_t rate = 44100;
    SpectrogramSettings settings;
    settings.columns = 32;
    settings.rows = 64;
    for (const double hz : {110.0, 1000.0, 7000.0}) {
        SCOPED_TRACE(hz);
        const std::vector<float> sound = Sine(hz, 0.25, rate, rate);
        SpectrogramGrid grid;
        ASSERT_TRUE(Spectrogram_Compute(sound.data(), static_cast<int64_t>(sound.size()), rate,
                                        settings, &grid));
        ASSERT_EQ(grid.level_db.size(), size_t{32 * 64});
        const int32_t expected = Spectrogram_RowOfHz(hz, grid.rows, grid.low_hz, grid.high_hz);
        // The first and last columns' frames reach past the ends (half zeros); the inner ones
        // are whole.
        for (int32_t column = 1; column + 1 < grid.columns; ++column) {
            // The search starts at row 0 and replaces it only on a strictly louder row, so ties
            // keep the lower row.
            int32_t loudest = 0;
            for (int32_t row = 1; row < grid.rows; ++row)
                if (grid.Level(column, row) > grid.Level(column, loudest)) loudest = row;
            EXPECT_NEAR(loudest, expected, 1) << "column " << column;
            // 0.25 is -12 dB.
            EXPECT_NEAR(grid.Level(column, loudest), -12.0f, 1.6f);
            // Two octaves away the level is far down.
            const int32_t away = Spectrogram_RowOfHz(hz < 5000 ? hz * 4 : hz / 4, grid.rows,
                                                     grid.low_hz, grid.high_hz);
            EXPECT_LT(grid.Level(column, away), -60.0f);
        }
    }
}

// A full-scale 2 kHz sine fills the first half second and zeros fill the second, so early columns
// sit near 0 dB and late ones have nothing to show.
TEST(Spectrogram, SoundThatStopsDarkensItsLaterColumns) {
    const int32_t rate = 44100;
    std::vector<float> sound = Sine(2000.0, 1.0, rate, rate);
    std::fill(sound.begin() + rate / 2, sound.end(), 0.0f);
    SpectrogramSettings settings;
    settings.columns = 20;
    SpectrogramGrid grid;
    ASSERT_TRUE(Spectrogram_Compute(sound.data(), rate, rate, settings, &grid));
    const int32_t row = Spectrogram_RowOfHz(2000.0, grid.rows, grid.low_hz, grid.high_hz);
    // Column 2's frame lies wholly in the tone, so its level must stay within 3 dB of full scale.
    EXPECT_GT(grid.Level(2, row), -3.0f);
    // Column 17 of 20 lies well past the half-way sample 22050, so its frame sees only zeros, and
    // its level must equal the default floor exactly, not merely come near it.
    EXPECT_EQ(grid.Level(17, row), settings.floor_db);
}

// A floor of −80 dB is set so that the expected level differs from the default.
TEST(Spectrogram, SilenceAndAnEmptySoundStayAtTheFloor) {
    SpectrogramSettings settings;
    settings.floor_db = -80.0f;
    const std::vector<float> silence(10000, 0.0f);
    SpectrogramGrid grid;
    ASSERT_TRUE(Spectrogram_Compute(silence.data(), 10000, 44100, settings, &grid));
    ASSERT_EQ(grid.level_db.size(), static_cast<size_t>(settings.columns * settings.rows));
    for (const float level : grid.level_db)
        ASSERT_EQ(level, -80.0f);
    // A null sound with zero samples is accepted and still gives a whole grid at the floor.
    ASSERT_TRUE(Spectrogram_Compute(nullptr, 0, 44100, settings, &grid));
    ASSERT_EQ(grid.level_db.size(), static_cast<size_t>(settings.columns * settings.rows));
    for (const float level : grid.level_db)
        ASSERT_EQ(level, -80.0f);
}

// At 11025 Hz the Nyquist frequency is 5512.5 Hz, and the default top above it is lowered to that
// value in the grid.
TEST(Spectrogram, TopIsHeldAtNyquistAndBadSettingsFail) {
    const std::vector<float> sound(4096, 0.1f);
    SpectrogramGrid grid;
    SpectrogramSettings settings;
    ASSERT_TRUE(Spectrogram_Compute(sound.data(), 4096, 11025, settings, &grid));
    EXPECT_DOUBLE_EQ(grid.high_hz, 11025 / 2.0);

    struct Case {
        const char* what;
        void (*change)(SpectrogramSettings*);
    };
    // Each case changes one field of the default settings through a lambda without captures, so it
    // converts to the plain function pointer in `Case`.
    const Case cases[] = {
        {.what = "frame size", .change = [](SpectrogramSettings* s) { s->frame_size = 1000; }},
        {.what = "no columns", .change = [](SpectrogramSettings* s) { s->columns = 0; }},
        {.what = "too many rows", .change = [](SpectrogramSettings* s) { s->rows = 5000; }},
        {.what = "low at zero", .change = [](SpectrogramSettings* s) { s->low_hz = 0.0; }},
        {.what = "low above Nyquist",
         .change = [](SpectrogramSettings* s) { s->low_hz = 30000.0; }},
        {.what = "NaN top", .change = [](SpectrogramSettings* s) { s->high_hz = NAN; }},
    };
    for (const Case& c : cases) {
        SpectrogramSettings bad;
        c.change(&bad);
        EXPECT_FALSE(Spectrogram_Compute(sound.data(), 4096, 44100, bad, &grid)) << c.what;
        // A refused computation leaves the grid empty, including when the same grid held a result
        // before.
        EXPECT_TRUE(grid.level_db.empty()) << c.what;
    }
    // A sample rate of zero is refused, and so is a null sound when it claims samples.
    EXPECT_FALSE(Spectrogram_Compute(sound.data(), 4096, 0, settings, &grid));
    EXPECT_FALSE(Spectrogram_Compute(nullptr, 10, 44100, settings, &grid));
}

// The 16-bit stereo frames (16384, −16384) and (32767, 32767) average to 0 and to 32767/32768, so
// the channels are averaged and full scale is divided by 32768.
TEST(Spectrogram, PcmBuffersBecomeMonoAtFullScale) {
    PcmBuffer stereo16;
    stereo16.channels = 2;
    stereo16.bits_per_sample = 16;
    stereo16.samples_per_second = 44100;
    stereo16.body_count = 2;
    // (16384, -16384) and (32767, 32767): little-endian.
    stereo16.data = {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F, 0xFF, 0x7F};
    std::vector<float> mono;
    ASSERT_TRUE(Spectrogram_PcmMono(stereo16, &mono));
    ASSERT_EQ(mono.size(), 2u);
    EXPECT_FLOAT_EQ(mono[0], 0.0f);
    EXPECT_FLOAT_EQ(mono[1], 32767.0f / 32768.0f);

    // 8-bit samples are unsigned around 128: 128 gives 0, 0 gives −1 and 192 gives 64/128 = 0.5,
    // and the head, body and tail frames all appear in the output, in that order.
    PcmBuffer mono8;
    mono8.channels = 1;
    mono8.bits_per_sample = 8;
    mono8.head_count = 1;
    mono8.body_count = 1;
    mono8.tail_count = 1;
    mono8.data = {128, 0, 192};
    ASSERT_TRUE(Spectrogram_PcmMono(mono8, &mono));
    EXPECT_EQ(mono, (std::vector<float>{0.0f, -1.0f, 0.5f}));

    // Data shorter than the counts, or an unknown format, is refused.
    PcmBuffer short_data = mono8;
    // Two body frames plus one head and one tail frame need 4 bytes, but only 3 are there.
    short_data.body_count = 2;
    EXPECT_FALSE(Spectrogram_PcmMono(short_data, &mono));
    EXPECT_TRUE(mono.empty());
    // Only the bit depth changes from a buffer that converts, so 24 bits is refused because of the
    // depth alone.
    PcmBuffer bits24 = stereo16;
    bits24.bits_per_sample = 24;
    EXPECT_FALSE(Spectrogram_PcmMono(bits24, &mono));
}

} // namespace
