// Noise builder: pitch table, wave tables and the synthesis of a design into PCM.
//
//   1. Pitch table        PitchTable_Initialize / PitchTable_Ratio
//   2. Wave tables        NoiseRandom, WaveTables_Build (HarmonicSum is in the header)
//   3. Unit set-up        UnitState from a NoiseUnit and the output format
//   4. Frame loop         per block: each unit renders its samples, units are summed in
//                         unit order, then clipped and quantised
//
// Every floating-point expression is written in the order that defines the output bytes; the
// speed comes from hoisting set-up out of the frame loop, rendering a unit's sample once per
// frame (the channel gains are applied after), splitting the serial oscillator walk from the
// element-wise arithmetic that the compiler can vectorise, and keeping the tables built once.
#include "design/noise_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

// ---------------------------------------------------------------------------------------------
// 1. Pitch table

float g_pitch_table[kPitchTableSize];
std::once_flag g_pitch_once;

void FillPitchTable() {
    const double root = PitchTable_Root();
    for (int32_t i = 0; i < kPitchTableSize; ++i) {
        double value = std::ldexp(1.0, i / 192 - 8);
        for (int32_t k = 0; k < i % 192; ++k)
            value = value * root;
        g_pitch_table[i] = static_cast<float>(value);
    }
}

inline int32_t PitchIndex(int64_t pitch_offset) {
    int64_t index = (pitch_offset + 24576) * 16 / 256;
    if (index < 0) index = 0;
    if (index > kPitchTableSize - 1) index = kPitchTableSize - 1;
    return static_cast<int32_t>(index);
}

// ---------------------------------------------------------------------------------------------
// 2. Wave tables

// Table entries: the harmonic sum (every amplitude 128, gain 128) limited to -1..1, scaled to
// 32767 and truncated.
void FillHarmonicTable(std::vector<int16_t>* table, const HarmonicPair* harmonics, int32_t count) {
    for (int32_t i = 0; i < kWaveTableLength; ++i) {
        double value = HarmonicSum(harmonics, count, 128, kWaveTableLength, i);
        if (value > 1.0) value = 1.0;
        if (value < -1.0) value = -1.0;
        (*table)[i] = static_cast<int16_t>(value * 32767.0);
    }
}

// Tables shared by every build; the random table is drawn from the seed, so keeping them
// gives the same bytes as building them anew. The reversed copies let the frame loop read a
// reversed oscillator without a branch.
struct BuilderTables {
    WaveTables tables;
    std::vector<int16_t> reversed[kNoiseWaveTypeCount];
    bool ready = false;
};
BuilderTables g_builder_tables;
std::mutex g_builder_tables_mutex;

const BuilderTables* SharedTables() {
    std::lock_guard<std::mutex> lock(g_builder_tables_mutex);
    if (!g_builder_tables.ready) {
        if (!WaveTables_Build(&g_builder_tables.tables)) return nullptr;
        try {
            for (int32_t t = 0; t < kNoiseWaveTypeCount; ++t) {
                const std::vector<int16_t>& forward = g_builder_tables.tables.table[t];
                std::vector<int16_t>& backward = g_builder_tables.reversed[t];
                backward.assign(kWaveTableLength, 0);
                if (t == NOISE_WAVE_RANDOM) continue; // reverse does not apply
                for (int32_t i = 0; i < kWaveTableLength; ++i)
                    backward[i] = forward[kWaveTableLength - 1 - i];
            }
        } catch (const std::bad_alloc&) {
            WaveTables_Release(&g_builder_tables.tables);
            return nullptr;
        }
        g_builder_tables.ready = true;
    }
    return &g_builder_tables;
}

// ---------------------------------------------------------------------------------------------
// 3. Unit set-up

