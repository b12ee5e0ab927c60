// The perceptual distance: multi-resolution log spectra and loudness (see match_distance.h).
#include "engine/match/match_distance.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/match/match_space.h"

namespace {

// FFTW's planner (plan making and destruction) is not thread-safe; executions are.
std::mutex g_planner_lock;

constexpr double kDbPerLog2 = 3.0102999566398120; // 10 log10(2)
constexpr float kDbPerLog2f = 3.01029996f;

double Decibels(double power) {
    return kDbPerLog2 * Match_Log2(power + kMatchFloorPower);
}

// log2 of a float of at least 1e-5 (a normal number) from its bits and the series of
// ln((1 + s) / (1 - s)), |s| <= 0.172, to s^7: absolute error below 2e-6, which is 1e-5 dB.
// Float operations only, written for the vectoriser (the result is the same either way).
inline float SpectrumLog2(float x) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    int32_t exponent = static_cast<int32_t>(bits >> 23) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m = 0.0f;
    std::memcpy(&m, &bits, sizeof m); // [1, 2)
    const bool high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    exponent = high ? exponent + 1 : exponent;
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float series = s * (1.0f + s2 * (1.0f / 3 + s2 * (1.0f / 5 + s2 * (1.0f / 7))));
    return static_cast<float>(exponent) + series * 2.88539008f;
}

// Windows follow each other without overlap, the first centred on the sound's start; the last
// one reaches past the end.
int32_t FramesFor(int32_t samples, int32_t window) {
    return samples <= 0 ? 0 : (samples + window / 2) / window + 1;
}

int32_t BlocksFor(int32_t samples) {
    return samples <= 0 ? 0 : (samples + kMatchEnvelopeBlock - 1) / kMatchEnvelopeBlock;
}

struct Resolution {
    int32_t window = 0;
    double* in = nullptr;        // window samples
    fftw_complex* out = nullptr; // window / 2 + 1 bins
    fftw_plan plan = nullptr;
    std::vector<double> hann; // the window's weights
    double scale = 0.0;       // power of a bin relative to a full-scale sine's
    std::vector<float> power; // window / 2 + 1 bins' power plus the floor
};

} // namespace

struct MatchAnalyser {
    int32_t capacity = 0;
    Resolution resolutions[kMatchResolutions];
};

