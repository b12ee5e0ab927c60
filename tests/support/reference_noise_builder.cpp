/*
 * Renders a noise design into an interleaved PCM buffer one frame at a time. It first builds the
 * waveform tables and a 3072-entry pitch-ratio table, then turns every enabled unit into
 * oscillator, envelope and effect state, and collects the pitch jumps in time order. For each
 * frame, units with effects are run through their chain once, before the channel loop, while units
 * without effects are recomputed for every channel; the channel sums then pass through the
 * optional flanger and are written as 8-bit, 16-bit or float samples. Only after all channels of a
 * frame are written do oscillators, envelopes, ages, pitch jumps and the repeat advance.
 */
#include "tests/support/reference_noise_builder.h"

#include <cmath>
#include <cstring>

#include "engine/design/noise_math.h"

namespace {

// t[k] is indexed by oscillator type; t[4] holds 44100 random words, the rest one 441-position
// period. pitch holds 16 octaves of 192 steps.
struct RefTables {
    std::vector<int16_t> t[7];
    float pitch[3072];
};

// Sums sin(2π·n·i/441)/n over the harmonics, so that i = 0..440 covers one period; the paired 128
// factors cancel. Example: {1} at i = 110 gives sin(1.567) ≈ 1.0.
double RefHarmonic(const std::vector<int>& hs, int i) {
    double sum = 0.0;
    for (int n : hs) {
        double angle = ((2.0 * 3.141592653589793) * n) * i / 441;
        sum = sum + std::sin(angle) * 128 / n / 128.0;
    }
    return 128 * sum / 128.0;
}

void RefMakeTables(RefTables* r) {
    // t[0] stays all zeros; only t[4] gets 44100 entries.
    for (int k = 0; k < 7; ++k)
        r->t[k].assign(k == 4 ? 44100 : 441, 0);
    std::vector<int> sine{1}, saw2, rect2;
    for (int n = 1; n <= 16; ++n)
        saw2.push_back(n);
    for (int n = 1; n <= 15; n += 2)
        rect2.push_back(n);
    for (int i = 0; i < 441; ++i) {
        double v = RefHarmonic(sine, i);
        r->t[1][i] = (int16_t)(std::fmax(-1.0, std::fmin(1.0, v)) * 32767.0);
        // A falling ramp: i = 0 gives 32767, and i = 440 gives 32767 − 65385.4, which truncates to
        // −32618.
        r->t[2][i] = (int16_t)(32767.0 - i * 65534.0 / 441);
        // 220 entries high, then 221 low.
        r->t[3][i] = i < 220 ? 32767 : -32767;
        v = RefHarmonic(saw2, i);
        if (v > 1.0) v = 1.0;
        if (v < -1.0) v = -1.0;
        r->t[5][i] = (int16_t)(v * 32767.0);
        v = RefHarmonic(rect2, i);
        if (v > 1.0) v = 1.0;
        if (v < -1.0) v = -1.0;
        r->t[6][i] = (int16_t)(v * 32767.0);
    }
    // Each word is the 16-bit sum of the previous two with its bytes swapped, stored as signed.
    unsigned a = 0x4444, b = 0x8888;
    for (int i = 0; i < 44100; ++i) {
        unsigned s = (a + b) % 65536;
        unsigned w = ((s & 0xFF) << 8) | (s >> 8);
        b = a;
        a = w;
        r->t[4][i] = (int16_t)w;
    }
    // Root of two, 192nd, digit by digit.
    double root = 1.0;
    // Each pass fixes one decimal place d = 10^−i: it looks for the first digit k whose (root +
    // k·d)^192 reaches 2 and keeps k − 1, or 9 if none does. Example at d = 0.001 from 1.0:
    // 1.004^192 ≈ 2.15 stops at k = 4, so root becomes 1.003.
    for (int i = 0; i <= 16; ++i) {
        double d = 1.0;
        for (int j = 0; j < i; ++j)
            d = d * 0.1;
        int k;
        for (k = 0; k < 10; ++k) {
            double c = k * d + root, p = 1.0;
            int n;
            // Stops multiplying once p reaches 2, which keeps the power from growing without
            // bound.
            for (n = 0; n < 192 && p < 2.0; ++n)
                p = p * c;
            if (p >= 2.0) break;
        }
        root = (k == 10 ? 9 : k - 1) * d + root;
    }
    for (int i = 0; i < 3072; ++i) {
        // i / 192 is integer division, so the power of two changes every 192 entries; i = 1536
        // gives 2^0 = 1, and i = 0 gives 2^−8.
        double v = std::pow(2.0, i / 192 - 8);
        for (int k = 0; k < i % 192; ++k)
            v = v * root;
        r->pitch[i] = (float)v;
    }
}

float RefRatio(const RefTables& r, int p) {
    // Every 16 units of p move one table step (1/192 octave), and p = 0 lands on index 1536, ratio
    // 1. Negative sums truncate toward zero and are clamped to 0.
    int idx = (p + 24576) * 16 / 256;
    if (idx < 0) idx = 0;
    if (idx > 3071) idx = 3071;
    return r.pitch[idx];
}

// phase is a position in [0, 441); step is added to it per frame. wv, wd and wi drive a random
// oscillator: its current value, the difference to the next, and its index into t[4].
struct RefOsc {
    double step, phase, vf;
    int type, reverse, random, wv, wd, wi;
};

// The effect chain, written out frame by frame.
struct RefEffects {
    int mode;
    // k is the filter damping, c0 and c1 the start and end cutoff, and ic1 and ic2 the two
    // integrator states. sweep is in frames, and hold_phase counts up by hold_rate toward rate.
    double k, c0, c1, cutoff, rate, a1, a2, a3, ic1, ic2;
    int64_t sweep;
    int drive, bits, hold_rate, hold_phase;
    double held;
    const NoiseUnit* unit;
};

struct RefUnit {
    double gain[2];
    std::vector<int> samples;
    std::vector<double> level;
    // idx is the current envelope segment and counter the frames spent in it; start is the level
    // when it began, and delta the change still to come.
    int idx, counter;
    double start, delta;
    RefOsc o[3];
    // A copy of o taken after setup, restored whenever the unit repeats.
    RefOsc o_start[3];
    RefEffects fx;
    bool has_fx;
    double out; // this frame's output of the chain
    // Frames since the unit started or last repeated; pitch jumps and the filter sweep are timed
    // against it.
    int64_t age;
    int jumps_done;
};

void RefCoefficients(RefEffects& fx) {
    // w is capped at 0.49 so the tangent stays finite. Example: a cutoff of 11025 at 44100 gives g
    // = tan(π/4) = 1, and with k = √2, a1 = a2 = a3 ≈ 0.293.
    double w = fx.cutoff / fx.rate;
    if (w > 0.49) w = 0.49;
    double g = NoiseMath_Tan(3.141592653589793 * w);
    fx.a1 = 1.0 / (1.0 + g * (g + fx.k));
    fx.a2 = g * fx.a1;
    fx.a3 = g * fx.a2;
}

void RefResetEffects(RefEffects& fx) {
    fx.ic1 = 0.0;
    fx.ic2 = 0.0;
    fx.held = 0.0;
    // Starting at rate makes the first sample-and-hold frame take a new sample at once.
    fx.hold_phase = (int)fx.rate;
    fx.cutoff = fx.c0;
    if (fx.mode != 0) RefCoefficients(fx);
}

// The nearest level: its index is floor(s / step + 0.5) within the levels, computed from
// s / step + 65536.5 (made positive, so that truncation rounds down).
double RefCrush(const RefEffects& fx, double s) {
    // Example with 4 bits: step is 4096, and the levels run from index 65528 to 65543. s = 10000
    // gives t ≈ 65538.94, so q = 8192; s = −40000 is clamped to index 65528, giving −32768 and
    // then −32767.
    double step = 65536.0 / (1 << fx.bits);
    double lo = 65536 - (1 << (fx.bits - 1)), hi = 65536 + (1 << (fx.bits - 1)) - 1;
    double t = s / step + 65536.5;
    if (t < lo) t = lo;
    if (t > hi) t = hi;
    double q = (double)((int64_t)t - 65536) * step;
    // The lowest level is −32768 for any bit count, so it is raised to the symmetric limit.
    if (q < -32767.0) q = -32767.0;
    return q;
}

// One frame of filter -> drive -> crush at `age` on the unit's clock.
double RefChain(RefEffects& fx, double x, int64_t age) {
    double s = x;
    if (fx.mode != 0) {
        // The state test is written so that NaN fails it too and resets both integrators.
        if (age % 32 == 0) {
            if (!(std::fabs(fx.ic1) < 1e15 && std::fabs(fx.ic2) < 1e15)) fx.ic1 = fx.ic2 = 0.0;
            // Inside the sweep, each 32-frame block multiplies the cutoff by (c1/c0)^(32/sweep),
            // and the first block at or past the end sets c1 exactly. Example: 1000 to 4000 Hz
            // over 3200 frames gives about 1.014 per block.
            if (fx.sweep > 0 && age > 0 && age - 32 < fx.sweep) {
                if (age >= fx.sweep)
                    fx.cutoff = fx.c1;
                else
                    fx.cutoff = fx.cutoff *
                                NoiseMath_Exp(NoiseMath_Log(fx.c1 / fx.c0) * 32 / (double)fx.sweep);
                RefCoefficients(fx);
            }
        }
        // With silent input, tiny states are flushed to exactly zero rather than decaying toward
        // it.
        if (s == 0.0 && std::fabs(fx.ic1) < 1e-9 && std::fabs(fx.ic2) < 1e-9) fx.ic1 = fx.ic2 = 0.0;
        // The state-variable filter's update written as a matrix.
        double a1 = fx.a1, a2 = fx.a2, a3 = fx.a3;
        double v1 = (a1 * fx.ic1 + (-a2) * fx.ic2) + a2 * s;
        double v2 = (a2 * fx.ic1 + (1.0 - a3) * fx.ic2) + a3 * s;
        // n1 and n2 are 2·v1 − ic1 and 2·v2 − ic2, written out in full.
        double n1 = ((2.0 * a1 - 1.0) * fx.ic1 + (-(2.0 * a2)) * fx.ic2) + (2.0 * a2) * s;
        double n2 = ((2.0 * a2) * fx.ic1 + (1.0 - 2.0 * a3) * fx.ic2) + (2.0 * a3) * s;
        fx.ic1 = n1;
        fx.ic2 = n2;
        // Mode 1 outputs v2, mode 2 the input less k·v1 and v2, and mode 3 k·v1.
        if (fx.mode == 1) s = v2;
        if (fx.mode == 2) s = s - fx.k * v1 - v2;
        if (fx.mode == 3) s = fx.k * v1;
    }
    if (fx.drive > 0) {
        // The gain runs from 1 at drive 0 to 20 at drive 100, and u/√(1+u²) bends it softly.
        // Example: drive 100 with s = 32767 gives u = 20 and about 32727.
        double u = s * ((1.0 + 19.0 * (fx.drive / 100.0)) / 32767.0);
        s = 32767.0 * (u / std::sqrt(1.0 + u * u));
    }
    if (fx.hold_rate > 0) {
        // A new sample is taken each time the phase reaches rate, so it happens hold_rate times a
        // second; at 44100 with hold_rate 11025, that is every 4th frame. Bits are crushed only on
        // the held samples.
        if (fx.hold_phase >= (int)fx.rate) {
            fx.hold_phase -= (int)fx.rate;
            fx.held = fx.bits > 0 ? RefCrush(fx, s) : s;
        }
        fx.hold_phase += fx.hold_rate;
        s = fx.held;
    } else if (fx.bits > 0) {
        s = RefCrush(fx, s);
    }
    return s;
}

int RefValue(const RefTables& r, const RefOsc& o) {
    // A random oscillator moves linearly from wv to wv + wd across one period; the integer
    // division truncates toward zero.
    if (o.random) return o.wv + ((int)o.phase * o.wd) / 441;
    // A reversed oscillator reads position 440 − phase, so phase 0 reads the last entry.
    int pos = o.reverse ? 440 - (int)o.phase : (int)o.phase;
    return r.t[o.type][pos];
}

void RefAdvance(const RefTables& r, RefOsc& o, double amount) {
    o.phase = amount + o.phase;
    if (o.phase >= 441) {
        o.phase -= 441;
        // An advance that overshoots more than one period restarts at 0 instead of wrapping again.
        if (o.phase >= 441) o.phase = 0.0;
        if (o.random) {
            // On every wrap, the random walk moves one entry along t[4], which wraps at 44100.
            o.wv = r.t[4][o.wi];
            o.wi += 1;
            if (o.wi == 44100) o.wi = 0;
            o.wd = r.t[4][o.wi] - o.wv;
        }
    }
}

// Zero-length segments jump straight to their level. The first segment with a length gets its
// delta, and past the last segment, start holds the final level.
void RefSettle(RefUnit& u) {
    while (u.idx < (int)u.samples.size()) {
        u.delta = u.level[u.idx] - u.start;
        if (u.samples[u.idx] != 0) return;
        u.start = u.level[u.idx];
        u.idx++;
    }
}

} // namespace