struct OscillatorState {
    double step = 0.0;              // table positions per output sample
    double phase = 0.0;             // position in the cycle, [0, 441)
    double volume_factor = 0.0;     // volume_pct / 100
    const int16_t* table = nullptr; // forward or reversed table of the type
    const int16_t* random_table = nullptr;
    bool random = false;
    bool silent = false;    // type "none": reads 0 everywhere
    int32_t walk_value = 0; // random walk at the start of the current cycle
    int32_t walk_delta = 0; // next random value minus walk_value
    int32_t walk_index = 0; // next random value's position, 0..44099
};

struct StagePoint {
    int32_t samples; // ramp length at the build rate
    double level;    // volume_pct / 100
};

struct UnitState {
    double gain[2] = {1.0, 1.0};
    StagePoint stages[3 + 1] = {};
    int32_t stage_count = 0;
    std::vector<StagePoint> extra_stages; // only for units holding more than 3 points
    const StagePoint* Points() const { return extra_stages.empty() ? stages : extra_stages.data(); }
    int32_t stage_index = 0;
    double stage_start = 0.0;
    double stage_delta = 0.0;
    int32_t stage_counter = 0;
    OscillatorState main, freq, volume;
    // Main oscillator advance for each table position of a table-shaped frequency oscillator:
    // PitchTable_Ratio(trunc(value * 12800 / 32767 * volume factor)) * main step.
    double amount_by_position[kWaveTableLength] = {};
};

void SettleEnvelope(UnitState* u) {
    while (u->stage_index < u->stage_count) {
        const StagePoint& p = u->Points()[u->stage_index];
        u->stage_delta = p.level - u->stage_start;
        if (p.samples != 0) return;
        u->stage_start = p.level;
        ++u->stage_index;
    }
}

void SetUpOscillator(OscillatorState* s, const NoiseOscillator& osc, int32_t samples_per_second,
                     const BuilderTables& t) {
    const std::vector<int16_t>& random = t.tables.table[NOISE_WAVE_RANDOM];
    s->random = osc.type == NOISE_WAVE_RANDOM;
    s->silent = osc.type == NOISE_WAVE_NONE;
    s->step = (44100.0 / samples_per_second) * (osc.frequency_hz / 100.0);
    if (s->random) {
        s->phase = 0.0;
    } else {
        s->phase = kWaveTableLength * (osc.offset_pct / 100.0);
        if (s->phase >= kWaveTableLength) s->phase = s->phase - kWaveTableLength;
    }
    s->volume_factor = osc.volume_pct / 100.0;
    s->table = osc.reverse ? t.reversed[osc.type].data() : t.tables.table[osc.type].data();
    s->random_table = random.data();
    s->walk_value = 0;
    int32_t index = static_cast<int32_t>((osc.offset_pct / 100.0) * 44100.0);
    if (index >= kRandomTableLength) index = 0;
    if (index < 0) index = 0;
    s->walk_index = index;
    s->walk_delta = random[index];
}

