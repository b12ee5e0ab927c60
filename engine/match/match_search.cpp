// The sound match's search: screening, successive halving of CMA-ES runs, coordinate sweeps
// and a polish over the match space, a batch at a time on every core (see match_search.h).
//
//   Match_Render   the design as mono floats, without allocation
//   Pool           the workers and the generation hand-over
//   Cma            the distribution and its update
//   Shortlist, Candidate, TargetPeak   the schedule's parts
//   Match_Run      the schedule, budget, progress
#include "engine/match/match_search.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "engine/design/design_random.h"
#include "engine/design/noise_builder.h"
#include "engine/match/match_distance.h"
#include "engine/match/match_space.h"

// -------------------------------------------------------------------------------------------------
// Match_Render

namespace {

constexpr int32_t kRenderBlock = 2048;
constexpr int32_t kRenderUnits = 8; // units rendered without allocation

} // namespace

int32_t Match_Render(const NoiseDesign& design, float* out) {
    return Match_Render(design, out, nullptr);
}

int32_t Match_Render(const NoiseDesign& design, float* out, NoiseFlangerState* flanger) {
    const int64_t frames64 = NoiseBuilder_RenderFrames(design.sample_count, kMatchRate);
    const int32_t frames = static_cast<int32_t>(std::min<int64_t>(frames64, INT32_MAX));
    const bool flanged = design.flanger.delay_ms > 0.0f;
    if (flanged && (flanger == nullptr ||
                    flanger->line[0].size() != static_cast<size_t>(kFlangerLineFrames))) {
        // No delay lines at hand: the builder renders it (allocating).
        NoiseBuilder_Render(design, 1, kMatchRate, 32, out, false);
        return frames;
    }
    NoiseUnitState states[kRenderUnits];
    int32_t used = 0;
    for (const NoiseUnit& unit : design.units) {
        if (!unit.enabled) continue;
        if (unit.main_osc.type == NOISE_WAVE_NONE || unit.main_osc.volume_pct == 0.0f) continue;
        if (used == kRenderUnits || unit.point_count > 3) {
            // Not a design of the match's shape: the builder renders it (allocating).
            NoiseBuilder_Render(design, 1, kMatchRate, 32, out, false);
            return frames;
        }
        NoiseUnitState_SetUp(&states[used], unit, kMatchRate, unit.main_osc.frequency_hz,
                             INT32_MAX);
        // The design's pitch jumps and repeat, as the builder adds them to every unit.
        NoiseUnitState_SetUpDesign(&states[used], design, kMatchRate);
        if (!states[used].finished) ++used;
    }
    if (flanged) NoiseFlangerState_Start(flanger, design, kMatchRate, frames);
    int16_t main_values[kRenderBlock];
    int16_t volume_values[kRenderBlock];
    double sum[kRenderBlock];
    double* const dest[2] = {sum, sum};
    for (int32_t start = 0; start < frames; start += kRenderBlock) {
        const int32_t count = std::min(kRenderBlock, frames - start);
        bool any = false;
        for (int32_t u = 0; u < used; ++u) {
            if (states[u].finished) continue;
            NoiseUnitState_Render(&states[u], count, 1, main_values, volume_values, dest, !any);
            any = true;
        }
        if (flanged && flanger->on) {
            // The flanger runs over silence too: its delay lines still sound.
            if (!any) std::fill(sum, sum + count, 0.0);
            NoiseFlangerState_Process(flanger, dest, 1, count);
            any = true;
        }
        float* o = out + start;
        if (!any) {
            std::fill(o, o + count, 0.0f);
        } else {
            for (int32_t i = 0; i < count; ++i)
                o[i] = NoiseBuilder_FloatSample(sum[i]);
        }
    }
    return frames;
}

