// murmelnoise-cli match TARGET OUT.qvnoise [--evaluations N] [--seconds S] [--seed K]
//                       [--start DESIGN] [--threads N]
//
// Searches for the design that sounds most like TARGET (engine/match/match_search.h) and saves
// it as OUT.qvnoise, with its sound (the editor's default Build: stereo, 44100 Hz, 16 bits) as
// OUT.wav beside it. Without a budget the search runs for 20 seconds. On a terminal a progress
// line shows the evaluations, the best distance, the elapsed and the remaining time; the final
// distance is printed on stdout. SIGINT or SIGTERM stops the search: the best design so far is
// saved and the exit code is 128 + the signal. A target that cannot be matched (not a sound,
// silent, too short, longer than ten seconds) is reported with its name and nothing is written.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "cli/cli_common.h"
#include "engine/design/design_build.h"
#include "engine/design/noise_file.h"
#include "engine/match/match_search.h"
#include "engine/shell/app_version.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sound_save.h"
#include "engine/sources/test_point.h"

namespace {

constexpr double kDefaultSeconds = 20.0;

std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};

// SIGINT and SIGTERM while the search runs: blocked in every thread (the search's workers
// inherit the mask) and taken by one waiting thread, which stops the search. A signal is then
// taken at once whatever the search's threads are doing, and no handler runs inside them.
class SearchSignals {
  public:
    SearchSignals() {
        sigemptyset(&stops_);
        sigaddset(&stops_, SIGINT);
        sigaddset(&stops_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops_, &old_mask_);
        waiter_ = std::thread([this]() {
            while (!done_.load()) {
                const timespec wait = {0, 20 * 1000 * 1000};
                const int taken = sigtimedwait(&stops_, nullptr, &wait);
                if (taken > 0) {
                    g_signal.store(taken);
                    g_stop.store(true);
                    return;
                }
            }
        });
    }
    // The search has ended: the waiter goes, and the signals are unblocked (one that came
    // after the waiter went is then taken by the old handler, as before the search).
    ~SearchSignals() {
        done_.store(true);
        waiter_.join();
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    SearchSignals(const SearchSignals&) = delete;
    SearchSignals& operator=(const SearchSignals&) = delete;

  private:
    sigset_t stops_{};
    sigset_t old_mask_{};
    std::atomic<bool> done_{false};
    std::thread waiter_;
};

struct MatchCommand {
    std::string target_path, out_path, start_path;
    MatchOptions options;
};

bool ParseSeconds(const std::string& text, double* seconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == nullptr || *end != '\0' || !(value > 0.0) || value > 86400.0)
        return false;
    *seconds = value;
    return true;
}

int ParseMatch(const CliArgs& args, MatchCommand* command, bool* help) {
    CliParsed parsed;
    const int usage = Cli_ParseArgs(args,
                                    {{"--evaluations", true},
                                     {"--seconds", true},
                                     {"--seed", true},
                                     {"--start", true},
                                     {"--threads", true}},
                                    &parsed);
    if (usage != kCliExitOk) return usage;
    *help = parsed.help;
    if (parsed.help) return kCliExitOk;
    MatchOptions& options = command->options;
    for (const auto& [name, value] : parsed.options) {
        int number = 0;
        if (name == "--evaluations") {
            if (!Cli_ParseInt(value, &number) || number < 1)
                return Cli_UsageError("--evaluations must be a whole number of at least 1, not '" +
                                      value + "'");
            options.evaluations = number;
        } else if (name == "--seconds") {
            if (!ParseSeconds(value, &options.seconds))
                return Cli_UsageError(
                    "--seconds must be a number above 0 and at most 86400, not '" + value + "'");
        } else if (name == "--seed") {
            if (!Cli_ParseSeed(value, &options.seed))
                return Cli_UsageError("--seed must be a whole number from 0 to " +
                                      std::to_string(UINT64_MAX) + ", not '" + value + "'");
        } else if (name == "--start") {
            command->start_path = value;
        } else {
            if (!Cli_ParseInt(value, &number) || number < 1 || number > 1024)
                return Cli_UsageError("--threads must be a whole number from 1 to 1024, not '" +
                                      value + "'");
            options.threads = number;
        }
    }
    if (parsed.positional.size() < 2) return Cli_UsageError("match needs TARGET and OUT.qvnoise");
    if (parsed.positional.size() > 2)
        return Cli_UsageError("unexpected argument " + parsed.positional[2]);
    command->target_path = parsed.positional[0];
    command->out_path = parsed.positional[1];
    if (options.evaluations == 0 && options.seconds == 0.0) options.seconds = kDefaultSeconds;
    return kCliExitOk;
}

