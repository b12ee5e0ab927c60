// The main view's zoom and overview without a display: the zoom steps and their limits, the
// column kept under the mouse, wheel notches, and each zoomed-out column's min/max over small
// fixtures in both bit depths, read directly and from the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/view/wave_overview.h"

namespace {

constexpr int64_t kTenMinutes = 600LL * 44100; // 26,460,000 frames

// A sound of `frames` frames whose first channel follows `value`; the second channel holds the
// extreme values, which the overview must not see.
PcmBuffer MakeSound(int bits, int channels, int frames, int (*value)(int)) {
    PcmBuffer pcm;
    pcm.channels = channels;
    pcm.samples_per_second = 44100;
    pcm.bits_per_sample = bits;
    pcm.body_count = frames;
    const int bytes = bits / 8;
    pcm.data.resize(size_t(frames) * channels * bytes);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int v =
                c == 0 ? value(i) : (i % 2 ? (bits == 8 ? 255 : 32767) : (bits == 8 ? 0 : -32768));
            const size_t at = (size_t(i) * channels + c) * bytes;
            pcm.data[at] = uint8_t(v & 0xFF);
            if (bytes == 2) pcm.data[at + 1] = uint8_t((v >> 8) & 0xFF);
        }
    }
    return pcm;
}

int Noise16(int i) {
    uint32_t x = uint32_t(i) * 2654435761u;
    x ^= x >> 13;
    return int(int16_t(x & 0xFFFF));
}
int Noise8(int i) {
    return (Noise16(i) >> 8) + 128;
}

// The reference: min and max of the first channel over the column's frames, one by one.
ColumnRange Reference(const PcmBuffer& pcm, int shift, int64_t column) {
    const int64_t begin = column << shift;
    const int64_t end = std::min<int64_t>(pcm.body_count, begin + (int64_t(1) << shift));
    ColumnRange r{1 << 20, -(1 << 20)};
    const int bytes = pcm.bits_per_sample / 8;
    for (int64_t i = begin; i < end; ++i) {
        const uint8_t* s = pcm.data.data() + i * pcm.channels * bytes;
        const int v = bytes == 1 ? s[0] : int(int16_t(uint16_t(s[0]) | (uint16_t(s[1]) << 8)));
        r.low = std::min(r.low, v);
        r.high = std::max(r.high, v);
    }
    return r;
}

TEST(WaveOverview, ColumnsOfASmallFixtureSpanTheirFramesLowestToHighest) {
    // Eight frames at two per column: the first channel only, the last column complete.
    const int values[] = {0, 100, -50, 20, 7, 7, -32768, 32767};
    static const int* table = values;
    PcmBuffer pcm = MakeSound(16, 2, 8, [](int i) { return table[i]; });
    WaveOverview overview;
    ColumnRange out[8];
    ASSERT_EQ(WaveOverview_Columns(&overview, &pcm, 1, 1, 0, 8, out), 4);
    const ColumnRange expected[] = {{0, 100}, {-50, 20}, {7, 7}, {-32768, 32767}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out[k].low, expected[k].low) << k;
        EXPECT_EQ(out[k].high, expected[k].high) << k;
    }
    // Three frames a column (shift 2 = four): the last column holds the rest.
    PcmBuffer seven = MakeSound(8, 1, 7, [](int i) { return 10 + 30 * i; });
    ASSERT_EQ(WaveOverview_Columns(&overview, &seven, 1, 2, 0, 8, out), 2);
    EXPECT_EQ(out[0].low, 10);
    EXPECT_EQ(out[0].high, 100);
    EXPECT_EQ(out[1].low, 130);
    EXPECT_EQ(out[1].high, 190);
}

TEST(WaveOverview, EveryShiftMatchesTheFrameByFrameReference) {
    struct Case {
        int bits;
        int channels;
        int frames;
    };
    const Case cases[] = {{.bits = 16, .channels = 1, .frames = 70001},
                          {.bits = 16, .channels = 2, .frames = 40000},
                          {.bits = 8, .channels = 1, .frames = 65537},
                          {.bits = 8, .channels = 2, .frames = 300}};
    for (const Case& c : cases) {
        PcmBuffer pcm = MakeSound(c.bits, c.channels, c.frames, c.bits == 8 ? Noise8 : Noise16);
        WaveOverview overview;
        for (int shift = 1; shift <= 17; ++shift) {
            SCOPED_TRACE(testing::Message() << c.bits << "-bit, " << c.channels << " channels, "
                                            << c.frames << " frames, shift " << shift);
            const int64_t columns = ViewZoom_Columns(c.frames, shift);
            // Views of 50 columns from the start, the middle and the end.
            for (const int64_t first :
                 {int64_t(0), columns / 2, std::max<int64_t>(0, columns - 3)}) {
                std::vector<ColumnRange> out(50);
                const int32_t n =
                    WaveOverview_Columns(&overview, &pcm, 7, shift, first, 50, out.data());
                ASSERT_EQ(n, std::min<int64_t>(50, columns - first));
                for (int32_t k = 0; k < n; ++k) {
                    const ColumnRange r = Reference(pcm, shift, first + k);
                    ASSERT_EQ(out[size_t(k)].low, r.low) << "column " << first + k;
                    ASSERT_EQ(out[size_t(k)].high, r.high) << "column " << first + k;
                }
            }
        }
    }
}

