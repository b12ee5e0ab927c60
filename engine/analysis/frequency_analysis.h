// Spectra of float samples with FFTW: one Hann-windowed frame's magnitudes, and the
// spectrogram of a whole sound as a grid of levels over time and log-spaced frequency. Plain
// functions over float samples, no Qt; the editor draws the grid, other analyses (sound
// matching) can use the frame spectrum alone.
//
//   Spectrum_Magnitudes    one frame -> size/2+1 magnitudes (a full-scale sine peaks near 1)
//   Spectrum_BinHz         the centre frequency of a bin
//   Spectrogram_RowEdgeHz  the log-frequency mapping of the grid's rows
//   Spectrogram_Compute    a sound -> columns x rows of levels in dB
//   Spectrogram_PcmMono    a PCM buffer (8 or 16 bits, 1 or 2 channels) -> mono floats
//
// Any thread may call these; only FFTW's planning is serialised (under a lock of this module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PcmBuffer;

// Frame sizes the analysis takes: powers of two in this range.
constexpr int32_t kSpectrumMinFrame = 16;
constexpr int32_t kSpectrumMaxFrame = 65536;

// The magnitudes of bins 0 .. size/2 of the frame under a Hann window, scaled so that a sine
// of amplitude 1 centred on a bin gives 1 there. False (magnitudes emptied) for a size that is
// not a power of two in [kSpectrumMinFrame, kSpectrumMaxFrame] or a failed FFT plan.
bool Spectrum_Magnitudes(const float* frame, int32_t size, std::vector<float>* magnitudes);
// bin * rate / size.
double Spectrum_BinHz(int32_t bin, int32_t size, double rate);

struct SpectrogramSettings {
    int32_t frame_size = 2048; // FFT length, a power of two (see kSpectrumMinFrame/MaxFrame)
    int32_t columns = 256;     // time columns spread evenly over the sound, 1..8192
    int32_t rows = 96;         // log-frequency rows, 1..2048
    double low_hz = 40.0;      // lower edge of row 0, above 0
    double high_hz = 20000.0;  // upper edge of the top row; held at or below rate / 2
    float floor_db = -96.0f;   // levels are never below this (silence shows as the floor)
};

struct SpectrogramGrid {
    int32_t columns = 0;
    int32_t rows = 0;
    double low_hz = 0.0; // the mapping actually used (high_hz held below Nyquist)
    double high_hz = 0.0;
    float floor_db = 0.0f;
    std::vector<float> level_db; // [column * rows + row]; row 0 is the lowest band
    float Level(int32_t column, int32_t row) const {
        return level_db[static_cast<size_t>(column) * static_cast<size_t>(rows) +
                        static_cast<size_t>(row)];
    }
};

// The lower edge of `row` (row == rows gives the top edge): low * (high / low)^(row / rows),
// the same ratio for every row.
double Spectrogram_RowEdgeHz(int32_t row, int32_t rows, double low_hz, double high_hz);
// The row whose band holds `hz`, or -1 outside [low, high).
int32_t Spectrogram_RowOfHz(double hz, int32_t rows, double low_hz, double high_hz);

// The spectrogram of `count` samples at `rate` Hz: column c analyses the frame centred on
// sample (c + 0.5) * count / columns (zeros beyond the sound's ends); a row's level is the
// largest magnitude among the bins inside its band, or, for a band narrower than a bin, the
// bin nearest its centre, in dB (20 log10) and never below floor_db. An empty sound gives
// every cell the floor. False (grid emptied) for settings out of range or a failed plan.
bool Spectrogram_Compute(const float* samples, int64_t count, int32_t rate,
                         const SpectrogramSettings& settings, SpectrogramGrid* grid);

// All frames of the buffer (head, body and tail), the channels averaged, at full scale +-1.
// False (samples emptied) for a format other than 8 or 16 bits and 1 or 2 channels or data
// shorter than the counts say.
bool Spectrogram_PcmMono(const PcmBuffer& pcm, std::vector<float>* samples);
