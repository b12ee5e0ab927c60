/*
 * Turns the first channel of a PCM buffer into one low/high range per pixel column, and holds the
 * zoom and wheel arithmetic that picks those columns. A column covers 2^shift frames. Below shift
 * 8 each column is scanned straight from the samples. From shift 8 up, WaveOverview_Columns reads
 * one pair from a cached pyramid that Build makes. Level k of that pyramid holds the min/max of
 * each block of 2^(8+k) frames. The pyramid is rebuilt whenever SameSound finds that the buffer,
 * its format or the generation differs from what it was made from.
 */
#include "engine/view/wave_overview.h"

#include <algorithm>

namespace {

constexpr int32_t kBaseShift = 8; // the summary's finest blocks: 256 frames
constexpr int32_t kMaxShift = 32; // beyond any int32 frame count

// First-channel value of frame i.
inline int32_t Sample(const uint8_t* data, int64_t frame_bytes, bool eight_bit, int64_t i) {
    // Frames are interleaved, so channel 0 of frame i starts i * frame_bytes in; 16-bit samples
    // are little-endian and sign-extended, 8-bit ones stay unsigned 0..255.
    const uint8_t* sample = data + i * frame_bytes;
    if (eight_bit) return sample[0];
    return int16_t(uint16_t(sample[0]) | (uint16_t(sample[1]) << 8));
}

// Low and high over frames [begin, end), end > begin.
ColumnRange Scan(const uint8_t* data, int64_t frame_bytes, bool eight_bit, int64_t begin,
                 int64_t end) {
    // Seeded from the first frame, which is why the range must hold at least one frame.
    int32_t low = Sample(data, frame_bytes, eight_bit, begin);
    int32_t high = low;
    for (int64_t i = begin + 1; i < end; ++i) {
        const int32_t v = Sample(data, frame_bytes, eight_bit, i);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return ColumnRange{low, high};
}

// The pointer and size catch a reallocated or resized buffer; the generation catches samples
// rewritten in place in the same buffer.
bool SameSound(const WaveOverview* o, const PcmBuffer* pcm, uint32_t generation, int64_t frames) {
    return o->data == pcm->data.data() && o->size == pcm->data.size() && o->frames == frames &&
           o->channels == pcm->channels && o->bits == pcm->bits_per_sample &&
           o->generation == generation;
}

// The base level from the samples, then each coarser level from pairs of the one below, up to
// one block for the whole sound.
void Build(WaveOverview* o, const PcmBuffer* pcm, uint32_t generation, int64_t frames) {
    WaveOverview_Release(o);
    o->data = pcm->data.data();
    o->size = pcm->data.size();
    o->frames = frames;
    o->channels = pcm->channels;
    o->bits = pcm->bits_per_sample;
    o->generation = generation;
    const bool eight_bit = pcm->bits_per_sample == 8;
    const int64_t frame_bytes = int64_t(std::max(pcm->channels, 1)) * (eight_bit ? 1 : 2);
    const int64_t block = int64_t(1) << kBaseShift;
    // Rounded up so a partial last block still gets a pair: 1000 frames give 4 blocks, the last
    // one of 232 frames.
    const int64_t blocks = (frames + block - 1) / block;
    std::vector<int16_t> base(size_t(blocks) * 2);
    for (int64_t b = 0; b < blocks; ++b) {
        const ColumnRange r = Scan(pcm->data.data(), frame_bytes, eight_bit, b * block,
                                   std::min(frames, (b + 1) * block));
        base[size_t(b) * 2] = int16_t(r.low);
        base[size_t(b) * 2 + 1] = int16_t(r.high);
    }
    o->levels.push_back(std::move(base));
    // Each pass halves the block count, rounding up, until one pair covers the whole sound: 4
    // blocks become 2, then 1; 3 blocks become 2, the second a copy of the lone third pair.
    while (o->levels.back().size() > 2) {
        const std::vector<int16_t>& below = o->levels.back();
        const size_t count = below.size() / 2;
        std::vector<int16_t> level(((count + 1) / 2) * 2);
        // Blocks j and j + 1 below merge into output block j / 2, whose pair starts at index (j /
        // 2) * 2 = j.
        for (size_t j = 0; j < count; j += 2) {
            int16_t low = below[j * 2];
            int16_t high = below[j * 2 + 1];
            if (j + 1 < count) {
                low = std::min(low, below[j * 2 + 2]);
                high = std::max(high, below[j * 2 + 3]);
            }
            level[j] = low;
            level[j + 1] = high;
        }
        o->levels.push_back(std::move(level));
    }
}

} // namespace

int64_t ViewZoom_Columns(int64_t frames, int32_t shift) {
    if (frames <= 0) return 0;
    shift = std::clamp(shift, 0, kMaxShift);
    // Rounds up without adding 2^shift first, so a large shift cannot overflow: 1000 frames at
    // shift 8 give (999 >> 8) + 1 = 4 columns.
    return ((frames - 1) >> shift) + 1;
}

int32_t ViewZoom_MaxShift(int64_t frames, int32_t width) {
    if (width <= 0) return 0;
    int32_t shift = 0;
    // For example, 1000 frames in 300 pixels give 1000 columns at shift 0, 500 at shift 1 and 250
    // at shift 2, so the result is 2.
    while (shift < kMaxShift && ViewZoom_Columns(frames, shift) > width)
        ++shift;
    return shift;
}

int64_t ViewZoom_MaxPosition(int64_t frames, int32_t shift, int32_t width) {
    return std::max<int64_t>(0, ViewZoom_Columns(frames, shift) - std::max(width, 0));
}

int32_t ViewZoom_Anchor(int64_t position, int32_t anchor, int32_t shift, int32_t new_shift,
                        int64_t frames, int32_t width) {
    shift = std::clamp(shift, 0, kMaxShift);
    new_shift = std::clamp(new_shift, 0, kMaxShift);
    const int64_t column = std::max<int64_t>(0, position + anchor);
    // The first frame of the anchored column; a zoom in keeps it at the column's start.
    const int64_t frame = column << shift;
    const int64_t first = (frame >> new_shift) - anchor;
    const int64_t max = ViewZoom_MaxPosition(frames, new_shift, width);
    return int32_t(std::clamp<int64_t>(first, 0, std::min<int64_t>(max, INT32_MAX)));
}

int32_t WheelSteps_Add(WheelSteps* steps, int32_t delta) {
    // A turn back discards what was gathered the other way.
    if ((steps->rest > 0 && delta < 0) || (steps->rest < 0 && delta > 0)) steps->rest = 0;
    const int64_t total = int64_t(steps->rest) + delta;
    // Division truncates toward zero, so the rest keeps the sign of the total: 300 gives 2 notches
    // and a rest of 60.
    const int64_t notches = total / kWheelNotch;
    steps->rest = int32_t(total - notches * kWheelNotch);
    return int32_t(std::clamp<int64_t>(notches, -1000, 1000));
}

int64_t WaveOverview_Frames(const PcmBuffer* pcm) {
    if (pcm == nullptr || pcm->data.empty() || pcm->body_count <= 0) return 0;
    const int64_t frame_bytes =
        int64_t(std::max(pcm->channels, 1)) * (pcm->bits_per_sample == 8 ? 1 : 2);
    // A body_count larger than the bytes hold is cut to the whole frames present: 16-bit stereo
    // counts 4 bytes per frame.
    return std::min<int64_t>(pcm->body_count, int64_t(pcm->data.size()) / frame_bytes);
}

int32_t WaveOverview_Columns(WaveOverview* overview, const PcmBuffer* pcm, uint32_t generation,
                             int32_t shift, int64_t first, int32_t count, ColumnRange* out) {
    const int64_t frames = WaveOverview_Frames(pcm);
    shift = std::clamp(shift, 0, kMaxShift);
    if (first < 0 || count <= 0) return 0;
    const int64_t columns = ViewZoom_Columns(frames, shift);
    if (first >= columns) return 0;
    const int32_t n = int32_t(std::min<int64_t>(count, columns - first));
    // Columns of up to 128 frames are cheap enough to scan on every call and need no summary.
    if (shift < kBaseShift) {
        const bool eight_bit = pcm->bits_per_sample == 8;
        const int64_t frame_bytes = int64_t(std::max(pcm->channels, 1)) * (eight_bit ? 1 : 2);
        for (int32_t k = 0; k < n; ++k) {
            const int64_t begin = (first + k) << shift;
            out[k] = Scan(pcm->data.data(), frame_bytes, eight_bit, begin,
                          std::min(frames, begin + (int64_t(1) << shift)));
        }
        return n;
    }
    if (overview->levels.empty() || !SameSound(overview, pcm, generation, frames))
        Build(overview, pcm, generation, frames);
    // A column at this shift is one block of its level (the top level covers all frames).
    const size_t level = std::min(size_t(shift - kBaseShift), overview->levels.size() - 1);
    const std::vector<int16_t>& pairs = overview->levels[level];
    for (int32_t k = 0; k < n; ++k) {
        const size_t at = size_t(first + k) * 2;
        out[k] = ColumnRange{pairs[at], pairs[at + 1]};
    }
    return n;
}

// Assigning a fresh struct frees the levels' memory and clears the recorded source, so the next
// wide-column call rebuilds the summary.
void WaveOverview_Release(WaveOverview* overview) {
    *overview = WaveOverview{};
}
