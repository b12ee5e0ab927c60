// libmurmelnoise: sound matching (mn_match, mn_match_file) over engine/match.
//
// Designs cross into the library's handle through their JSON form (mn_design_from_json and
// mn_design_to_json), so that this file depends on the public interface only.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/design/design_json.h"
#include "engine/match/match_search.h"
#include "engine/match/match_target.h"
#include "murmelnoise/murmelnoise.h"

namespace {

// Writes a failure into the caller's buffer, cut to err_size - 1 characters; a null or empty
// buffer is skipped.
void MatchError(char* err, size_t err_size, const std::string& text) {
    if (err == nullptr || err_size == 0) return;
    std::snprintf(err, err_size, "%s", text.c_str());
}

// Carries the caller's callback and its user pointer through Match_Run's progress hook, together
// with the flag the search is given for cancelling.
struct Bridge {
    mn_match_progress_fn progress;
    void* user;
    std::atomic<bool> cancel{false};
};

void OnProgress(const MatchProgress& progress, void* user) {
    Bridge* bridge = static_cast<Bridge*>(user);
    // Without a callback the progress is dropped and the flag is never set from here.
    if (bridge->progress == nullptr) return;
    mn_match_progress p;
    p.evaluations = progress.evaluations;
    p.best_distance = progress.best_distance;
    p.elapsed_seconds = progress.elapsed_seconds;
    p.remaining_seconds = progress.remaining_seconds;
    // A nonzero return from the callback sets the flag, and nothing here clears it, so the search
    // stays asked to stop from then on.
    if (bridge->progress(&p, bridge->user) != 0) bridge->cancel.store(true);
}

// The search over a target read or converted already; the design, or null with err.
mn_design* Run(const MatchTarget& target, const mn_match_options* options,
               mn_match_progress_fn progress, void* user, double* distance,
               const std::string& subject, char* err, size_t err_size) {
    // Null options mean the defaults that mn_match_options_init sets.
    mn_match_options defaults;
    mn_match_options_init(&defaults);
    const mn_match_options& o = options != nullptr ? *options : defaults;
    MatchOptions search;
    // Zero or negative evaluations, seconds and threads are all passed on as zero.
    search.evaluations = o.evaluations > 0 ? o.evaluations : 0;
    search.seconds = o.seconds > 0.0 ? o.seconds : 0.0;
    search.seed = o.seed;
    search.threads = o.threads > 0 ? o.threads : 0;
    search.cancel_word = o.cancel;
    NoiseDesign start;
    // The start design crosses over in its JSON form; if it cannot be written or read back, the
    // search stops before it begins.
    if (o.start != nullptr) {
        char* text = mn_design_to_json(o.start);
        FileError error;
        const bool read =
            text != nullptr && DesignJson_Read(text, std::strlen(text), &start, &error);
        mn_string_free(text);
        if (!read) {
            MatchError(err, err_size, "start design: cannot be read");
            return nullptr;
        }
        // Points at a local that stays valid until Run returns, which is after Match_Run has
        // finished.
        search.start = &start;
    }
    Bridge bridge{progress, user};
    MatchResult result;
    std::string cause;
    // The reason is prefixed with the subject, which is either the path or "samples".
    if (!Match_Run(target, search, &bridge.cancel, OnProgress, &bridge, &result, &cause)) {
        MatchError(err, err_size, subject + ": " + cause);
        return nullptr;
    }
    std::string text;
    if (!DesignJson_Write(result.design, &text)) {
        MatchError(err, err_size, "out of memory");
        return nullptr;
    }
    // The result also comes back as a handle through its JSON form; on success mn_design_from_json
    // clears err, and distance is written only when a design is returned.
    mn_design* design = mn_design_from_json(text.c_str(), err, err_size);
    if (design != nullptr && distance != nullptr) *distance = result.distance;
    return design;
}

} // namespace

// Defaults: evaluations and threads 0, 20 seconds, seed 1, no start design and no cancel word.
void mn_match_options_init(mn_match_options* options) {
    if (options == nullptr) return;
    options->evaluations = 0;
    options->seconds = 20.0;
    options->seed = 1;
    options->threads = 0;
    options->start = nullptr;
    options->cancel = nullptr;
}

mn_design* mn_match(const float* samples, size_t frames, int channels, int rate,
                    const mn_match_options* options, mn_match_progress_fn progress, void* user,
                    double* distance, char* err, size_t err_size) {
    // Null samples are refused only when frames are asked for; empty input is left to
    // MatchTarget_FromSamples.
    if (samples == nullptr && frames > 0) {
        MatchError(err, err_size, "samples: NULL");
        return nullptr;
    }
    MatchTarget target;
    FileError error;
    if (!MatchTarget_FromSamples(samples, static_cast<int64_t>(frames), channels, rate, &target,
                                 &error)) {
        MatchError(err, err_size, "samples: " + FileError_Text(error));
        return nullptr;
    }
    return Run(target, options, progress, user, distance, "samples", err, err_size);
}

mn_design* mn_match_file(const char* path, const mn_match_options* options,
                         mn_match_progress_fn progress, void* user, double* distance, char* err,
                         size_t err_size) {
    if (path == nullptr) {
        MatchError(err, err_size, "path: NULL");
        return nullptr;
    }
    MatchTarget target;
    FileError error;
    // A read failure is prefixed with the path, as the search's own failures are.
    if (!MatchTarget_Read(path, &target, &error)) {
        MatchError(err, err_size, std::string(path) + ": " + FileError_Text(error));
        return nullptr;
    }
    return Run(target, options, progress, user, distance, path, err, err_size);
}
