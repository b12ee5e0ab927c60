// Frame spectra and spectrograms over FFTW's single-precision real transform.
//
// Sections: the FFT (plan, window); one frame; the log-frequency grid; PCM to mono.
#include "engine/analysis/frequency_analysis.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>
#include <mutex>

#include "engine/sources/pcm_buffer.h"

namespace {

// ---- The FFT ------------------------------------------------------------------------------

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex g_planner_lock;

// A frame size must lie within the spectrum limits and be a power of two: for 1024, 1024 & 1023 is
// 0, while for 1000 the bit test is non-zero.
bool IsFrameSize(int32_t size) {
    return size >= kSpectrumMinFrame && size <= kSpectrumMaxFrame && (size & (size - 1)) == 0;
}

// One real-to-complex transform of a fixed size with its buffers and Hann window; `ok` is
// false when FFTW could not allocate or plan.
class FrameTransform {
  public:
    // If either FFTW allocation fails, the constructor returns with plan_ still null, so ok() is
    // false and Run must not be called; the complex buffer holds size / 2 + 1 bins, the
    // non-redundant half of a real transform.
    explicit FrameTransform(int32_t size) : size_(size) {
        input_ = fftwf_alloc_real(static_cast<size_t>(size));
        output_ = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
        if (input_ == nullptr || output_ == nullptr) return;
        {
            const std::lock_guard<std::mutex> hold(g_planner_lock);
            plan_ = fftwf_plan_dft_r2c_1d(size, input_, output_, FFTW_ESTIMATE);
        }
        window_.resize(static_cast<size_t>(size));
        double sum = 0.0;
        for (int32_t i = 0; i < size; ++i) {
            // Periodic Hann: its sum is exactly size / 2.
            window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / size));
            sum += window_[i];
        }
        // A sine of amplitude A on a bin gives |X| = A * sum / 2.
        scale_ = static_cast<float>(2.0 / sum);
    }
    ~FrameTransform() {
        if (plan_ != nullptr) {
            const std::lock_guard<std::mutex> hold(g_planner_lock);
            fftwf_destroy_plan(plan_);
        }
        fftwf_free(input_);
        fftwf_free(output_);
    }
    FrameTransform(const FrameTransform&) = delete;
    FrameTransform& operator=(const FrameTransform&) = delete;

    bool ok() const { return plan_ != nullptr; }

    // The window is applied to frame[0 .. size) (null or short frames are padded with zeros
    // by the caller through `sample`).
    template <typename Sample> void Run(Sample sample, float* magnitudes) {
        for (int32_t i = 0; i < size_; ++i)
            input_[i] = sample(i) * window_[i];
        fftwf_execute(plan_);
        for (int32_t k = 0; k <= size_ / 2; ++k) {
            const float re = output_[k][0];
            const float im = output_[k][1];
            magnitudes[k] = std::sqrt(re * re + im * im) * scale_;
        }
    }

  private:
    int32_t size_;
    float* input_ = nullptr;
    fftwf_complex* output_ = nullptr;
    fftwf_plan plan_ = nullptr;
    std::vector<float> window_;
    float scale_ = 1.0f;
};

} // namespace

// ---- One frame ------------------------------------------------------------------------------

bool Spectrum_Magnitudes(const float* frame, int32_t size, std::vector<float>* magnitudes) {
    // Cleared first, so every false return leaves the vector empty.
    magnitudes->clear();
    if (frame == nullptr || !IsFrameSize(size)) return false;
    FrameTransform transform(size);
    if (!transform.ok()) return false;
    magnitudes->resize(static_cast<size_t>(size / 2 + 1));
    // The lambda reads frame[i] directly, so frame must hold at least size floats.
    transform.Run([frame](int32_t i) { return frame[i]; }, magnitudes->data());
    return true;
}

double Spectrum_BinHz(int32_t bin, int32_t size, double rate) {
    // Bin k's centre is k * rate / size; bin 10 of 1024 at 44100 Hz is about 430.7 Hz.
    return size > 0 ? bin * rate / size : 0.0;
}

// ---- The log-frequency grid ---------------------------------------------------------------

double Spectrogram_RowEdgeHz(int32_t row, int32_t rows, double low_hz, double high_hz) {
    if (rows <= 0) return low_hz;
    // Row edges are spaced geometrically: with 20 to 20000 Hz over 3 rows the edges are 20, 200,
    // 2000 and 20000 Hz.
    return low_hz * std::pow(high_hz / low_hz, static_cast<double>(row) / rows);
}

int32_t Spectrogram_RowOfHz(double hz, int32_t rows, double low_hz, double high_hz) {
    // The negated comparisons also reject NaN; any frequency outside [low_hz, high_hz) gives -1.
    if (rows <= 0 || !(hz >= low_hz) || !(hz < high_hz)) return -1;
    const int32_t row = static_cast<int32_t>(std::log(hz / low_hz) / std::log(high_hz / low_hz) *
                                             static_cast<double>(rows));
    // The clamp keeps a rounding result at the top edge inside the last row.
    return std::clamp(row, 0, rows - 1);
}