bool MatchTarget_FromDesign(const NoiseDesign& design, MatchTarget* target) {
    try {
        target->samples.resize(
            static_cast<size_t>(NoiseBuilder_RenderFrames(design.sample_count, kMatchRate)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    Match_Render(design, target->samples.data());
    target->design_samples = design.sample_count;
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// -------------------------------------------------------------------------------------------------
// Random numbers: splitmix64, normal numbers as the sum of twelve uniforms (+ - * only).

struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Normal() {
        double sum = 0.0;
        for (int32_t i = 0; i < 12; ++i)
            sum = sum + Uniform();
        return sum - 6.0;
    }
};

// -------------------------------------------------------------------------------------------------
// Pool: every worker evaluates points of the current generation by index.

struct Worker {
    NoiseDesign design;
    std::vector<float> render;
    MatchAnalyser* analyser = nullptr;
    MatchFeatures features;
    NoiseFlangerState flanger; // delay lines allocated before the search starts
};

struct Pool {
    const MatchFeatures* target_features = nullptr;
    int32_t target_samples = 0; // at 44100 Hz
    int32_t max_samples = 0;    // longest design, at 44100 Hz
    const std::atomic<bool>* cancel = nullptr;
    const int* cancel_word = nullptr; // read atomically
    bool has_deadline = false;
    Clock::time_point deadline;

    std::mutex lock;
    std::condition_variable start_cv, done_cv;
    int64_t generation = 0;
    bool quit = false;
    const double* points = nullptr; // count rows of kMatchParamCount
    double* distances = nullptr;    // count results; infinity for points not evaluated
    int32_t count = 0;
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> evaluated{0};
    std::atomic<bool> stopped{false};
    int32_t finished_workers = 0;
    int32_t worker_count = 0; // threads taking part, the caller included
};

double Evaluate(Pool* pool, Worker* worker, const double* x) {
    MatchSpace_Decode(x, pool->target_samples, pool->max_samples, &worker->design);
    const int32_t samples = Match_Render(worker->design, worker->render.data(), &worker->flanger);
    MatchAnalyser_Analyse(worker->analyser, worker->render.data(), samples, &worker->features);
    return MatchFeatures_Distance(*pool->target_features, worker->features);
}

bool ShouldStop(Pool* pool) {
    if (pool->stopped.load(std::memory_order_relaxed)) return true;
    const bool stop = (pool->cancel != nullptr && pool->cancel->load(std::memory_order_relaxed)) ||
                      (pool->cancel_word != nullptr &&
                       __atomic_load_n(pool->cancel_word, __ATOMIC_RELAXED) != 0) ||
                      (pool->has_deadline && Clock::now() >= pool->deadline);
    if (stop) pool->stopped.store(true, std::memory_order_relaxed);
    return stop;
}

// Takes points of the current generation until none is left or the search stops.
void WorkOnGeneration(Pool* pool, Worker* worker) {
    for (;;) {
        const int32_t i = pool->next.fetch_add(1, std::memory_order_relaxed);
        if (i >= pool->count) break;
        if (ShouldStop(pool)) break;
        pool->distances[i] =
            Evaluate(pool, worker, pool->points + static_cast<size_t>(i) * kMatchParamCount);
        pool->evaluated.fetch_add(1, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> guard(pool->lock);
    if (++pool->finished_workers == pool->worker_count) pool->done_cv.notify_all();
}

void WorkerThread(Pool* pool, Worker* worker) {
    int64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(pool->lock);
            pool->start_cv.wait(guard, [&] { return pool->quit || pool->generation != seen; });
            if (pool->quit) return;
            seen = pool->generation;
        }
        WorkOnGeneration(pool, worker);
    }
}

// Evaluates `count` points on every worker; the caller is worker 0. Returns the number of
// points evaluated (all of them unless the search stopped).
int32_t RunGeneration(Pool* pool, Worker* caller, const double* points, double* distances,
                      int32_t count) {
    std::fill(distances, distances + count, std::numeric_limits<double>::infinity());
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        pool->points = points;
        pool->distances = distances;
        pool->count = count;
        pool->next.store(0);
        pool->evaluated.store(0);
        pool->finished_workers = 0;
        ++pool->generation;
    }
    pool->start_cv.notify_all();
    WorkOnGeneration(pool, caller);
    std::unique_lock<std::mutex> guard(pool->lock);
    pool->done_cv.wait(guard, [&] { return pool->finished_workers == pool->worker_count; });
    return pool->evaluated.load();
}

// -------------------------------------------------------------------------------------------------
// Cma: separable CMA-ES (Ros and Hansen 2008) on the unit cube.

constexpr int32_t kN = kMatchParamCount;
constexpr int32_t kFirstLambda = 16;
constexpr int32_t kMaxLambda = 128;
constexpr int32_t kFirstPriorBatch = 32; // fewest drawn designs screened
constexpr int32_t kMaxBatch = 1024;      // points evaluated at once, at most
constexpr size_t kPriorPool = 8192;      // drawn designs, made before the search

struct Cma {
    int32_t lambda = 0, mu = 0;
    double weights[kMaxLambda] = {};
    double mueff = 0, cs = 0, ds = 0, cc = 0, c1 = 0, cmu = 0, chi = 0;
    double mean[kN] = {}, diag[kN] = {}, ps[kN] = {}, pc[kN] = {};
    double floor_step[kN] = {}; // least sigma * sqrt(diag) per coordinate
    double sigma = 0.3;
    int64_t generation = 0;
};

// With `freeze_choices` the discrete coordinates stay in the part the mean is in.
void Cma_Start(Cma* cma, int32_t lambda, const double* mean, double sigma, bool freeze_choices) {
    cma->lambda = lambda;
    cma->mu = lambda / 2;
    double sum = 0.0;
    for (int32_t i = 0; i < cma->mu; ++i) {
        cma->weights[i] = Match_Log2(cma->mu + 0.5) - Match_Log2(i + 1.0);
        sum = sum + cma->weights[i];
    }
    double sq = 0.0;
    for (int32_t i = 0; i < cma->mu; ++i) {
        cma->weights[i] = cma->weights[i] / sum;
        sq = sq + cma->weights[i] * cma->weights[i];
    }
    const double n = kN;
    cma->mueff = 1.0 / sq;
    cma->cs = (cma->mueff + 2.0) / (n + cma->mueff + 5.0);
    const double root = std::sqrt((cma->mueff - 1.0) / (n + 1.0)) - 1.0;
    cma->ds = 1.0 + 2.0 * (root > 0.0 ? root : 0.0) + cma->cs;
    cma->cc = 4.0 / (n + 4.0);
    const double c1 = 2.0 / ((n + 1.3) * (n + 1.3) + cma->mueff);
    const double cmu =
        2.0 * (cma->mueff - 2.0 + 1.0 / cma->mueff) / ((n + 2.0) * (n + 2.0) + cma->mueff);
    // The separable form learns n times faster than the full one, (n + 2) / 3 here.
    cma->c1 = std::min(1.0, c1 * (n + 2.0) / 3.0);
    cma->cmu = std::min(1.0 - cma->c1, cmu * (n + 2.0) / 3.0);
    cma->chi = std::sqrt(n) * (1.0 - 1.0 / (4.0 * n) + 1.0 / (21.0 * n * n));
    for (int32_t k = 0; k < kN; ++k) {
        cma->mean[k] = mean[k];
        cma->diag[k] = 1.0;
        cma->ps[k] = 0.0;
        cma->pc[k] = 0.0;
        int32_t unit = 0;
        const MatchParam& row = MatchSpace_Param(k, &unit);
        if (row.scale != MatchScale::kChoice) {
            cma->floor_step[k] = 0.0;
        } else if (!freeze_choices) {
            cma->floor_step[k] = (1.0 / 3.0) / (row.hi - row.lo + 1.0);
        } else {
            // The middle of the part, with steps far smaller than the part.
            const double parts = row.hi - row.lo + 1.0;
            const double part =
                std::min(static_cast<double>(static_cast<int32_t>(mean[k] * parts)), parts - 1.0);
            cma->mean[k] = (part + 0.5) / parts;
            const double r = 1e-4 / sigma;
            cma->diag[k] = r * r;
            cma->floor_step[k] = 0.0;
        }
    }
    cma->sigma = sigma;
    cma->generation = 0;
}

// Folds a coordinate back into [0, 1] by reflection at the faces.
double Reflect(double x) {
    for (int32_t i = 0; i < 4 && (x < 0.0 || x > 1.0); ++i)
        x = x < 0.0 ? -x : 2.0 - x;
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

void Cma_Sample(Cma* cma, Random* random, double* points) {
    for (int32_t j = 0; j < cma->lambda; ++j) {
        double* x = points + static_cast<size_t>(j) * kN;
        for (int32_t k = 0; k < kN; ++k)
            x[k] = Reflect(cma->mean[k] + cma->sigma * std::sqrt(cma->diag[k]) * random->Normal());
    }
}

// Updates the distribution from the points ranked by distance (order: indexes of the best
// first).
void Cma_Update(Cma* cma, const double* points, const int32_t* order) {
    double old_mean[kN];
    std::copy(cma->mean, cma->mean + kN, old_mean);
    double yw[kN] = {};
    for (int32_t i = 0; i < cma->mu; ++i) {
        const double* x = points + static_cast<size_t>(order[i]) * kN;
        for (int32_t k = 0; k < kN; ++k)
            yw[k] = yw[k] + cma->weights[i] * (x[k] - old_mean[k]) / cma->sigma;
    }
    double ps_norm2 = 0.0;
    const double ps_factor = std::sqrt(cma->cs * (2.0 - cma->cs) * cma->mueff);
    for (int32_t k = 0; k < kN; ++k) {
        cma->mean[k] = old_mean[k] + cma->sigma * yw[k];
        cma->ps[k] = (1.0 - cma->cs) * cma->ps[k] + ps_factor * yw[k] / std::sqrt(cma->diag[k]);
        ps_norm2 = ps_norm2 + cma->ps[k] * cma->ps[k];
    }
    ++cma->generation;
    // 1 - (1 - cs)^(2 g), by repeated squaring-free multiplication (g is small enough).
    double decay = 1.0;
    const double keep = (1.0 - cma->cs) * (1.0 - cma->cs);
    for (int64_t g = 0; g < cma->generation && decay > 1e-12; ++g)
        decay = decay * keep;
    const double ps_norm = std::sqrt(ps_norm2);
    const bool hsig = ps_norm / std::sqrt(1.0 - decay) < (1.4 + 2.0 / (kN + 1.0)) * cma->chi;
    const double pc_factor = std::sqrt(cma->cc * (2.0 - cma->cc) * cma->mueff);
    for (int32_t k = 0; k < kN; ++k) {
        cma->pc[k] = (1.0 - cma->cc) * cma->pc[k] + (hsig ? pc_factor * yw[k] : 0.0);
        double rank_mu = 0.0;
        for (int32_t i = 0; i < cma->mu; ++i) {
            const double y =
                (points[static_cast<size_t>(order[i]) * kN + k] - old_mean[k]) / cma->sigma;
            rank_mu = rank_mu + cma->weights[i] * y * y;
        }
        const double rank_one =
            cma->pc[k] * cma->pc[k] + (hsig ? 0.0 : cma->cc * (2.0 - cma->cc) * cma->diag[k]);
        cma->diag[k] =
            (1.0 - cma->c1 - cma->cmu) * cma->diag[k] + cma->c1 * rank_one + cma->cmu * rank_mu;
    }
    // sigma * exp((cs / ds) (|ps| / chi - 1)), with exp as 2^(v / ln 2).
    const double v = (cma->cs / cma->ds) * (ps_norm / cma->chi - 1.0);
    cma->sigma = cma->sigma * Match_Exp2(v * 1.4426950408889634);
    cma->sigma = std::min(cma->sigma, 0.5);
    for (int32_t k = 0; k < kN; ++k) {
        const double step = cma->sigma * std::sqrt(cma->diag[k]);
        if (step < cma->floor_step[k]) {
            const double r = cma->floor_step[k] / cma->sigma;
            cma->diag[k] = r * r;
        }
    }
}

// Whether every continuous coordinate's step is below `tolerance`.
bool Cma_Converged(const Cma& cma, double tolerance) {
    for (int32_t k = 0; k < kN; ++k)
        if (cma.floor_step[k] == 0.0 && cma.sigma * std::sqrt(cma.diag[k]) > tolerance)
            return false;
    return true;
}

// Orders a generation's points by distance, the lower index first among equals.
void RankGeneration(const double* distances, int32_t count, int32_t* order) {
    for (int32_t j = 0; j < count; ++j)
        order[j] = j;
    std::sort(order, order + count, [&](int32_t a, int32_t b) {
        return distances[a] < distances[b] || (distances[a] == distances[b] && a < b);
    });
}

// Generations a run may go without progress before it starts again.
constexpr int64_t kPatience = 20 + 10 * kN / kFirstLambda;

// -------------------------------------------------------------------------------------------------
// The schedule: screening, successive halving, polish.

constexpr int32_t kCandidates = 64; // shortlisted designs the halving starts from, at most
constexpr int64_t kFirstRoundGenerations = 8; // the least generations of a run's first round
constexpr int64_t kScreenShare = 10;          // the screening takes a tenth of the budget,
constexpr int64_t kHalvingShare = 2;          // the halving a half,
constexpr int64_t kPolishShare = 5;           // the polish at least a fifth, the sweeps the rest
constexpr int32_t kLengthIndex = 0;
constexpr int32_t kSweepGrid = 128; // values a coordinate sweep tries over the whole range
constexpr int32_t kSweepFine = 16;  // and around the best of them
constexpr int32_t kMainFrequencyIndex = kMatchDesignParams + 1; // the first unit's
static_assert(kCandidates * kFirstLambda <= kMaxBatch, "a round's generation is one batch");

// The best points seen, best first (the earlier of equal distances first).
struct Shortlist {
    int32_t count = 0;
    bool keep_first = false; // the starting design stays whatever its distance
    double distances[kCandidates] = {};
    double points[kCandidates * kN] = {};
};

void Shortlist_Offer(Shortlist* list, const double* x, double distance) {
    const int32_t first = list->keep_first ? 1 : 0;
    int32_t at = list->count;
    while (at > first && distance < list->distances[at - 1])
        --at;
    if (at >= kCandidates) return;
    const int32_t last = std::min(list->count, kCandidates - 1);
    for (int32_t i = last; i > at; --i) {
        list->distances[i] = list->distances[i - 1];
        std::copy(list->points + static_cast<size_t>(i - 1) * kN,
                  list->points + static_cast<size_t>(i) * kN,
                  list->points + static_cast<size_t>(i) * kN);
    }
    list->distances[at] = distance;
    std::copy(x, x + kN, list->points + static_cast<size_t>(at) * kN);
    list->count = std::min(list->count + 1, kCandidates);
}

// One CMA-ES run of the halving, with the best point it has seen.
struct Candidate {
    Cma cma;
    double best = 0.0;
    double point[kN] = {};
    double run_best = 0.0;
    int64_t run_best_generation = 0;
};

void Candidate_Restart(Candidate* candidate, double sigma) {
    Cma_Start(&candidate->cma, kFirstLambda, candidate->point, sigma, false);
    candidate->run_best = std::numeric_limits<double>::infinity();
    candidate->run_best_generation = 0;
}

// Updates the run from its generation (points and their distances); a run that stalls or
// converges starts again around the candidate's best point.
void Candidate_Update(Candidate* candidate, const double* points, const double* distances,
                      int32_t* order) {
    Cma& cma = candidate->cma;
    RankGeneration(distances, cma.lambda, order);
    Cma_Update(&cma, points, order);
    const double generation_best = distances[order[0]];
    if (generation_best < candidate->best) {
        candidate->best = generation_best;
        std::copy(points + static_cast<size_t>(order[0]) * kN,
                  points + static_cast<size_t>(order[0] + 1) * kN, candidate->point);
    }
    const double run_best = candidate->run_best;
    if (generation_best < run_best - 1e-4 * (run_best < 1e300 ? run_best : 1.0)) {
        candidate->run_best = generation_best;
        candidate->run_best_generation = cma.generation;
    }
    if (cma.generation - candidate->run_best_generation > kPatience || Cma_Converged(cma, 1e-4))
        Candidate_Restart(candidate, 0.05);
}

// The target's strongest partial in Hz, from the power of its longest window's bins summed
// over the sound; false when no bin stands out (noise rather than a tone).
bool TargetPeak(const MatchFeatures& features, double* hz) {
    constexpr int32_t kBins = kMatchWindows[0] / 2 + 1;
    double power[kBins] = {};
    const float* magnitude = features.magnitudes[0].data();
    for (int32_t f = 0; f < features.frames[0]; ++f)
        for (int32_t k = 0; k < kBins; ++k) {
            const double m = magnitude[static_cast<size_t>(f) * kBins + k];
            power[k] = power[k] + m * m;
        }
    int32_t peak = 1;
    double total = 0.0;
    for (int32_t k = 1; k < kBins - 1; ++k) {
        total = total + power[k];
        if (power[k] > power[peak]) peak = k;
    }
    // A partial stands out when it holds more than thirty times a bin's mean power.
    if (!(power[peak] > 30.0 * total / (kBins - 2))) return false;
    // The peak between bins from the parabola through it and its neighbours.
    const double a = power[peak - 1], b = power[peak], c = power[peak + 1];
    const double curve = a - 2.0 * b + c;
    const double offset = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
    *hz = (peak + offset) * kMatchRate / kMatchWindows[0];
    return true;
}

} // namespace

bool Match_Run(const MatchTarget& target, const MatchOptions& options,
               const std::atomic<bool>* cancel, MatchProgressFn progress, void* user,
               MatchResult* result, std::string* error) {
    const Clock::time_point started = Clock::now();
    if (options.evaluations <= 0 && options.seconds <= 0.0) {
        *error = "a budget of evaluations or seconds is needed";
        return false;
    }
    if (target.samples.empty() || target.design_samples <= 0) {
        *error = "the target holds no sound";
        return false;
    }
    const int32_t threads =
        options.threads > 0
            ? options.threads
            : std::max<int32_t>(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
    const int32_t target_samples = target.design_samples;
    const int32_t max_samples =
        std::min<int32_t>(kMatchMaxSamples, static_cast<int32_t>(target_samples * 1.5) + 1);
    const int32_t capacity =
        static_cast<int32_t>(std::max<int64_t>(NoiseBuilder_RenderFrames(max_samples, kMatchRate),
                                               static_cast<int64_t>(target.samples.size())));

    // Everything the search uses is made here, before the first evaluation.
    Pool pool;
    MatchFeatures target_features;
    std::vector<Worker> workers;
    std::vector<double> points, distances, prior;
    std::vector<int32_t> order;
    std::vector<Candidate> candidates;
    std::vector<Shortlist> shortlists; // one, on the heap: it is large for a thread's stack
    NoiseDesign best_design;
    bool ok = true;
    try {
        workers.resize(static_cast<size_t>(threads));
        points.resize(static_cast<size_t>(kMaxBatch) * kN);
        distances.resize(kMaxBatch);
        order.resize(kMaxBatch);
        prior.resize(static_cast<size_t>(kPriorPool) * kN);
        candidates.resize(kCandidates);
        shortlists.resize(1);
        ok = MatchFeatures_Reserve(&target_features, capacity) &&
             NoiseDesign_Allocate(&best_design, kMatchUnits, kNoiseEditorPointCount);
        for (Worker& worker : workers) {
            if (!ok) break;
            worker.render.resize(static_cast<size_t>(capacity));
            worker.analyser = MatchAnalyser_Create(capacity);
            ok = worker.analyser != nullptr && MatchFeatures_Reserve(&worker.features, capacity) &&
                 NoiseDesign_Allocate(&worker.design, kMatchUnits, kNoiseEditorPointCount) &&
                 NoiseFlangerState_Allocate(&worker.flanger);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    auto release = [&] {
        for (Worker& worker : workers) {
            MatchAnalyser_Destroy(worker.analyser);
            worker.analyser = nullptr;
            NoiseDesign_Release(&worker.design);
        }
    };
    if (!ok) {
        release();
        NoiseDesign_Release(&best_design);
        *error = "out of memory";
        return false;
    }
    MatchAnalyser_Analyse(workers[0].analyser, target.samples.data(),
                          static_cast<int32_t>(target.samples.size()), &target_features);

    // The drawn designs, in the search's coordinates (Randomize allocates: done here).
    {
        DesignRandom drawn;
        DesignRandom_Seed(&drawn, options.seed);
        for (size_t i = 0; i < kPriorPool; ++i) {
            NoiseDesign design;
            if (!DesignRandom_Randomize(&drawn, &design)) {
                release();
                NoiseDesign_Release(&best_design);
                *error = "out of memory";
                return false;
            }
            double* x = prior.data() + i * kN;
            MatchSpace_Encode(design, target_samples, x);
            // Every other drawn design keeps its first unit only: simple sounds are matched
            // by simple designs.
            if (i % 2 == 1) x[1] = 0.5 / kMatchUnits;
        }
    }
    pool.target_features = &target_features;
    pool.target_samples = target_samples;
    pool.max_samples = max_samples;
    pool.cancel = cancel;
    pool.cancel_word = options.cancel_word;
    pool.has_deadline = options.seconds > 0.0;
    pool.deadline = started + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(options.seconds));
    pool.worker_count = threads;
    std::vector<std::thread> helpers;
    for (int32_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(WorkerThread, &pool, &workers[t]);
        } catch (...) {
            pool.worker_count = t; // fewer helpers: the same results, later
            break;
        }
    }

    Random random{options.seed ^ 0x6d61746368ULL};
    double best = std::numeric_limits<double>::infinity();
    std::vector<double> best_point(kN, 0.5);
    int64_t evaluations = 0;
    Clock::time_point last_report = started;
    auto report = [&](bool always) {
        if (progress == nullptr) return;
        const Clock::time_point now = Clock::now();
        if (!always && now - last_report < std::chrono::milliseconds(50)) return;
        last_report = now;
        MatchProgress p;
        p.evaluations = evaluations;
        p.budget = options.evaluations;
        p.best_distance = best;
        p.elapsed_seconds = SecondsSince(started);
        double remaining = 0.0;
        if (options.evaluations > 0 && evaluations > 0)
            remaining = p.elapsed_seconds * (options.evaluations - evaluations) / evaluations;
        if (options.seconds > 0.0) {
            const double left = std::max(0.0, options.seconds - p.elapsed_seconds);
            remaining = options.evaluations > 0 ? std::min(remaining, left) : left;
        }
        p.remaining_seconds = remaining;
        p.best = &best_design;
        progress(p, user);
    };

    // Evaluates `wanted` points (fewer when the budget ends), keeps the best in index order
    // (the first of equal distances wins); returns the count evaluated and whether to stop.
    auto evaluate = [&](const double* batch, int32_t wanted, int32_t* count) {
        *count = wanted;
        if (options.evaluations > 0)
            *count =
                static_cast<int32_t>(std::min<int64_t>(wanted, options.evaluations - evaluations));
        evaluations += RunGeneration(&pool, &workers[0], batch, distances.data(), *count);
        for (int32_t j = 0; j < *count; ++j) {
            if (distances[j] < best) {
                best = distances[j];
                std::copy(batch + static_cast<size_t>(j) * kN,
                          batch + static_cast<size_t>(j + 1) * kN, best_point.begin());
                MatchSpace_Decode(best_point.data(), target_samples, max_samples, &best_design);
            }
        }
        report(false);
        return pool.stopped.load() || *count < wanted ||
               (options.evaluations > 0 && evaluations >= options.evaluations);
    };

    // The evaluations the search plans with: the budget, or for a budget in seconds only, an
    // estimate made once the screening has taken its tenth of the time.
    int64_t planned = options.evaluations;
    bool done = false;

    // 1. Screening: designs drawn as the editor's Randomize draws them (a good prior:
    // frequencies that suit their waves, envelopes that end); for a tonal target every other
    // one is tuned to the target's strongest partial at the target's length. The best
    // kCandidates of them (and the starting design) go on.
    Shortlist& shortlist = shortlists[0];
    if (options.start != nullptr) {
        double* x = points.data();
        MatchSpace_Encode(*options.start, target_samples, x);
        int32_t count = 0;
        done = evaluate(x, 1, &count);
        if (count == 1) Shortlist_Offer(&shortlist, x, distances[0]);
        shortlist.keep_first = true;
    }
    double peak_hz = 0.0;
    const bool tonal = TargetPeak(target_features, &peak_hz);
    const double tuned_frequency = MatchSpace_Coordinate(kMainFrequencyIndex, peak_hz);
    const double own_length = MatchSpace_Coordinate(kLengthIndex, 1.0);
    const int64_t screen =
        planned > 0 ? std::clamp<int64_t>(planned / kScreenShare, kFirstPriorBatch, kPriorPool)
                    : static_cast<int64_t>(kPriorPool);
    for (int64_t screened = 0; !done && screened < screen;) {
        const int32_t wanted =
            static_cast<int32_t>(std::min<int64_t>(kMaxBatch, screen - screened));
        for (int32_t j = 0; j < wanted; ++j) {
            const int64_t i = screened + j;
            const bool tuned = tonal && i % 2 == 1;
            const size_t drawn = static_cast<size_t>(tonal ? i / 2 : i) % kPriorPool;
            double* x = points.data() + static_cast<size_t>(j) * kN;
            std::copy(prior.begin() + static_cast<ptrdiff_t>(drawn * kN),
                      prior.begin() + static_cast<ptrdiff_t>((drawn + 1) * kN), x);
            if (tuned) {
                x[kLengthIndex] = own_length;
                x[kMainFrequencyIndex] = tuned_frequency;
            }
        }
        int32_t count = 0;
        done = evaluate(points.data(), wanted, &count);
        for (int32_t j = 0; j < count; ++j)
            Shortlist_Offer(&shortlist, points.data() + static_cast<size_t>(j) * kN, distances[j]);
        screened += count;
        if (options.evaluations <= 0 && options.seconds > 0.0) {
            const double elapsed = SecondsSince(started);
            if (elapsed >= options.seconds / kScreenShare || screened >= screen) {
                planned = std::max<int64_t>(
                    evaluations + 1, static_cast<int64_t>(evaluations * (options.seconds /
                                                                         std::max(elapsed, 1e-3))));
                break;
            }
        }
    }
    if (planned <= 0) planned = std::numeric_limits<int64_t>::max() / 4;

    // 2. Successive halving: a CMA-ES run from every shortlisted design, all of them a
    // generation at a time in one batch; after each round the better half goes on with the
    // same budget per round, so the most promising design gets most of it. A run that stalls
    // starts again around its best point with a smaller step.
    const int64_t polish = planned / kPolishShare;
    auto rounds_for = [](int32_t runs) {
        int32_t rounds = 1;
        for (; runs > 1; runs = (runs + 1) / 2)
            ++rounds;
        return rounds;
    };
    // As many runs as leave each at least a few generations in the first round (the best
    // shortlisted designs: a small budget is better spent on fewer).
    int32_t active = shortlist.count;
    while (active > 1 && planned / kHalvingShare / rounds_for(active) /
                                 (static_cast<int64_t>(active) * kFirstLambda) <
                             kFirstRoundGenerations)
        active = active / 2;
    const int64_t round_budget = planned / kHalvingShare / rounds_for(active);
    int32_t slot[kCandidates];
    for (int32_t c = 0; c < active; ++c) {
        slot[c] = c;
        Candidate& candidate = candidates[c];
        const double* x = shortlist.points + static_cast<size_t>(c) * kN;
        std::copy(x, x + kN, candidate.point);
        candidate.best = shortlist.distances[c];
        Candidate_Restart(&candidate, 0.1);
    }
    while (!done && active > 0) {
        const int64_t generations =
            std::max<int64_t>(1, round_budget / (static_cast<int64_t>(active) * kFirstLambda));
        for (int64_t g = 0; g < generations && !done; ++g) {
            for (int32_t a = 0; a < active; ++a)
                Cma_Sample(&candidates[slot[a]].cma, &random,
                           points.data() + static_cast<size_t>(a) * kFirstLambda * kN);
            int32_t count = 0;
            done = evaluate(points.data(), active * kFirstLambda, &count);
            if (count < active * kFirstLambda) break;
            for (int32_t a = 0; a < active; ++a)
                Candidate_Update(&candidates[slot[a]],
                                 points.data() + static_cast<size_t>(a) * kFirstLambda * kN,
                                 distances.data() + static_cast<size_t>(a) * kFirstLambda,
                                 order.data());
        }
        if (active == 1) break;
        std::stable_sort(slot, slot + active, [&](int32_t a, int32_t b) {
            return candidates[a].best < candidates[b].best;
        });
        active = (active + 1) / 2;
    }

    // 3. Coordinate sweeps: every coordinate of the best point that changes the sound in turn
    // is tried at evenly spread values over its whole range (a choice at each of its values)
    // and then finely around the best of them, the others held. Pitches and the rates of
    // random modulation have basins a hundredth of their range wide, too narrow for the
    // distribution's steps to find once it has shrunk; a grid finds them.
    const int64_t sweep_end = planned - polish;
    for (int32_t pass = 0; !done && evaluations < sweep_end; ++pass) {
        // A short first pass, finer ones after it.
        const int32_t coarse =
            pass == 0 ? kSweepGrid / 8 : (pass == 1 ? kSweepGrid / 2 : kSweepGrid);
        const double fine_width = pass == 0 ? 0.06 : 4.0 / coarse;
        for (int32_t step = 0; step < kN && !done && evaluations < sweep_end; ++step) {
            // The length first, then the units' sounds, then the design's stages and the
            // unit count.
            const int32_t k = step == 0 ? 0
                              : step < kN - kMatchDesignParams + 1
                                  ? kMatchDesignParams + step - 1
                                  : step - (kN - kMatchDesignParams);
            int32_t unit = 0;
            const MatchParam& row = MatchSpace_Param(k, &unit);
            if (unit >= 0 && (unit >= best_design.unit_count || !best_design.units[unit].enabled))
                continue;
            const bool choice = row.scale == MatchScale::kChoice;
            int32_t n = 0;
            auto put = [&](double value) {
                double* x = points.data() + static_cast<size_t>(n) * kN;
                std::copy(best_point.begin(), best_point.end(), x);
                x[k] = Reflect(value);
                ++n;
            };
            int32_t count = 0;
            if (!choice) {
                // A coordinate whose ends sound the same as the best point changes nothing
                // (a stage that is off, a wave that ignores it): left out.
                const double before = best;
                put(0.02);
                put(0.98);
                done = evaluate(points.data(), n, &count);
                if (done || (distances[0] == before && distances[1] == before)) continue;
                n = 0;
            }
            const int32_t grid = choice ? static_cast<int32_t>(row.hi - row.lo) + 1 : coarse;
            for (int32_t i = 0; i < grid; ++i)
                put((i + 0.5) / grid);
            done = evaluate(points.data(), n, &count);
            if (done || choice) continue;
            n = 0;
            const double centre = best_point[k];
            for (int32_t i = 0; i < kSweepFine; ++i)
                put(centre + (i - kSweepFine / 2 + 0.5) * fine_width / kSweepFine);
            done = evaluate(points.data(), n, &count);
        }
    }
    // 4. Polish: the best design's wave types, unit count and reverse flags are kept and its
    // numbers refined with small steps, again and again until the budget ends.
    double polish_sigma = 0.03;
    while (!done) {
        Cma cma;
        Cma_Start(&cma, kFirstLambda, best_point.data(), polish_sigma, true);
        polish_sigma = polish_sigma > 0.02 ? 0.01 : 0.03;
        double run_best = std::numeric_limits<double>::infinity();
        int64_t run_best_generation = 0;
        for (;;) {
            Cma_Sample(&cma, &random, points.data());
            int32_t count = 0;
            if (evaluate(points.data(), cma.lambda, &count)) {
                done = true;
                break;
            }
            RankGeneration(distances.data(), count, order.data());
            Cma_Update(&cma, points.data(), order.data());
            const double generation_best = distances[order[0]];
            if (generation_best < run_best - 1e-4 * (run_best < 1e300 ? run_best : 1.0)) {
                run_best = generation_best;
                run_best_generation = cma.generation;
            }
            if (cma.generation - run_best_generation > kPatience || Cma_Converged(cma, 1e-4)) break;
        }
    }
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.quit = true;
    }
    pool.start_cv.notify_all();
    for (std::thread& helper : helpers)
        helper.join();
    const bool cancelled = (cancel != nullptr && cancel->load()) ||
                           (options.cancel_word != nullptr &&
                            __atomic_load_n(options.cancel_word, __ATOMIC_RELAXED) != 0);
    report(true);
    release();

    NoiseDesign_Release(&result->design);
    const bool copied = NoiseDesign_Copy(&result->design, &best_design);
    NoiseDesign_Release(&best_design);
    if (!copied) {
        *error = "out of memory";
        return false;
    }
    result->distance = best;
    result->evaluations = evaluations;
    result->cancelled = cancelled;
    return true;
}
