// The sound match: the search for the design whose sound is nearest to a target.
//
//   MatchOptions    budget (evaluations and/or seconds), seed, threads, starting design
//   MatchProgress   what the progress callback sees
//   Match_Run       the search
//   Match_Render    a design as the search hears it (mono floats at kMatchRate)
//
// The search spends its evaluation budget in four steps over the unit cube of match_space.h:
//   1. screening (a tenth): designs drawn as the editor's Randomize draws them; when the
//      target has a clear strongest partial, every other one has its first unit tuned to it
//      at the target's length. The best 64 (and the starting design) are shortlisted.
//   2. successive halving (a half): a separable CMA-ES run (Ros and Hansen's diagonal
//      covariance, which suits the ~130 loosely coupled coordinates and needs no eigen
//      decomposition) from every shortlisted design, all of them a generation at a time; after
//      each of the equal rounds the better half goes on, so the most promising design gets the
//      most evaluations. Discrete choices (unit count, wave types, reverse) are coordinates
//      split into equal parts; their step is kept from collapsing below a third of a part.
//   3. coordinate sweeps (until the last fifth): every coordinate of the best design that
//      changes the sound is tried over a grid of its range and finely around the best value,
//      the others held; pitches and the rates of random modulation have basins about a
//      hundredth of their range wide, which a grid finds and a shrunk distribution does not.
//   4. polish (the rest): CMA-ES runs with small steps from the best design with its discrete
//      choices held.
// With a budget in seconds only, the screening takes a tenth of the time and the evaluations
// it made set the plan for the rest. nlopt's optimisers were not used: they evaluate one point
// at a time, where this search evaluates a whole batch at once on every core.
//
// Determinism: each generation's points are drawn on the calling thread from the seed (our own
// generator, normal numbers as sums of uniforms), the workers evaluate them by index, and the
// results are used in index order; so with an evaluation budget the result depends on the
// target, the seed, the budget and the starting design only, not on the number of threads or
// the machine. A budget in seconds stops when the time is up.
//
// Every worker owns a design, a render buffer and an analyser made before the search starts;
// an evaluation (decode, render, analyse, compare) allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/design/noise_builder.h"
#include "engine/design/noise_design.h"
#include "engine/match/match_target.h"

struct MatchOptions {
    int64_t evaluations = 0; // stop after this many (0: no limit)
    double seconds = 0.0;    // stop after this long (0: no limit); one of the two is needed
    uint64_t seed = 1;       // the same seed and budget give the same result
    int32_t threads = 0;     // workers; 0 = every core
    const NoiseDesign* start = nullptr; // searched around first when given
    const int* cancel_word = nullptr;   // a second cancel flag (the C library's): non-zero stops
};

struct MatchProgress {
    int64_t evaluations = 0;    // done so far
    int64_t budget = 0;         // the evaluation budget (0 when only seconds)
    double best_distance = 0.0; // of the best design so far
    double elapsed_seconds = 0.0;
    double remaining_seconds = 0.0;    // estimated
    const NoiseDesign* best = nullptr; // valid during the call only
};

// Called on the thread that runs Match_Run, after generations, at most every 50 ms and once
// at the end.
using MatchProgressFn = void (*)(const MatchProgress& progress, void* user);

struct MatchResult {
    NoiseDesign design;      // the best design (4 units of 3 points)
    double distance = 0.0;   // its distance to the target
    int64_t evaluations = 0; // evaluations made
    bool cancelled = false;  // stopped by the cancel flag
};

// Searches for the design nearest to the target. `cancel` (may be null) is read by every worker
// before every evaluation: set from any thread, the search stops within one evaluation per
// worker and the best design so far is the result. False (with `error` saying why) on bad
// options or when memory is short. The calling thread works too; it is the one that calls
// back.
bool Match_Run(const MatchTarget& target, const MatchOptions& options,
               const std::atomic<bool>* cancel, MatchProgressFn progress, void* user,
               MatchResult* result, std::string* error);

// Renders a design as mono floats at kMatchRate into out (room for
// NoiseBuilder_RenderFrames(sample_count, kMatchRate) samples): the same samples as
// NoiseBuilder_Render at that rate, through preallocated unit states, so nothing is allocated.
// Returns the number of samples. A flanged design needs delay lines: the three-argument form
// takes them from `flanger` (NoiseFlangerState_Allocate'd, reused from call to call); without
// them the builder renders it, allocating. Any thread.
int32_t Match_Render(const NoiseDesign& design, float* out);
int32_t Match_Render(const NoiseDesign& design, float* out, NoiseFlangerState* flanger);
// A design's own sound as a target (tests, benchmarks, and matching a design again); false when
// memory is short. Any thread.
bool MatchTarget_FromDesign(const NoiseDesign& design, MatchTarget* target);