MatchAnalyser* MatchAnalyser_Create(int32_t capacity_samples) {
    MatchAnalyser* analyser = new (std::nothrow) MatchAnalyser;
    if (analyser == nullptr) return nullptr;
    analyser->capacity = std::max(capacity_samples, 0);
    std::lock_guard<std::mutex> lock(g_planner_lock);
    for (int32_t r = 0; r < kMatchResolutions; ++r) {
        Resolution& res = analyser->resolutions[r];
        res.window = kMatchWindows[r];
        res.in = fftw_alloc_real(res.window);
        res.out = fftw_alloc_complex(res.window / 2 + 1);
        bool ok = res.in != nullptr && res.out != nullptr;
        if (ok) {
            // Estimated plans without SIMD codelets: the same arithmetic on every machine.
            res.plan = fftw_plan_dft_r2c_1d(res.window, res.in, res.out,
                                            FFTW_ESTIMATE | FFTW_NO_SIMD | FFTW_DESTROY_INPUT);
            ok = res.plan != nullptr;
        }
        if (ok) {
            try {
                res.hann.resize(res.window);
                res.power.resize(res.window / 2 + 1);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        if (!ok) {
            // Released without the lock held twice: finish here.
            for (Resolution& done : analyser->resolutions) {
                if (done.plan != nullptr) fftw_destroy_plan(done.plan);
                fftw_free(done.in);
                fftw_free(done.out);
            }
            delete analyser;
            return nullptr;
        }
        // Hann window by the recurrence of its cosine, in + - * / only.
        constexpr double kPi = 3.141592653589793;
        const double step = 2.0 * kPi / res.window;
        // cos and sin of the step by their series (|step| <= 0.1).
        double c = 1.0, s = 0.0, term = 1.0;
        for (int32_t k = 1; k <= 12; ++k) {
            term = term * step / k;
            if (k % 4 == 1) s = s + term;
            if (k % 4 == 2) c = c - term;
            if (k % 4 == 3) s = s - term;
            if (k % 4 == 0) c = c + term;
        }
        double cos_n = 1.0, sin_n = 0.0, sum = 0.0;
        for (int32_t n = 0; n < res.window; ++n) {
            res.hann[n] = 0.5 - 0.5 * cos_n;
            sum = sum + res.hann[n];
            const double next_cos = cos_n * c - sin_n * s;
            sin_n = sin_n * c + cos_n * s;
            cos_n = next_cos;
        }
        // A full-scale sine gives a peak bin of magnitude sum / 2.
        res.scale = 1.0 / ((sum / 2.0) * (sum / 2.0));
    }
    return analyser;
}

void MatchAnalyser_Destroy(MatchAnalyser* analyser) {
    if (analyser == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(g_planner_lock);
        for (Resolution& res : analyser->resolutions) {
            if (res.plan != nullptr) fftw_destroy_plan(res.plan);
            fftw_free(res.in);
            fftw_free(res.out);
        }
    }
    delete analyser;
}

bool MatchFeatures_Reserve(MatchFeatures* features, int32_t capacity_samples) {
    try {
        for (int32_t r = 0; r < kMatchResolutions; ++r) {
            const int32_t bins = kMatchWindows[r] / 2 + 1;
            const size_t values =
                static_cast<size_t>(FramesFor(capacity_samples, kMatchWindows[r])) * bins;
            features->spectra[r].resize(values);
            features->magnitudes[r].resize(values);
        }
        features->loudness.resize(static_cast<size_t>(BlocksFor(capacity_samples)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void MatchAnalyser_Analyse(MatchAnalyser* analyser, const float* samples, int32_t count,
                           MatchFeatures* features) {
    count = std::clamp(count, 0, analyser->capacity);
    features->sample_count = count;
    for (int32_t r = 0; r < kMatchResolutions; ++r) {
        Resolution& res = analyser->resolutions[r];
        const int32_t bins = res.window / 2 + 1;
        int32_t frames = FramesFor(count, res.window);
        const int32_t room = static_cast<int32_t>(features->spectra[r].size() / bins);
        frames = std::min(frames, room);
        features->frames[r] = frames;
        float* dest = features->spectra[r].data();
        for (int32_t f = 0; f < frames; ++f) {
            // The first window is centred on the first sample, so it sees the attack.
            const int32_t start = f * res.window - res.window / 2;
            const double* hann = res.hann.data();
            double* in = res.in;
            if (start >= 0 && start + res.window <= count) {
                const float* from = samples + start;
                for (int32_t n = 0; n < res.window; ++n)
                    in[n] = from[n] * hann[n];
            } else {
                for (int32_t n = 0; n < res.window; ++n) {
                    const int32_t i = start + n;
                    in[n] = i >= 0 && i < count ? samples[i] * hann[n] : 0.0;
                }
            }
            fftw_execute(res.plan);
            const double* out = &res.out[0][0];
            float* power = res.power.data();
            const double scale = res.scale;
            for (int32_t k = 0; k < bins; ++k) {
                const double re = out[2 * k], im = out[2 * k + 1];
                power[k] = static_cast<float>((re * re + im * im) * scale);
            }
            const float floor_power = static_cast<float>(kMatchFloorPower);
            for (int32_t k = 0; k < bins; ++k)
                dest[k] = kDbPerLog2f * SpectrumLog2(power[k] + floor_power);
            float* magnitude = features->magnitudes[r].data() + static_cast<size_t>(f) * bins;
            for (int32_t k = 0; k < bins; ++k)
                magnitude[k] = std::sqrt(power[k]);
            dest += bins;
        }
    }
    int32_t blocks = BlocksFor(count);
    blocks = std::min(blocks, static_cast<int32_t>(features->loudness.size()));
    features->blocks = blocks;
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t start = b * kMatchEnvelopeBlock;
        const int32_t end = std::min(start + kMatchEnvelopeBlock, count);
        double sum = 0.0;
        for (int32_t i = start; i < end; ++i)
            sum = sum + static_cast<double>(samples[i]) * samples[i];
        // Full-scale sine power is 1/2: scaled to 0 dB like the spectra.
        features->loudness[b] = static_cast<float>(Decibels(2.0 * sum / kMatchEnvelopeBlock));
    }
}

namespace {

const float kFloorDb = kDbPerLog2f * SpectrumLog2(static_cast<float>(kMatchFloorPower));

// Mean absolute difference of two series of `width` values per step, over the longer count;
// steps past a series' end are silence (the floor).
double SeriesDistance(const float* a, int32_t a_steps, const float* b, int32_t b_steps,
                      int32_t width) {
    const int32_t steps = std::max(a_steps, b_steps);
    if (steps == 0) return 0.0;
    double total = 0.0;
    for (int32_t s = 0; s < steps; ++s) {
        const float* pa = s < a_steps ? a + static_cast<size_t>(s) * width : nullptr;
        const float* pb = s < b_steps ? b + static_cast<size_t>(s) * width : nullptr;
        float sum = 0.0f;
        for (int32_t k = 0; k < width; ++k) {
            const float va = pa != nullptr ? pa[k] : kFloorDb;
            const float vb = pb != nullptr ? pb[k] : kFloorDb;
            const float d = va - vb;
            sum += d < 0.0f ? -d : d;
        }
        total = total + sum;
    }
    return total / (static_cast<double>(steps) * width);
}

// Σ|a - b| / Σ(a + b) of two series of magnitudes over the longer count (0 after a series'
// end): 0 for the same spectra, 1 for spectra without a common bin.
double RelativeDistance(const float* a, int32_t a_steps, const float* b, int32_t b_steps,
                        int32_t width) {
    const int32_t steps = std::max(a_steps, b_steps);
    double difference = 0.0, total = 0.0;
    for (int32_t s = 0; s < steps; ++s) {
        float d = 0.0f, t = 0.0f;
        if (s < a_steps && s < b_steps) {
            const float* pa = a + static_cast<size_t>(s) * width;
            const float* pb = b + static_cast<size_t>(s) * width;
            for (int32_t k = 0; k < width; ++k) {
                const float x = pa[k] - pb[k];
                d += x < 0.0f ? -x : x;
                t += pa[k] + pb[k];
            }
        } else {
            const float* p = s < a_steps ? a + static_cast<size_t>(s) * width
                                         : b + static_cast<size_t>(s) * width;
            for (int32_t k = 0; k < width; ++k)
                t += p[k];
            d = t;
        }
        difference = difference + d;
        total = total + t;
    }
    return total > 0.0 ? difference / total : 0.0;
}

} // namespace

double MatchFeatures_Distance(const MatchFeatures& a, const MatchFeatures& b) {
    double total = 0.0;
    for (int32_t r = 0; r < kMatchResolutions; ++r) {
        const int32_t bins = kMatchWindows[r] / 2 + 1;
        total = total + SeriesDistance(a.spectra[r].data(), a.frames[r], b.spectra[r].data(),
                                       b.frames[r], bins);
        total = total + kMatchSpectrumWeight * RelativeDistance(a.magnitudes[r].data(), a.frames[r],
                                                                b.magnitudes[r].data(), b.frames[r],
                                                                bins);
    }
    total = total + SeriesDistance(a.loudness.data(), a.blocks, b.loudness.data(), b.blocks, 1);
    return total / (kMatchResolutions + 1);
}

double Match_SoundDistance(const float* a, int32_t a_count, const float* b, int32_t b_count) {
    const int32_t capacity = std::max(a_count, b_count);
    MatchAnalyser* analyser = MatchAnalyser_Create(capacity);
    if (analyser == nullptr) return -1.0;
    MatchFeatures fa, fb;
    double distance = -1.0;
    if (MatchFeatures_Reserve(&fa, capacity) && MatchFeatures_Reserve(&fb, capacity)) {
        MatchAnalyser_Analyse(analyser, a, a_count, &fa);
        MatchAnalyser_Analyse(analyser, b, b_count, &fb);
        distance = MatchFeatures_Distance(fa, fb);
    }
    MatchAnalyser_Destroy(analyser);
    return distance;
}
