// The noise synthesis at any rate (see any_rate_render.h). The order of every floating-point
// operation is the builder's, which is what makes the bytes equal at its rates: per frame and
// channel, the units' samples (volume, main value, pan gain, envelope) are added in unit order
// to 0.0, then clipped and quantised; after each frame every unit advances its oscillators and
// its envelope.
//
// Speed: a block of frames is rendered unit by unit into per-channel sums; a unit that cannot
// sound (main oscillator silent or at 0 %, envelope held at level 0) is left out, since it
// adds only zeros; a frequency oscillator of a table shape has its 441 possible advances of
// the main oscillator computed once.
#include "lib/src/any_rate_render.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/design/noise_builder.h"

namespace {

// One oscillator at the render rate; phase counts table positions. A random oscillator reads no
// table: it walks the random table, moving from walk_value toward walk_value + walk_delta over one
// pass of phase.
struct Oscillator {
    double step = 0.0;  // table positions per output frame
    double phase = 0.0; // [0, 441)
    double volume_factor = 0.0;
    const int16_t* table = nullptr;
    bool random = false;
    bool silent = false;
    int32_t walk_value = 0;
    int32_t walk_delta = 0;
    int32_t walk_index = 0;
};

// One envelope point: a ramp from the level before it to level, lasting samples frames.
struct Stage {
    int32_t samples; // ramp length in frames at the render rate
    double level;
};

// stage_start is the level where the current stage began, stage_delta the distance to its target,
// and stage_counter the frames already spent in it; finished marks a unit that can only add zeros.
struct Unit {
    double gain[2] = {1.0, 1.0};
    std::vector<Stage> stages;
    int32_t stage_index = 0;
    double stage_start = 0.0;
    double stage_delta = 0.0;
    int32_t stage_counter = 0;
    bool finished = false;
    Oscillator main, freq, volume;
    bool tabulated = false;                      // freq is a table shape: advance by position
    double amount_by_position[kWaveTableLength]; // main advance per freq table position
};

const int16_t* RandomTable() {
    return WaveTables_Compiled(NOISE_WAVE_RANDOM, false);
}

// Skips stages of zero frames by jumping straight to their level, so any stage left current has a
// non-zero length; RenderUnit divides by that length. stage_delta is left set for the stage where
// it stops.
void Settle(Unit* u) {
    const int32_t count = static_cast<int32_t>(u->stages.size());
    while (u->stage_index < count) {
        const Stage& p = u->stages[u->stage_index];
        u->stage_delta = p.level - u->stage_start;
        if (p.samples != 0) return;
        u->stage_start = p.level;
        ++u->stage_index;
    }
}

// A unit whose last level is not exactly 0 never ends: it keeps sounding at that level until the
// render's length runs out.
bool Ended(const Unit& u) {
    return u.stage_index >= static_cast<int32_t>(u.stages.size()) && u.stage_start == 0.0;
}

void SetUpOscillator(Oscillator* s, const NoiseOscillator& osc, int32_t rate) {
    s->random = osc.type == NOISE_WAVE_RANDOM;
    s->silent = osc.type == NOISE_WAVE_NONE;
    // At 440 Hz and 44100 Hz this gives 4.4 table positions per frame; at 88200 Hz it gives 2.2,
    // so the pitch stays the same.
    s->step = (44100.0 / rate) * (osc.frequency_hz / 100.0);
    if (s->random) {
        s->phase = 0.0;
    } else {
        // An offset of 25 % starts at position 110.25; an offset of 100 % gives 441, which wraps
        // to 0.
        s->phase = kWaveTableLength * (osc.offset_pct / 100.0);
        if (s->phase >= kWaveTableLength) s->phase = s->phase - kWaveTableLength;
    }
    s->volume_factor = osc.volume_pct / 100.0;
    s->table = WaveTables_Compiled(s->random ? NOISE_WAVE_NONE : osc.type, osc.reverse != 0);
    s->walk_value = 0;
    // The walk starts at the offset's share of 44100 entries into the random table; an index
    // beyond that table falls back to 0.
    int32_t index = static_cast<int32_t>((osc.offset_pct / 100.0) * 44100.0);
    if (index >= kRandomTableLength || index < 0) index = 0;
    s->walk_index = index;
    s->walk_delta = RandomTable()[index];
}

inline int32_t Value(const Oscillator& s) {
    if (s.random)
        return s.walk_value + (static_cast<int32_t>(s.phase) * s.walk_delta) / kWaveTableLength;
    return s.table[static_cast<int32_t>(s.phase)];
}

// The phase wraps only once; an advance that would leave it at 441 or more after wrapping resets
// it to 0. Each wrap moves a random walk one entry on, wrapping at the table's end.
inline void Advance(Oscillator* s, double amount) {
    if (s->silent) return; // reads 0 at every phase
    s->phase = amount + s->phase;
    if (s->phase >= kWaveTableLength) {
        s->phase = s->phase - kWaveTableLength;
        if (s->phase >= kWaveTableLength) s->phase = 0.0;
        if (s->random) {
            const int16_t* random = RandomTable();
            s->walk_value = random[s->walk_index];
            ++s->walk_index;
            if (s->walk_index == kRandomTableLength) s->walk_index = 0;
            s->walk_delta = random[s->walk_index] - s->walk_value;
        }
    }
}

// Pan −40 gives gains 1.0 left and 0.6 right; pan 0 keeps the default 1.0 on both sides.
bool SetUpUnit(Unit* u, const NoiseUnit& unit, int32_t rate) {
    if (unit.pan < 0) {
        u->gain[0] = 1.0;
        u->gain[1] = (unit.pan + 100.0) / 100.0;
    } else if (unit.pan > 0) {
        u->gain[0] = (100.0 - unit.pan) / 100.0;
        u->gain[1] = 1.0;
    }
    // The count is clamped to the points actually present, so it never reads past them.
    const int32_t count =
        std::clamp<int32_t>(unit.point_count, 0, static_cast<int32_t>(unit.points.size()));
    try {
        u->stages.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        // At most 192000 * 10000 after the clamp: within 32 bits, but computed wider.
        u->stages[i].samples =
            static_cast<int32_t>(static_cast<int64_t>(rate) * unit.points[i].time_ms / 1000);
        u->stages[i].level = unit.points[i].volume_pct / 100.0;
    }
    // Settling first means a unit whose points all take zero frames and end at 0 is already
    // finished and gets dropped by the caller.
    Settle(u);
    u->finished = Ended(*u);
    SetUpOscillator(&u->main, unit.main_osc, rate);
    SetUpOscillator(&u->freq, unit.freq_osc, rate);
    SetUpOscillator(&u->volume, unit.volume_osc, rate);
    // The frequency oscillator is read at its truncated phase, so the main advance depends only on
    // that integer position; precomputing it with the same operations as the random branch below
    // gives equal results.
    u->tabulated = !u->freq.random && !u->freq.silent;
    if (u->tabulated) {
        for (int32_t position = 0; position < kWaveTableLength; ++position) {
            const int32_t e = u->freq.table[position] * kModulationDepth / 32767;
            const double scaled = e * u->freq.volume_factor;
            u->amount_by_position[position] =
                static_cast<double>(PitchTable_Ratio(static_cast<int32_t>(scaled))) * u->main.step;
        }
    }
    return true;
}

constexpr int32_t kBlockFrames = 1024;

// Adds one unit's samples of `frames` frames to the sums and moves the unit on by as many.
template <int32_t Channels> void RenderUnit(Unit* u, int32_t frames, double* sum0, double* sum1) {
    const double main_volume = u->main.volume_factor;
    const double volume_volume = u->volume.volume_factor;
    const double freq_volume = u->freq.volume_factor;
    const double gain0 = u->gain[0], gain1 = u->gain[1];
    const int32_t stage_count = static_cast<int32_t>(u->stages.size());
    // A silent frequency oscillator reads 0, so its advance is the same every frame and is
    // computed once.
    const double silent_amount = static_cast<double>(PitchTable_Ratio(0)) * u->main.step;
    for (int32_t f = 0; f < frames; ++f) {
        const double m = Value(u->main) * main_volume;
        const double v = Value(u->volume) * volume_volume;
        // The volume oscillator scales the main value by (v + 32767) / 65534: v = 32767 keeps m
        // whole, v = 0 halves it, v = −32767 silences it.
        const double y = (v + 32767.0) * m / 65534.0;
        double envelope = u->stage_start;
        const bool ramp = u->stage_index < stage_count;
        // Linear ramp: start 1.0, delta −1.0, 100 frames and counter 25 give 0.75; the operations
        // run in the builder's order.
        if (ramp)
            envelope = u->stage_counter * u->stage_delta / u->stages[u->stage_index].samples +
                       u->stage_start;
        // Each unit adds its term to the running sum, so within a frame the units are summed in
        // unit order starting from 0.0.
        sum0[f] = sum0[f] + envelope * (y * gain0);
        if constexpr (Channels == 2) sum1[f] = sum1[f] + envelope * (y * gain1);

        double amount;
        if (u->tabulated) {
            amount = u->amount_by_position[static_cast<int32_t>(u->freq.phase)];
        } else if (u->freq.silent) {
            amount = silent_amount;
        } else {
            // A random frequency oscillator: its walk's value as it is, not rescaled.
            const double scaled = Value(u->freq) * freq_volume;
            amount =
                static_cast<double>(PitchTable_Ratio(static_cast<int32_t>(scaled))) * u->main.step;
        }
        Advance(&u->main, amount);
        Advance(&u->freq, u->freq.step);
        Advance(&u->volume, u->volume.step);
        if (ramp) {
            ++u->stage_counter;
            const Stage& p = u->stages[u->stage_index];
            // At the end of a stage the level is set exactly to its target instead of the last
            // interpolated value.
            if (u->stage_counter == p.samples) {
                u->stage_counter = 0;
                u->stage_start = p.level;
                u->stage_delta = 0.0;
                ++u->stage_index;
                Settle(u);
                if (Ended(*u)) {
                    u->finished = true;
                    // The rest of the block's sums are left untouched, and the caller skips
                    // finished units in later blocks.
                    return; // adds only zeros from here on
                }
            }
        }
    }
}

// Truncates toward zero, then clamps to ±32767, so −32768 never occurs.
inline int32_t Clip16(double sum) {
    int32_t s = static_cast<int32_t>(sum);
    s = s > 32767 ? 32767 : s;
    return s < -32767 ? -32767 : s;
}

void Quantise(const double* sum0, const double* sum1, int32_t channels, int32_t bits,
              int32_t frames, uint8_t* out) {
    for (int32_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < channels; ++c) {
            const double sum = c == 0 ? sum0[f] : sum1[f];
            const size_t index = static_cast<size_t>(f) * channels + c;
            if (bits == 8) {
                // The clipped value's top byte plus 128: 32767 becomes 255 and −32767 (shifting
                // right to −128) becomes 0.
                out[index] = static_cast<uint8_t>((Clip16(sum) >> 8) + 128);
            } else if (bits == 16) {
                const int32_t s = Clip16(sum);
                out[2 * index] = static_cast<uint8_t>(s & 0xFF);
                out[2 * index + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
            } else {
                // Float output divides by 32768, clamps to [−1, 1] and copies the bytes in host
                // order.
                double x = sum / 32768.0;
                x = x > 1.0 ? 1.0 : x;
                x = x < -1.0 ? -1.0 : x;
                const float value = static_cast<float>(x);
                std::memcpy(out + 4 * index, &value, sizeof value);
            }
        }
    }
}

} // namespace