bool SetUpUnit(UnitState* u, const NoiseUnit& unit, int32_t samples_per_second,
               const BuilderTables& t) {
    if (unit.pan < 0) {
        u->gain[0] = 1.0;
        u->gain[1] = (unit.pan + 100.0) / 100.0;
    } else if (unit.pan > 0) {
        u->gain[0] = (100.0 - unit.pan) / 100.0;
        u->gain[1] = 1.0;
    }
    int32_t count =
        std::clamp<int32_t>(unit.point_count, 0, static_cast<int32_t>(unit.points.size()));
    StagePoint* stages = u->stages;
    if (count > 3) {
        try {
            u->extra_stages.resize(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        stages = u->extra_stages.data();
    }
    for (int32_t i = 0; i < count; ++i) {
        stages[i].samples = samples_per_second * unit.points[i].time_ms / 1000;
        stages[i].level = unit.points[i].volume_pct / 100.0;
    }
    u->stage_count = count;
    u->stage_index = 0;
    u->stage_start = 0.0;
    u->stage_delta = 0.0;
    u->stage_counter = 0;
    SettleEnvelope(u);
    SetUpOscillator(&u->main, unit.main_osc, samples_per_second, t);
    SetUpOscillator(&u->freq, unit.freq_osc, samples_per_second, t);
    SetUpOscillator(&u->volume, unit.volume_osc, samples_per_second, t);
    if (!u->freq.random && !u->freq.silent) {
        for (int32_t position = 0; position < kWaveTableLength; ++position) {
            const int32_t e = u->freq.table[position] * kModulationDepth / 32767;
            const double scaled = e * u->freq.volume_factor;
            u->amount_by_position[position] =
                static_cast<double>(g_pitch_table[PitchIndex(static_cast<int32_t>(scaled))]) *
                u->main.step;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// 4. Frame loop
//
// A block of frames is made in three steps per unit: the serial walk of the oscillators (which
// records the main and volume values of each frame), the envelope factors (straight runs per
// ramp), and the element-wise sample arithmetic, which the compiler vectorises. The units'
// samples are then summed in unit order, exactly as a frame-by-frame loop adds them.

enum class Wave { Silent, Table, Random };

Wave KindOf(const OscillatorState& s) {
    if (s.random) return Wave::Random;
    return s.silent ? Wave::Silent : Wave::Table;
}

template <Wave K> inline int32_t Value(const OscillatorState& s) {
    if constexpr (K == Wave::Silent) {
        return 0;
    } else if constexpr (K == Wave::Random) {
        return s.walk_value + (static_cast<int32_t>(s.phase) * s.walk_delta) / kWaveTableLength;
    } else {
        return s.table[static_cast<int32_t>(s.phase)];
    }
}

// A silent oscillator reads 0 at every phase, so its phase need not move.
template <Wave K> inline void Advance(OscillatorState* s, double amount) {
    if constexpr (K != Wave::Silent) {
        s->phase = amount + s->phase;
        if (s->phase >= kWaveTableLength) {
            s->phase = s->phase - kWaveTableLength;
            if (s->phase >= kWaveTableLength) s->phase = 0.0;
            if constexpr (K == Wave::Random) {
                s->walk_value = s->random_table[s->walk_index];
                ++s->walk_index;
                if (s->walk_index == kRandomTableLength) s->walk_index = 0;
                s->walk_delta = s->random_table[s->walk_index] - s->walk_value;
            }
        }
    }
}

// Records the main and volume oscillator values of `frames` frames, advancing the three
// oscillators after each frame. The states are copied to locals so they stay in registers.
// For a table-shaped frequency oscillator the main oscillator's advance depends only on the
// frequency oscillator's table position, so it comes from the unit's precomputed
// `amount_by_position` (the same ratio * step product, made once per build).
template <Wave M, Wave F, Wave V>
void WalkOscillators(UnitState* u, int32_t frames, int32_t* main_out, int32_t* volume_out) {
    OscillatorState main = u->main, freq = u->freq, volume = u->volume;
    const double freq_volume = freq.volume_factor;
    const double main_step = main.step, freq_step = freq.step, volume_step = volume.step;
    const double* amount_by_position = u->amount_by_position;
    // A silent frequency oscillator gives offset 0, the ratio of pitch 0, every frame.
    const double silent_amount = static_cast<double>(g_pitch_table[PitchIndex(0)]) * main_step;
    for (int32_t f = 0; f < frames; ++f) {
        main_out[f] = Value<M>(main);
        volume_out[f] = Value<V>(volume);
        double amount;
        if constexpr (F == Wave::Silent) {
            amount = silent_amount;
        } else if constexpr (F == Wave::Table) {
            amount = amount_by_position[static_cast<int32_t>(freq.phase)];
        } else {
            const double scaled = Value<F>(freq) * freq_volume;
            amount = static_cast<double>(g_pitch_table[PitchIndex(static_cast<int32_t>(scaled))]) *
                     main_step;
        }
        Advance<M>(&main, amount);
        Advance<F>(&freq, freq_step);
        Advance<V>(&volume, volume_step);
    }
    u->main = main;
    u->freq = freq;
    u->volume = volume;
}

using WalkFunction = void (*)(UnitState*, int32_t, int32_t*, int32_t*);

template <Wave M, Wave F> WalkFunction PickWalk3(Wave v) {
    switch (v) {
    case Wave::Silent:
        return &WalkOscillators<M, F, Wave::Silent>;
    case Wave::Table:
        return &WalkOscillators<M, F, Wave::Table>;
    default:
        return &WalkOscillators<M, F, Wave::Random>;
    }
}
template <Wave M> WalkFunction PickWalk2(Wave f, Wave v) {
    switch (f) {
    case Wave::Silent:
        return PickWalk3<M, Wave::Silent>(v);
    case Wave::Table:
        return PickWalk3<M, Wave::Table>(v);
    default:
        return PickWalk3<M, Wave::Random>(v);
    }
}
WalkFunction PickWalk(const UnitState& u) {
    const Wave f = KindOf(u.freq), v = KindOf(u.volume);
    switch (KindOf(u.main)) {
    case Wave::Silent:
        return PickWalk2<Wave::Silent>(f, v);
    case Wave::Table:
        return PickWalk2<Wave::Table>(f, v);
    default:
        return PickWalk2<Wave::Random>(f, v);
    }
}

// GCC only: clang does not clone function templates. Sanitizer builds go without: the clones'
// resolvers run before the sanitizer runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) &&                             \
    !defined(MURMEL_SANITIZER_BUILD)
#define MURMEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MURMEL_VECTOR_CLONES
#endif

// Envelope factor of each frame, then the envelope advance: the factor of a frame in a ramp is
// counter * delta / samples + start; after the last point it is the last level.
MURMEL_VECTOR_CLONES
void FillEnvelope(UnitState* u, int32_t frames, double* envelope) {
    int32_t f = 0;
    while (f < frames) {
        if (u->stage_index >= u->stage_count) {
            const double hold = u->stage_start;
            for (; f < frames; ++f)
                envelope[f] = hold;
            return;
        }
        const StagePoint& p = u->Points()[u->stage_index];
        const int32_t run = std::min(frames - f, p.samples - u->stage_counter);
        const int32_t first_counter = u->stage_counter;
        const double delta = u->stage_delta, start = u->stage_start;
        const int32_t samples = p.samples;
        for (int32_t k = 0; k < run; ++k)
            envelope[f + k] = (first_counter + k) * delta / samples + start;
        f += run;
        u->stage_counter += run;
        if (u->stage_counter == p.samples) {
            u->stage_counter = 0;
            u->stage_start = p.level;
            u->stage_delta = 0.0;
            ++u->stage_index;
            SettleEnvelope(u);
        }
    }
}

constexpr int32_t kBlockFrames = 2048;

struct BlockScratch {
    int32_t main_value[kBlockFrames];
    int32_t volume_value[kBlockFrames];
    double envelope[kBlockFrames];
    double unit_sample[kBlockFrames];
    double sum[2][kBlockFrames];
};

// The unit's sample of each frame before pan: (v + 32767) * m / 65534.
MURMEL_VECTOR_CLONES
void ComputeUnitSamples(const int32_t* main_value, const int32_t* volume_value, double main_volume,
                        double volume_volume, int32_t frames, double* out) {
    for (int32_t f = 0; f < frames; ++f) {
        const double m = main_value[f] * main_volume;
        const double v = volume_value[f] * volume_volume;
        out[f] = (v + 32767.0) * m / 65534.0;
    }
}

// One channel: sum (+)= envelope * (sample * gain). The first unit stores: 0.0 + x == x.
MURMEL_VECTOR_CLONES
void AddChannel(const double* sample, const double* envelope, double gain, int32_t frames,
                bool first, double* sum) {
    if (first) {
        for (int32_t f = 0; f < frames; ++f)
            sum[f] = envelope[f] * (sample[f] * gain);
    } else {
        for (int32_t f = 0; f < frames; ++f)
            sum[f] = sum[f] + envelope[f] * (sample[f] * gain);
    }
}

// Truncates, clips to +-32767 and stores one block of frames.
template <int32_t Channels, int32_t Bits>
MURMEL_VECTOR_CLONES void QuantiseAs(const double* const sum[2], int32_t frames, uint8_t* out) {
    for (int32_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < Channels; ++c) {
            int32_t s = static_cast<int32_t>(sum[c][f]);
            s = s > 32767 ? 32767 : s;
            s = s < -32767 ? -32767 : s;
            if constexpr (Bits == 8) {
                out[f * Channels + c] = static_cast<uint8_t>((s >> 8) + 128);
            } else {
                out[2 * (f * Channels + c)] = static_cast<uint8_t>(s & 0xFF);
                out[2 * (f * Channels + c) + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
            }
        }
    }
}

void Quantise(const double* const sum[2], int32_t channels, int32_t bits, int32_t frames,
              uint8_t* out) {
    if (channels == 1) {
        if (bits == 8)
            QuantiseAs<1, 8>(sum, frames, out);
        else
            QuantiseAs<1, 16>(sum, frames, out);
    } else {
        if (bits == 8)
            QuantiseAs<2, 8>(sum, frames, out);
        else
            QuantiseAs<2, 16>(sum, frames, out);
    }
}

// Renders one unit's samples for a block into dest[c] for every channel: stored when `store`,
// else added to what dest holds.
void RenderUnit(UnitState* u, int32_t count, int32_t channels, BlockScratch* scratch,
                double* const dest[2], bool store) {
    PickWalk (*u)(u, count, scratch->main_value, scratch->volume_value);
    FillEnvelope(u, count, scratch->envelope);
    ComputeUnitSamples(scratch->main_value, scratch->volume_value, u->main.volume_factor,
                       u->volume.volume_factor, count, scratch->unit_sample);
    for (int32_t c = 0; c < channels; ++c)
        AddChannel(scratch->unit_sample, scratch->envelope, u->gain[c], count, store, dest[c]);
}

MURMEL_VECTOR_CLONES
void AddBlock(const double* from, int32_t frames, double* sum) {
    for (int32_t f = 0; f < frames; ++f)
        sum[f] = sum[f] + from[f];
}

// The later units of a build, rendered on a second core a few blocks ahead of the interface
// thread. Each of its units keeps its own samples per block, so the interface thread can add
// them in unit order after its own units: the sum is formed in exactly the same order.
class UnitWorker {
  public:
    static constexpr int32_t kSlots = 4;

    UnitWorker(UnitState* units, int32_t unit_count, int32_t channels, int32_t frames)
        : units_(units), unit_count_(unit_count), channels_(channels), frames_(frames) {}

    bool Start() {
        try {
            ring_.resize(static_cast<size_t>(kSlots) * unit_count_ * channels_ * kBlockFrames);
            scratch_.reset(new BlockScratch);
            thread_ = std::thread(&UnitWorker::Run, this);
        } catch (...) {
            return false;
        }
        return true;
    }

    // Waits until block `block` is ready and adds its units' samples to sum, in unit order.
    void AddInto(int64_t block, int32_t count, double* const sum[2]) {
        int64_t ready = produced_.load(std::memory_order_acquire);
        while (ready <= block) {
            produced_.wait(ready, std::memory_order_acquire);
            ready = produced_.load(std::memory_order_acquire);
        }
        for (int32_t i = 0; i < unit_count_; ++i)
            for (int32_t c = 0; c < channels_; ++c)
                AddBlock(Slot(block, i, c), count, sum[c]);
        consumed_.store(block + 1, std::memory_order_release);
        consumed_.notify_one();
    }

    void Join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    double* Slot(int64_t block, int32_t unit, int32_t channel) {
        const size_t slot = static_cast<size_t>(block % kSlots);
        return ring_.data() + ((slot * unit_count_ + unit) * channels_ + channel) * kBlockFrames;
    }

    void Run() {
        int64_t block = 0;
        for (int32_t start = 0; start < frames_; start += kBlockFrames, ++block) {
            int64_t done = consumed_.load(std::memory_order_acquire);
            while (block - done >= kSlots) {
                consumed_.wait(done, std::memory_order_acquire);
                done = consumed_.load(std::memory_order_acquire);
            }
            const int32_t count = std::min(kBlockFrames, frames_ - start);
            for (int32_t i = 0; i < unit_count_; ++i) {
                double* const dest[2] = {Slot(block, i, 0),
                                         channels_ > 1 ? Slot(block, i, 1) : nullptr};
                RenderUnit(&units_[i], count, channels_, scratch_.get(), dest, true);
            }
            produced_.store(block + 1, std::memory_order_release);
            produced_.notify_one();
        }
    }

    UnitState* units_;
    int32_t unit_count_, channels_, frames_;
    std::vector<double> ring_;
    std::unique_ptr<BlockScratch> scratch_;
    std::atomic<int64_t> produced_{0};
    std::atomic<int64_t> consumed_{0};
    std::thread thread_;
};

// Builds long enough to repay starting a thread use a second core when there is one.
constexpr int32_t kParallelMinFrames = 16384;

} // namespace

// -------------------------------------------------------------------------------------------------
// Public interface

double PitchTable_Root() {
    double root = 1.0;
    for (int32_t i = 0; i <= 16; ++i) {
        double d = 1.0;
        for (int32_t j = 0; j < i; ++j)
            d = d * 0.1;
        int32_t digit = 9;
        for (int32_t k = 0; k <= 9; ++k) {
            const double candidate = k * d + root;
            double product = 1.0;
            bool reached = false;
            for (int32_t n = 0; n < 192; ++n) {
                product = product * candidate;
                if (product >= 2.0) {
                    reached = true;
                    break;
                }
            }
            if (reached) {
                digit = k - 1;
                break;
            }
        }
        root = digit * d + root;
    }
    return root;
}

void PitchTable_Initialize() {
    std::call_once(g_pitch_once, FillPitchTable);
}

float PitchTable_Ratio(int32_t pitch_offset) {
    PitchTable_Initialize();
    return g_pitch_table[PitchIndex(pitch_offset)];
}

int16_t NoiseRandom::Next() {
    const uint16_t s = static_cast<uint16_t>(a + b);
    const uint16_t w = static_cast<uint16_t>((s >> 8) | (s << 8));
    b = a;
    a = w;
    return static_cast<int16_t>(w);
}

bool WaveTables_Build(WaveTables* tables) {
    static const HarmonicPair kSine[] = {{1, 128}};
    static const HarmonicPair kSaw2[] = {
        {1, 128}, {2, 128},  {3, 128},  {4, 128},  {5, 128},  {6, 128},  {7, 128},  {8, 128},
        {9, 128}, {10, 128}, {11, 128}, {12, 128}, {13, 128}, {14, 128}, {15, 128}, {16, 128}};
    static const HarmonicPair kRect2[] = {{1, 128}, {3, 128},  {5, 128},  {7, 128},
                                          {9, 128}, {11, 128}, {13, 128}, {15, 128}};
    NoiseRandom random;
    random.Reset();
    try {
        for (int32_t t = 0; t < kNoiseWaveTypeCount; ++t) {
            const int32_t length = t == NOISE_WAVE_RANDOM ? kRandomTableLength : kWaveTableLength;
            tables->table[t].assign(length, 0);
        }
    } catch (const std::bad_alloc&) {
        WaveTables_Release(tables);
        return false;
    }
    FillHarmonicTable(&tables->table[NOISE_WAVE_SINE], kSine, 1);
    for (int32_t i = 0; i < kWaveTableLength; ++i) {
        tables->table[NOISE_WAVE_SAW][i] = static_cast<int16_t>(32767.0 - i * 65534.0 / 441);
        tables->table[NOISE_WAVE_RECT][i] = static_cast<int16_t>(i < 220 ? 32767 : -32767);
    }
    for (int32_t i = 0; i < kRandomTableLength; ++i)
        tables->table[NOISE_WAVE_RANDOM][i] = random.Next();
    FillHarmonicTable(&tables->table[NOISE_WAVE_SAW2], kSaw2, 16);
    FillHarmonicTable(&tables->table[NOISE_WAVE_RECT2], kRect2, 8);
    return true;
}

void WaveTables_Release(WaveTables* tables) {
    for (std::vector<int16_t>& table : tables->table) {
        table.clear();
        table.shrink_to_fit();
    }
}

int32_t NoiseBuilder_FrameCount(int32_t sample_count, int32_t samples_per_second) {
    if (samples_per_second <= 0 || 44100 % samples_per_second != 0) return 0;
    if (sample_count <= 0) return 0;
    return sample_count / (44100 / samples_per_second);
}

bool NoiseBuilder_Build(std::vector<uint8_t>* target, NoiseDesign* design, int32_t channels,
                        int32_t samples_per_second, int32_t bits_per_sample) {
    if (channels != 1 && channels != 2) return false;
    if (samples_per_second != 11025 && samples_per_second != 22050 && samples_per_second != 44100)
        return false;
    if (bits_per_sample != 8 && bits_per_sample != 16) return false;

    NoiseDesign_Clamp(design);
    PitchTable_Initialize();
    const BuilderTables* tables = SharedTables();
    if (!tables) return false;

    // A unit whose main oscillator is silent or at 0 % adds only zeros (its every sample is
    // +0.0 or -0.0, which leaves every sum's truncation unchanged): it is left out.
    std::vector<UnitState> units;
    try {
        for (const NoiseUnit& unit : design->units) {
            if (!unit.enabled) continue;
            if (unit.main_osc.type == NOISE_WAVE_NONE || unit.main_osc.volume_pct == 0.0f) continue;
            units.emplace_back();
            if (!SetUpUnit(&units.back(), unit, samples_per_second, *tables)) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }

    const int32_t frames = NoiseBuilder_FrameCount(design->sample_count, samples_per_second);
    const size_t bytes = static_cast<size_t>(frames) * channels * bits_per_sample / 8;
    // The old bytes are dropped; a buffer big enough is kept for the new ones, so rebuilding
    // into the same sample does not fault in fresh pages every time.
    target->clear();
    if (target->capacity() > 2 * bytes) target->shrink_to_fit();
    std::unique_ptr<BlockScratch> scratch;
    try {
        target->resize(bytes);
        scratch.reset(new BlockScratch);
    } catch (const std::bad_alloc&) {
        target->clear();
        target->shrink_to_fit();
        return false;
    }

    // Split the units between this thread and a worker: this thread keeps the first half.
    int32_t own_units = static_cast<int32_t>(units.size());
    std::unique_ptr<UnitWorker> worker;
    if (units.size() >= 2 && frames >= kParallelMinFrames &&
        std::thread::hardware_concurrency() > 1) {
        own_units = static_cast<int32_t>((units.size() + 1) / 2);
        try {
            worker.reset(new UnitWorker(units.data() + own_units,
                                        static_cast<int32_t>(units.size()) - own_units, channels,
                                        frames));
        } catch (const std::bad_alloc&) {
            worker.reset();
        }
        if (worker && !worker->Start()) worker.reset();
        if (!worker) own_units = static_cast<int32_t>(units.size());
    }

    const int32_t frame_bytes = channels * bits_per_sample / 8;
    double* const sums[2] = {scratch->sum[0], scratch->sum[1]};
    int64_t block = 0;
    for (int32_t start = 0; start < frames; start += kBlockFrames, ++block) {
        const int32_t count = std::min(kBlockFrames, frames - start);
        if (own_units == 0) {
            for (int32_t c = 0; c < channels; ++c)
                std::fill_n(sums[c], count, 0.0);
        }
        for (int32_t i = 0; i < own_units; ++i)
            RenderUnit(&units[i], count, channels, scratch.get(), sums, i == 0);
        if (worker) worker->AddInto(block, count, sums);
        Quantise(sums, channels, bits_per_sample, count,
                 target->data() + static_cast<size_t>(start) * frame_bytes);
    }
    if (worker) worker->Join();
    return true;
}
