// The synthesis' own elementary functions: exp, log, tan and the semitone ratio, built from
// + - * / on doubles in a fixed order, so that every machine, compiler and optimisation level
// computes the same bits (the C library's versions differ from one libm to the next).
//
//   NoiseMath_Exp            e^x, |x| <= 700; relative error below 1e-14 (tested against libm)
//   NoiseMath_Log            ln x, x > 0 and finite; absolute error below 1e-14 for 1e-6..1e6
//   NoiseMath_Tan            tan x, 0 <= x <= 1.55; relative error below 1e-13
//   NoiseMath_SemitoneRatio  2^(tenths / 120), the ratio of a pitch step in tenths of a semitone
//
// All are pure and may run on any thread.
#pragma once

#include <bit>
#include <cstdint>

constexpr double kNoiseMathPi = 3.141592653589793;
constexpr double kNoiseMathLn2 = 0.6931471805599453;

// Series factors, made when the program is compiled (constant evaluation rounds each division
// correctly, so every compiler makes the same bits): 1 / k for Exp and Log, 1 / (k (k + 1))
// and 1 / (k (k - 1)) for Tan's sine and cosine.
struct NoiseMathFactors {
    double inverse[40];
    double sine[32];
    double cosine[32];
};
constexpr NoiseMathFactors MakeNoiseMathFactors() {
    NoiseMathFactors f{};
    for (int32_t k = 1; k < 40; ++k)
        f.inverse[k] = 1.0 / k;
    for (int32_t k = 2; k < 32; ++k) {
        f.sine[k] = 1.0 / (k * (k + 1));
        f.cosine[k] = 1.0 / (k * (k - 1));
    }
    return f;
}
inline constexpr NoiseMathFactors kNoiseMathFactors = MakeNoiseMathFactors();

// e^x: x = n ln2 + r with |r| <= ln2 / 2, e^r from its Taylor series (22 terms, Horner form),
// times 2^n made from the exponent bits. Arguments are limited to +-700 (no overflow).
inline double NoiseMath_Exp(double x) {
    if (!(x > -700.0)) x = -700.0; // NaN as well
    if (x > 700.0) x = 700.0;
    const double t = x / kNoiseMathLn2;
    const int64_t n = static_cast<int64_t>(t < 0.0 ? t - 0.5 : t + 0.5);
    const double r = x - static_cast<double>(n) * kNoiseMathLn2;
    double s = 1.0;
    for (int32_t k = 21; k >= 1; --k)
        s = 1.0 + r * s * kNoiseMathFactors.inverse[k];
    // 2^n for n in -1010..1010: two factors keep each one a normal double.
    const int64_t half = n / 2;
    const double scale1 = std::bit_cast<double>(static_cast<uint64_t>(half + 1023) << 52);
    const double scale2 = std::bit_cast<double>(static_cast<uint64_t>(n - half + 1023) << 52);
    return s * scale1 * scale2;
}

// ln x: x = m 2^e with m in [sqrt(1/2), sqrt(2)), ln m = 2 atanh((m - 1) / (m + 1)) from its
// series (20 terms). x must be a positive, finite, normal double; anything else gives 0.
inline double NoiseMath_Log(double x) {
    if (!(x >= 2.2250738585072014e-308) || x > 1.7976931348623157e308) return 0.0;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    int64_t e = static_cast<int64_t>((bits >> 52) & 0x7FF) - 1023;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 1.4142135623730951) {
        m = m / 2.0;
        e = e + 1;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double sum = 0.0;
    for (int32_t k = 39; k >= 1; k -= 2)
        sum = kNoiseMathFactors.inverse[k] + s2 * sum;
    return static_cast<double>(e) * kNoiseMathLn2 + 2.0 * s * sum;
}

// tan x for 0 <= x <= 1.55 (a filter's pre-warped cutoff below Nyquist): sine and cosine from
// their Taylor series (Horner form, 15 terms each), divided.
inline double NoiseMath_Tan(double x) {
    const double x2 = x * x;
    double sine = 1.0, cosine = 1.0;
    for (int32_t k = 30; k >= 2; k -= 2) {
        sine = 1.0 - x2 * sine * kNoiseMathFactors.sine[k];
        cosine = 1.0 - x2 * cosine * kNoiseMathFactors.cosine[k];
    }
    return x * sine / cosine;
}

// 2^(tenths / 120): the frequency ratio of `tenths` tenths of a semitone.
inline double NoiseMath_SemitoneRatio(int32_t tenths) {
    return NoiseMath_Exp(tenths / 120.0 * kNoiseMathLn2);
}