// 44100 samples at 48000 Hz give 48000 frames; 1 sample at 8000 Hz rounds down to 0.
int64_t AnyRateRender_FrameCount(int32_t sample_count, int32_t rate) {
    if (rate < kAnyRateMin || rate > kAnyRateMax || sample_count <= 0) return 0;
    return static_cast<int64_t>(sample_count) * rate / 44100;
}

bool AnyRateRender_Render(const NoiseDesign& design, int32_t channels, int32_t rate, int32_t bits,
                          void* out) {
    // A bad format is refused before anything is written to out.
    if (channels != 1 && channels != 2) return false;
    if (rate < kAnyRateMin || rate > kAnyRateMax) return false;
    if (bits != 8 && bits != 16 && bits != 32) return false;
    std::vector<Unit> units;
    try {
        units.reserve(design.units.size());
        for (const NoiseUnit& unit : design.units) {
            // Disabled units, and units whose main oscillator is silent or at 0 %, would add only
            // zeros, so no state is kept for them.
            if (!unit.enabled) continue;
            if (unit.main_osc.type == NOISE_WAVE_NONE || unit.main_osc.volume_pct == 0.0f) continue;
            units.emplace_back();
            if (!SetUpUnit(&units.back(), unit, rate)) return false;
            if (units.back().finished) units.pop_back();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int64_t frames = AnyRateRender_FrameCount(design.sample_count, rate);
    const size_t frame_bytes = static_cast<size_t>(channels) * bits / 8;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    double sum0[kBlockFrames], sum1[kBlockFrames];
    // Block by block, every unit adds all its frames before the next unit starts; since each
    // unit's state carries over between blocks, the sums match a frame-by-frame loop.
    for (int64_t start = 0; start < frames; start += kBlockFrames) {
        const int32_t count = static_cast<int32_t>(std::min<int64_t>(kBlockFrames, frames - start));
        std::fill(sum0, sum0 + count, 0.0);
        if (channels == 2) std::fill(sum1, sum1 + count, 0.0);
        for (Unit& unit : units) {
            if (unit.finished) continue;
            if (channels == 1)
                RenderUnit<1>(&unit, count, sum0, sum1);
            else
                RenderUnit<2>(&unit, count, sum0, sum1);
        }
        // Each block's bytes go at the block's first frame times the frame size; out must hold
        // every frame.
        Quantise(sum0, sum1, channels, bits, count,
                 bytes + static_cast<size_t>(start) * frame_bytes);
    }
    return true;
}