bool ReferenceNoiseBuild(std::vector<uint8_t>* target, NoiseDesign* design, int32_t channels,
                         int32_t rate, int32_t bits) {
    NoiseDesign_Clamp(design);
    RefTables tables;
    RefMakeTables(&tables);
    std::vector<RefUnit> units;
    for (const NoiseUnit& nu : design->units) {
        if (!nu.enabled) continue;
        RefUnit u{};
        u.gain[0] = u.gain[1] = 1.0;
        // Panning lowers only the far side: pan −50 sets gain[1] to 0.5 and keeps gain[0] at 1.
        if (nu.pan < 0) u.gain[1] = (nu.pan + 100.0) / 100.0;
        if (nu.pan > 0) u.gain[0] = (100.0 - nu.pan) / 100.0;
        for (int i = 0; i < nu.point_count; ++i) {
            // The 64-bit product keeps large times from overflowing; 250 ms at 44100 gives 11025
            // frames.
            u.samples.push_back((int)((int64_t)rate * nu.points[i].time_ms / 1000));
            u.level.push_back(nu.points[i].volume_pct / 100.0);
        }
        u.idx = 0;
        u.start = 0.0;
        u.delta = 0.0;
        u.counter = 0;
        RefSettle(u);
        const NoiseOscillator* oscs[3] = {&nu.main_osc, &nu.freq_osc, &nu.volume_osc};
        for (int k = 0; k < 3; ++k) {
            const NoiseOscillator& no = *oscs[k];
            RefOsc& o = u.o[k];
            o.type = no.type;
            o.reverse = no.reverse;
            o.random = no.type == 4;
            // One period is 441 positions, so a step of (44100/rate)·(Hz/100) plays the set
            // frequency. Example: 440 Hz at 22050 gives 8.8 positions per frame.
            o.step = (44100.0 / rate) * (no.frequency_hz / 100.0);
            if (o.random) {
                o.phase = 0.0;
            } else {
                o.phase = 441 * (no.offset_pct / 100.0);
                // An offset of 100% wraps to 0.
                if (o.phase >= 441) o.phase -= 441;
            }
            o.vf = no.volume_pct / 100.0;
            o.wv = 0;
            o.wi = (int)((no.offset_pct / 100.0) * 44100.0);
            if (o.wi == 44100) o.wi = 0;
            // With wv at 0, the first period ramps from 0 to t[4][wi], and the next one starts
            // from that same entry.
            o.wd = tables.t[4][o.wi];
            u.o_start[k] = o;
        }
        RefEffects& fx = u.fx;
        fx.unit = &nu;
        fx.mode = nu.filter.mode;
        // The damping falls linearly from √2 at 0% resonance to 0.04 at 100%.
        fx.k = 1.4142135623730951 - (1.4142135623730951 - 0.04) * (nu.filter.resonance_pct / 100.0);
        fx.c0 = nu.filter.cutoff_hz;
        fx.c1 = nu.filter.cutoff_end_hz;
        fx.rate = rate;
        fx.sweep = (int64_t)rate * nu.filter.sweep_ms / 1000;
        fx.drive = nu.drive_pct;
        fx.bits = nu.crush.bits;
        fx.hold_rate = nu.crush.rate_hz;
        // Units that pass this test are rendered once per frame, before the channel loop.
        u.has_fx = fx.mode != 0 || fx.drive > 0 || fx.bits > 0 || fx.hold_rate > 0;
        RefResetEffects(fx);
        u.age = 0;
        u.jumps_done = 0;
        units.push_back(u);
    }
    // Pitch jumps in time order (equal times in design order), as main steps from then on.
    std::vector<int64_t> jump_at;
    std::vector<double> jump_ratio;
    for (int i = 0; i < design->pitch_jump_count; ++i) {
        int j = i;
        // Only a pair of jumps is reordered, by swapping it when the second comes first.
        if (design->pitch_jump_count == 2 &&
            design->pitch_jumps[1].time_ms < design->pitch_jumps[0].time_ms)
            j = 1 - i;
        // The ratios accumulate, so each jump's entry is the product of all jumps up to it.
        double previous = jump_ratio.empty() ? 1.0 : jump_ratio.back();
        jump_ratio.push_back(previous *
                             NoiseMath_SemitoneRatio(design->pitch_jumps[j].semitones_tenths));
        jump_at.push_back((int64_t)rate * design->pitch_jumps[j].time_ms / 1000);
    }
    // The repeat period in frames; 0 turns repeating off.
    const int64_t repeat = design->repeat_ms > 0 ? (int64_t)rate * design->repeat_ms / 1000 : 0;
    auto apply_jumps = [&](RefUnit& u) {
        // The main step is set from its starting value times the cumulative ratio, not multiplied
        // onto the current step, so applying jumps again after a repeat gives the same result.
        while (u.jumps_done < (int)jump_at.size() && jump_at[u.jumps_done] <= u.age) {
            u.o[0].step = u.o_start[0].step * jump_ratio[u.jumps_done];
            u.jumps_done++;
        }
    };
    // Jumps at time 0 take effect before frame 0.
    for (RefUnit& u : units)
        apply_jumps(u);
    // Flanger: the whole history of what went into each channel's delay line.
    const bool flanger = design->flanger.delay_ms > 0.0f;
    std::vector<double> line[2];
    // sample_count is counted at 44100 Hz, so 44100 becomes 22050 frames at 22050 Hz.
    int frames = design->sample_count < 0 ? 0 : (int)((int64_t)design->sample_count * rate / 44100);
    target->assign((size_t)frames * channels * bits / 8, 0);
    size_t out = 0;
    if (flanger) {
        // One entry per frame, indexed by frame, written as each frame is mixed.
        line[0].assign(frames, 0.0);
        line[1].assign(frames, 0.0);
    }
    for (int f = 0; f < frames; ++f) {
        for (RefUnit& u : units) {
            if (!u.has_fx) continue;
            double m = RefValue(tables, u.o[0]) * u.o[0].vf;
            double v = RefValue(tables, u.o[2]) * u.o[2].vf;
            // A volume oscillator value of −32767 silences the unit, and 32767 passes m unchanged.
            double y = (v + 32767.0) * m / 65534.0;
            double env = u.idx < (int)u.samples.size()
                             ? u.counter * u.delta / u.samples[u.idx] + u.start
                             : u.start;
            // The chain runs once on the unpanned signal, and the pan gain is applied when the
            // channels sum it.
            u.out = RefChain(u.fx, env * y, u.age);
        }
        for (int ch = 0; ch < channels; ++ch) {
            double sum = 0.0;
            for (RefUnit& u : units) {
                if (u.has_fx) {
                    sum = sum + u.out * u.gain[ch];
                    continue;
                }
                double m = RefValue(tables, u.o[0]) * u.o[0].vf;
                double v = RefValue(tables, u.o[2]) * u.o[2].vf;
                double y = (v + 32767.0) * m / 65534.0;
                y = y * u.gain[ch];
                if (u.idx < (int)u.samples.size())
                    y = (u.counter * u.delta / u.samples[u.idx] + u.start) * y;
                else
                    y = y * u.start;
                sum = sum + y;
            }
            if (flanger) {
                const NoiseFlanger& fl = design->flanger;
                double d0 = (double)fl.delay_ms * rate / 1000.0;
                double d1 = (double)fl.delay_end_ms * rate / 1000.0;
                // The delay glides linearly from delay_ms to delay_end_ms across the buffer and
                // never drops below one frame.
                double delay = d0 + (d1 - d0) / (double)(frames > 0 ? frames : 1) * (double)f;
                if (delay < 1.0) delay = 1.0;
                double e = delay - 1.0;
                double whole = std::floor(e);
                // Example: a delay of 3.25 frames gives e = 2.25, reading frames f − 3 and f − 4
                // with weight 0.25 on the older one. Frames before 0 read as zero.
                int newer = f - 1 - (int)whole;
                double a = newer >= 0 ? line[ch][newer] : 0.0;
                double b = newer - 1 >= 0 ? line[ch][newer - 1] : 0.0;
                double d = a + (b - a) * (e - whole);
                // The line stores the dry sum plus feedback of the delayed signal.
                line[ch][f] = sum + (fl.feedback_pct / 100.0) * d;
                // wet is mix/200, so a mix of 100% gives an even blend.
                double wet = fl.mix_pct / 200.0;
                sum = sum * (1.0 - wet) + d * wet;
            }
            if (bits == 32) {
                double x = sum / 32768.0;
                if (x > 1.0) x = 1.0;
                if (x < -1.0) x = -1.0;
                float value = (float)x;
                // The float is copied in host byte order.
                std::memcpy(target->data() + out, &value, 4);
                out += 4;
                continue;
            }
            // The sum truncates toward zero and is then limited to ±32767.
            int s = (int)sum;
            if (s > 32767) s = 32767;
            if (s < -32767) s = -32767;
            if (bits == 8) {
                (*target)[out++] = (uint8_t)((s >> 8) + 128);
            } else {
                (*target)[out++] = (uint8_t)(s & 0xFF);
                (*target)[out++] = (uint8_t)((s >> 8) & 0xFF);
            }
        }
        for (RefUnit& u : units) {
            int e = RefValue(tables, u.o[1]);
            // Table values are scaled to ±12800; random values stay unscaled. Example: an offset
            // of 3072 gives index 1728 and a ratio of exactly 2.
            if (!u.o[1].random) e = e * 12800 / 32767;
            double ed = e * u.o[1].vf;
            float ratio = RefRatio(tables, (int)ed);
            RefAdvance(tables, u.o[0], ratio * u.o[0].step);
            RefAdvance(tables, u.o[1], u.o[1].step);
            RefAdvance(tables, u.o[2], u.o[2].step);
            if (u.idx < (int)u.samples.size()) {
                u.counter += 1;
                // When a segment reaches its length, start jumps to its level and settling moves
                // on to the next segment.
                if (u.counter == u.samples[u.idx]) {
                    u.counter = 0;
                    u.start = u.level[u.idx];
                    u.delta = 0.0;
                    u.idx++;
                    RefSettle(u);
                }
            }
            u.age += 1;
            apply_jumps(u);
            // The repeat restores oscillators, envelope and effects, then applies the time-0 jumps
            // again; 500 ms at 44100 repeats every 22050 frames.
            if (repeat > 0 && u.age >= repeat) {
                // Started again as if re-triggered.
                for (int k = 0; k < 3; ++k)
                    u.o[k] = u.o_start[k];
                u.idx = 0;
                u.counter = 0;
                u.start = 0.0;
                u.delta = 0.0;
                RefSettle(u);
                RefResetEffects(u.fx);
                u.age = 0;
                u.jumps_done = 0;
                apply_jumps(u);
            }
        }
    }
    // This is the only return, so the result is always true.
    return true;
}