// OUT.qvnoise -> OUT.wav; any other name gets ".wav" added.
std::string WavPathOf(const std::string& out) {
    const std::string suffix = ".qvnoise";
    if (out.size() > suffix.size() &&
        strcasecmp(out.c_str() + out.size() - suffix.size(), suffix.c_str()) == 0)
        return out.substr(0, out.size() - suffix.size()) + ".wav";
    return out + ".wav";
}

std::string Duration(double seconds) {
    char text[32];
    if (seconds < 60.0)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds) / 60,
                      static_cast<int>(seconds) % 60);
    return text;
}

// The progress line on a terminal; the first report is also the test point at which the
// search is known to run with its signal handlers in place.
void ShowProgress(const MatchProgress& progress, void* user) {
    static bool first = true;
    if (first) {
        first = false;
        TestPoint("cli-match-searching");
    }
    if (user == nullptr) return;
    constexpr int kBarWidth = 24;
    double fraction = 0.0;
    const double total = progress.elapsed_seconds + progress.remaining_seconds;
    if (total > 0.0) fraction = progress.elapsed_seconds / total;
    if (progress.budget > 0)
        fraction = std::max(fraction, static_cast<double>(progress.evaluations) / progress.budget);
    fraction = std::min(1.0, fraction);
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %lld evaluations  best %.3f dB  elapsed %s  remaining %s\x1b[K",
                 bar.c_str(), static_cast<long long>(progress.evaluations), progress.best_distance,
                 Duration(progress.elapsed_seconds).c_str(),
                 Duration(progress.remaining_seconds).c_str());
    std::fflush(stderr);
}

} // namespace

int Cli_Match(const CliArgs& args) {
    MatchCommand command;
    bool help = false;
    if (int usage = ParseMatch(args, &command, &help); usage != kCliExitOk) return usage;
    if (help) return Cli_Help();
    const std::string wav_path = WavPathOf(command.out_path);

    // Every input is read and checked before anything is searched or written.
    CliFailure failure;
    if (!Cli_CheckNotInput(command.target_path, command.out_path, &failure) ||
        !Cli_CheckNotInput(command.target_path, wav_path, &failure))
        return Cli_Fail(failure.subject, "is the target sound; not overwritten", "");
    NoiseDesign start;
    if (!command.start_path.empty()) {
        if (!Cli_ReadDesign(command.start_path, &start, &failure))
            return Cli_Fail(failure.subject, failure.cause, failure.panel);
        if (!Cli_CheckNotInput(command.start_path, command.out_path, &failure))
            return Cli_Fail(failure.subject, "is the starting design; not overwritten", "");
        command.options.start = &start;
    }
    MatchTarget target;
    FileError error;
    if (!MatchTarget_Read(command.target_path.c_str(), &target, &error))
        return Cli_Fail(command.target_path, FileError_Text(error), "");

    // SIGINT and SIGTERM stop the search; the best design so far is saved.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    MatchResult result;
    std::string cause;
    bool searched = false;
    {
        const SearchSignals signals;
        int draw = 1; // any non-null pointer: draw the progress line
        searched = Match_Run(target, command.options, &g_stop, ShowProgress,
                             terminal ? &draw : nullptr, &result, &cause);
    }
    if (terminal) std::fprintf(stderr, "\n");
    if (!searched) return Cli_Fail(command.target_path, cause, "");

    // Interrupted while a file is written, its temporary file goes with the process.
    SafeFile_RemoveTemporaryOnSignal();
    if (int failed = Cli_SaveQvnoise(command.out_path, &result.design); failed != kCliExitOk)
        return failed;
    BuildQuality quality;
    BuildQuality_SetDefaults(&quality);
    PcmBuffer pcm;
    if (!DesignBuild_Pcm(&result.design, quality, &pcm))
        return Cli_Fail(command.out_path, "cannot be built", "build error");
    FileError save_error;
    if (!SoundSave_Write(wav_path.c_str(), &pcm, SoundFileType::kWav, AppVersion_WavTag().c_str(),
                         &save_error))
        return Cli_Fail(wav_path, std::strerror(save_error.error_number), "save wav error");
    std::printf("distance %.4f dB after %lld evaluations\n", result.distance,
                static_cast<long long>(result.evaluations));
    const int finished = Cli_FinishOutput();
    if (const int taken = g_signal.load(); taken != 0) return 128 + taken;
    return finished;
}
