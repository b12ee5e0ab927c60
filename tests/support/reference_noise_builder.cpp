#include "tests/support/reference_noise_builder.h"

#include <cmath>
#include <cstring>

namespace {

struct RefTables {
    std::vector<int16_t> t[7];
    float pitch[3072];
};

double RefHarmonic(const std::vector<int>& hs, int i) {
    double sum = 0.0;
    for (int n : hs) {
        double angle = ((2.0 * 3.141592653589793) * n) * i / 441;
        sum = sum + std::sin(angle) * 128 / n / 128.0;
    }
    return 128 * sum / 128.0;
}

void RefMakeTables(RefTables* r) {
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
        r->t[2][i] = (int16_t)(32767.0 - i * 65534.0 / 441);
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
    for (int i = 0; i <= 16; ++i) {
        double d = 1.0;
        for (int j = 0; j < i; ++j)
            d = d * 0.1;
        int k;
        for (k = 0; k < 10; ++k) {
            double c = k * d + root, p = 1.0;
            int n;
            for (n = 0; n < 192 && p < 2.0; ++n)
                p = p * c;
            if (p >= 2.0) break;
        }
        root = (k == 10 ? 9 : k - 1) * d + root;
    }
    for (int i = 0; i < 3072; ++i) {
        double v = std::pow(2.0, i / 192 - 8);
        for (int k = 0; k < i % 192; ++k)
            v = v * root;
        r->pitch[i] = (float)v;
    }
}

float RefRatio(const RefTables& r, int p) {
    int idx = (p + 24576) * 16 / 256;
    if (idx < 0) idx = 0;
    if (idx > 3071) idx = 3071;
    return r.pitch[idx];
}

struct RefOsc {
    double step, phase, vf;
    int type, reverse, random, wv, wd, wi;
};

struct RefUnit {
    double gain[2];
    std::vector<int> samples;
    std::vector<double> level;
    int idx, counter;
    double start, delta;
    RefOsc o[3];
};

int RefValue(const RefTables& r, const RefOsc& o) {
    if (o.random) return o.wv + ((int)o.phase * o.wd) / 441;
    int pos = o.reverse ? 440 - (int)o.phase : (int)o.phase;
    return r.t[o.type][pos];
}

void RefAdvance(const RefTables& r, RefOsc& o, double amount) {
    o.phase = amount + o.phase;
    if (o.phase >= 441) {
        o.phase -= 441;
        if (o.phase >= 441) o.phase = 0.0;
        if (o.random) {
            o.wv = r.t[4][o.wi];
            o.wi += 1;
            if (o.wi == 44100) o.wi = 0;
            o.wd = r.t[4][o.wi] - o.wv;
        }
    }
}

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
        if (nu.pan < 0) u.gain[1] = (nu.pan + 100.0) / 100.0;
        if (nu.pan > 0) u.gain[0] = (100.0 - nu.pan) / 100.0;
        for (int i = 0; i < nu.point_count; ++i) {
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
            o.step = (44100.0 / rate) * (no.frequency_hz / 100.0);
            if (o.random) {
                o.phase = 0.0;
            } else {
                o.phase = 441 * (no.offset_pct / 100.0);
                if (o.phase >= 441) o.phase -= 441;
            }
            o.vf = no.volume_pct / 100.0;
            o.wv = 0;
            o.wi = (int)((no.offset_pct / 100.0) * 44100.0);
            if (o.wi == 44100) o.wi = 0;
            o.wd = tables.t[4][o.wi];
        }
        units.push_back(u);
    }
    int frames = design->sample_count < 0 ? 0 : (int)((int64_t)design->sample_count * rate / 44100);
    target->assign((size_t)frames * channels * bits / 8, 0);
    size_t out = 0;
    for (int f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch) {
            double sum = 0.0;
            for (RefUnit& u : units) {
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
            if (bits == 32) {
                double x = sum / 32768.0;
                if (x > 1.0) x = 1.0;
                if (x < -1.0) x = -1.0;
                float value = (float)x;
                std::memcpy(target->data() + out, &value, 4);
                out += 4;
                continue;
            }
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
            if (!u.o[1].random) e = e * 12800 / 32767;
            double ed = e * u.o[1].vf;
            float ratio = RefRatio(tables, (int)ed);
            RefAdvance(tables, u.o[0], ratio * u.o[0].step);
            RefAdvance(tables, u.o[1], u.o[1].step);
            RefAdvance(tables, u.o[2], u.o[2].step);
            if (u.idx < (int)u.samples.size()) {
                u.counter += 1;
                if (u.counter == u.samples[u.idx]) {
                    u.counter = 0;
                    u.start = u.level[u.idx];
                    u.delta = 0.0;
                    u.idx++;
                    RefSettle(u);
                }
            }
        }
    }
    return true;
}