TEST(WaveOverview, ASoundRewrittenInPlaceIsSummarisedAgain) {
    PcmBuffer pcm = MakeSound(16, 1, 4096, [](int) { return 0; });
    WaveOverview overview;
    ColumnRange out[1];
    ASSERT_EQ(WaveOverview_Columns(&overview, &pcm, 1, 12, 0, 1, out), 1);
    EXPECT_EQ(out[0].high, 0);
    // A Build of the same length writes the same bytes' place: only the generation tells.
    pcm.data[2000] = 0x34;
    pcm.data[2001] = 0x12;
    ASSERT_EQ(WaveOverview_Columns(&overview, &pcm, 1, 12, 0, 1, out), 1);
    EXPECT_EQ(out[0].high, 0); // the same generation keeps the summary
    ASSERT_EQ(WaveOverview_Columns(&overview, &pcm, 2, 12, 0, 1, out), 1);
    EXPECT_EQ(out[0].high, 0x1234);
    // Bytes beyond the data are never read: the body is cut to them.
    pcm.body_count = 1000000;
    EXPECT_EQ(WaveOverview_Frames(&pcm), 4096);
    EXPECT_EQ(WaveOverview_Columns(&overview, &pcm, 2, 12, 1, 1, out), 0);
    PcmBuffer empty;
    EXPECT_EQ(WaveOverview_Columns(&overview, &empty, 3, 9, 0, 1, out), 0);
}

TEST(ViewZoom, StepsOutDoubleTheFramesPerColumnUntilTheWholeSoundFits) {
    const struct {
        int64_t frames;
        int32_t width;
        int32_t max_shift;
    } cases[] = {
        {.frames = 0, .width = 320, .max_shift = 0},
        {.frames = 320, .width = 320, .max_shift = 0},
        {.frames = 321, .width = 320, .max_shift = 1},
        {.frames = 640, .width = 320, .max_shift = 1},
        {.frames = 641, .width = 320, .max_shift = 2},
        {.frames = 44100, .width = 320, .max_shift = 8},        // 44100 / 256 = 173 columns
        {.frames = kTenMinutes, .width = 320, .max_shift = 17}, // 26,460,000 / 131072 = 202 columns
        {.frames = kTenMinutes,
         .width = 1920,
         .max_shift = 14}, // 26,460,000 / 16384 = 1615 columns
        {.frames = 1000, .width = 0, .max_shift = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames in " << c.width);
        const int32_t shift = ViewZoom_MaxShift(c.frames, c.width);
        EXPECT_EQ(shift, c.max_shift);
        if (c.width > 0) {
            EXPECT_LE(ViewZoom_Columns(c.frames, shift), c.width);
            if (shift > 0) {
                EXPECT_GT(ViewZoom_Columns(c.frames, shift - 1), c.width);
            }
            EXPECT_EQ(ViewZoom_MaxPosition(c.frames, shift, c.width), 0);
        }
    }
    EXPECT_EQ(ViewZoom_Columns(kTenMinutes, 0), kTenMinutes);
    EXPECT_EQ(ViewZoom_Columns(7, 2), 2);
    EXPECT_EQ(ViewZoom_MaxPosition(kTenMinutes, 0, 320), kTenMinutes - 320);
    EXPECT_EQ(ViewZoom_MaxPosition(kTenMinutes, 10, 320), 25840 - 320);
}

TEST(ViewZoom, TheFrameUnderTheMouseStaysUnderItAsFarAsTheEndsAllow) {
    const struct {
        const char* what;
        int64_t position;
        int32_t anchor, shift, new_shift;
        int32_t expected;
    } cases[] = {
        // Column 100 + 60 = 160 at 1:1 is frame 160; at shift 1 it is column 80, under x 60.
        {.what = "one step out",
         .position = 100,
         .anchor = 60,
         .shift = 0,
         .new_shift = 1,
         .expected = 20},
        {.what = "back in",
         .position = 20,
         .anchor = 60,
         .shift = 1,
         .new_shift = 0,
         .expected = 100},
        // Frame (1000 + 200) * 8 = 9600; at shift 5 column 300, under x 200.
        {.what = "three steps out",
         .position = 1000,
         .anchor = 200,
         .shift = 3,
         .new_shift = 5,
         .expected = 100},
        {.what = "out near the start clamps to 0",
         .position = 10,
         .anchor = 300,
         .shift = 0,
         .new_shift = 4,
         .expected = 0},
        // At shift 17 the ten-minute sound fits 320 columns: position 0 whatever the anchor.
        {.what = "all the way out",
         .position = 5000000,
         .anchor = 160,
         .shift = 0,
         .new_shift = 17,
         .expected = 0},
        // In at the end of the sound: the last view at 1:1 at most.
        {.what = "in at the end",
         .position = 200,
         .anchor = 300,
         .shift = 17,
         .new_shift = 0,
         .expected = int32_t(kTenMinutes - 320)},
        {.what = "in from the middle",
         .position = 50,
         .anchor = 100,
         .shift = 17,
         .new_shift = 0,
         .expected = int32_t((150LL << 17) - 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ViewZoom_Anchor(c.position, c.anchor, c.shift, c.new_shift, kTenMinutes, 320),
                  c.expected);
    }
}

TEST(ViewZoom, WheelDeltasMakeWholeNotchesAndATurnBackStartsAgain) {
    WheelSteps steps;
    EXPECT_EQ(WheelSteps_Add(&steps, 120), 1);
    EXPECT_EQ(WheelSteps_Add(&steps, -240), -2);
    // A touchpad's small deltas: a notch after 120 units.
    EXPECT_EQ(WheelSteps_Add(&steps, 50), 0);
    EXPECT_EQ(WheelSteps_Add(&steps, 50), 0);
    EXPECT_EQ(WheelSteps_Add(&steps, 50), 1);
    EXPECT_EQ(steps.rest, 30);
    EXPECT_EQ(WheelSteps_Add(&steps, -100), 0); // the other way: the 30 are dropped
    EXPECT_EQ(WheelSteps_Add(&steps, -20), -1);
    EXPECT_EQ(WheelSteps_Add(&steps, 0), 0);
}

} // namespace
