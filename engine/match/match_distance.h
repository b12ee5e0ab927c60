// How far a sound is from another, as a person hears it: the distance the sound match
// minimises.
//
//   MatchFeatures      what a sound's distance is measured on (log spectra and loudness)
//   MatchAnalyser      FFT plans and scratch for sounds up to a capacity (one per thread)
//   MatchAnalyser_Analyse, MatchFeatures_Distance
//
// Sounds are mono floats at kMatchRate. The features are
//   - log-magnitude spectra at three resolutions: Hann windows of 1024, 256 and 64 samples
//     (46, 12 and 3 ms) side by side, the first centred on the start, each bin as 10 log10(power +
//     1e-5) in dB (power 1 is a full-scale sine's), so that pitch and timbre are seen by the long
//     window and attacks by the short one;
//   - the loudness envelope: the mean power of each 256-sample block (12 ms) in dB, with the
//     same floor.
// The distance is the mean of four terms: for each resolution the mean absolute difference of
// its bins in dB plus 20 times the relative difference of their magnitudes,
// sum |Ma - Mb| / sum (Ma + Mb) (0 for the same spectra, 1 for spectra without a common bin:
// this is what sees a partial in the wrong place when most bins are near silence), and the
// mean absolute difference of the envelope's blocks in dB. Sounds of different lengths are compared
// over the longer one, the shorter taken as silent after its end (silence is the floor, -50 dB), so
// that a length that is off costs what it sounds like. The distance is 0 for identical sounds,
// symmetric, and grows with the difference of pitch, timbre, level and timing.
//
// Spectra come from FFTW3; the logarithm is the project's own (match_space.h), and the plans
// use no SIMD codelets, so that the same sounds give the same distance on every machine.
// Each thread uses its own analyser; plans are made when the analyser is created (under a
// lock: FFTW's planner is not thread-safe), never during an analysis, which allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kMatchRate = 22050;    // Hz of every analysed sound
constexpr int32_t kMatchResolutions = 3; // spectra of different windows
constexpr int32_t kMatchWindows[kMatchResolutions] = {1024, 256, 64}; // samples per window
constexpr int32_t kMatchEnvelopeBlock = 256;                          // samples per loudness value
constexpr double kMatchSpectrumWeight = 20.0; // weight of a resolution's relative term
constexpr double kMatchFloorPower = 1e-5;     // -50 dB: silence

struct MatchFeatures {
    int32_t sample_count = 0;                         // samples analysed
    int32_t frames[kMatchResolutions] = {};           // spectra per resolution
    std::vector<float> spectra[kMatchResolutions];    // frames * (window / 2 + 1) values in dB
    std::vector<float> magnitudes[kMatchResolutions]; // the same bins' magnitudes (sine: 1)
    int32_t blocks = 0;                               // loudness values
    std::vector<float> loudness;                      // blocks values in dB
};

struct MatchAnalyser;

// An analyser for sounds of at most capacity_samples samples; null when memory is short.
// Any thread.
MatchAnalyser* MatchAnalyser_Create(int32_t capacity_samples);
void MatchAnalyser_Destroy(MatchAnalyser* analyser);
// Makes room in `features` for sounds of capacity_samples; false when memory is short.
bool MatchFeatures_Reserve(MatchFeatures* features, int32_t capacity_samples);
// The features of `count` samples (count at most the analyser's and the features' capacity;
// more are ignored). Allocates nothing. The thread that owns the analyser.
void MatchAnalyser_Analyse(MatchAnalyser* analyser, const float* samples, int32_t count,
                           MatchFeatures* features);
// The distance in dB between two sounds' features (see above). Any thread.
double MatchFeatures_Distance(const MatchFeatures& a, const MatchFeatures& b);
// The distance of two sounds, analysed on the spot (allocates; for tests and single uses).
double Match_SoundDistance(const float* a, int32_t a_count, const float* b, int32_t b_count);