bool Spectrogram_Compute(const float* samples, int64_t count, int32_t rate,
                         const SpectrogramSettings& settings, SpectrogramGrid* grid) {
    *grid = SpectrogramGrid{};
    const int32_t size = settings.frame_size;
    if (!IsFrameSize(size) || settings.columns < 1 || settings.columns > 8192 ||
        settings.rows < 1 || settings.rows > 2048 || rate <= 0 || count < 0 ||
        (count > 0 && samples == nullptr) || !(settings.low_hz > 0.0) ||
        !std::isfinite(settings.high_hz) || !std::isfinite(settings.floor_db))
        return false;
    // The band is cut at the Nyquist frequency, and an empty or inverted band after the cut is
    // refused.
    const double high = std::min(settings.high_hz, rate / 2.0);
    if (!(high > settings.low_hz)) return false;
    FrameTransform transform(size);
    if (!transform.ok()) return false;

    const int32_t rows = settings.rows;
    grid->columns = settings.columns;
    grid->rows = rows;
    grid->low_hz = settings.low_hz;
    grid->high_hz = high;
    grid->floor_db = settings.floor_db;
    // Every cell starts at the floor, so an empty input returns a valid grid of floor levels.
    grid->level_db.assign(static_cast<size_t>(settings.columns) * static_cast<size_t>(rows),
                          settings.floor_db);
    if (count == 0) return true;

    // Each row's bins: [first, last] inside the band, or the one nearest its centre when the
    // band is narrower than a bin.
    std::vector<int32_t> first(static_cast<size_t>(rows)), last(static_cast<size_t>(rows));
    const double bin_hz = Spectrum_BinHz(1, size, rate);
    const int32_t top_bin = size / 2;
    for (int32_t row = 0; row < rows; ++row) {
        const double low = Spectrogram_RowEdgeHz(row, rows, settings.low_hz, high);
        const double up = Spectrogram_RowEdgeHz(row + 1, rows, settings.low_hz, high);
        // From the first bin at or above the lower edge up to the last bin below the upper edge;
        // for 1024 at 44100 Hz (43.07 Hz per bin), 100 to 120 Hz gives from 3 and to 2, so the
        // centre sqrt(100 * 120) = 109.5 Hz picks bin 3.
        int32_t from = static_cast<int32_t>(std::ceil(low / bin_hz));
        int32_t to = static_cast<int32_t>(std::ceil(up / bin_hz)) - 1;
        if (to < from) from = to = static_cast<int32_t>(std::lround(std::sqrt(low * up) / bin_hz));
        first[row] = std::clamp(from, 0, top_bin);
        last[row] = std::clamp(to, 0, top_bin);
    }

    std::vector<float> magnitudes(static_cast<size_t>(top_bin + 1));
    for (int32_t column = 0; column < settings.columns; ++column) {
        // Column centres are spread evenly over the input, and each frame starts half a frame
        // before its centre; positions before 0 or past the end read as zero.
        const int64_t centre =
            static_cast<int64_t>((column + 0.5) * static_cast<double>(count) / settings.columns);
        const int64_t start = centre - size / 2;
        transform.Run(
            [samples, count, start](int32_t i) {
                const int64_t at = start + i;
                return at >= 0 && at < count ? samples[at] : 0.0f;
            },
            magnitudes.data());
        // Levels are stored column by column, with a column's rows contiguous from the lowest band
        // up.
        float* levels = grid->level_db.data() + static_cast<size_t>(column) * rows;
        for (int32_t row = 0; row < rows; ++row) {
            float peak = 0.0f;
            for (int32_t k = first[row]; k <= last[row]; ++k)
                peak = std::max(peak, magnitudes[k]);
            // Below about -300 dB (and at 0) the floor applies.
            const float db = peak > 1e-15f ? 20.0f * std::log10(peak) : settings.floor_db;
            // The maximum keeps every stored level at or above floor_db even for quiet peaks above
            // the threshold.
            levels[row] = std::max(db, settings.floor_db);
        }
    }
    return true;
}

// ---- PCM to mono ----------------------------------------------------------------------------

bool Spectrogram_PcmMono(const PcmBuffer& pcm, std::vector<float>* samples) {
    samples->clear();
    const int32_t channels = pcm.channels;
    const int32_t bytes_per_sample = pcm.bits_per_sample / 8;
    if ((channels != 1 && channels != 2) ||
        (pcm.bits_per_sample != 8 && pcm.bits_per_sample != 16) || pcm.head_count < 0 ||
        pcm.body_count < 0 || pcm.tail_count < 0)
        return false;
    // The frame count is head + body + tail in 64 bits, and the data must hold that many frames of
    // interleaved samples.
    const int64_t frames = static_cast<int64_t>(pcm.head_count) + pcm.body_count + pcm.tail_count;
    if (static_cast<uint64_t>(frames * channels * bytes_per_sample) > pcm.data.size()) return false;
    samples->resize(static_cast<size_t>(frames));
    const uint8_t* at = pcm.data.data();
    for (int64_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int32_t c = 0; c < channels; ++c) {
            if (bytes_per_sample == 1) {
                // 8-bit samples are unsigned with 128 as silence, mapped to about -1..1.
                sum += (static_cast<float>(at[0]) - 128.0f) / 128.0f;
            } else {
                // 16-bit samples are signed little-endian, low byte first.
                const int16_t value = static_cast<int16_t>(at[0] | (at[1] << 8));
                sum += static_cast<float>(value) / 32768.0f;
            }
            at += bytes_per_sample;
        }
        (*samples)[static_cast<size_t>(f)] = sum / static_cast<float>(channels);
    }
    return true;
}
