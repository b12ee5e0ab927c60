// murmelnoise-cli build --out-dir DIR DESIGN... [--channels 1|2] [--rate ...] [--bits 8|16]
//
// Builds every design into DIR/NAME.wav (NAME: the design's file name without its extension)
// in one process, the designs spread over the machine's cores (each build then runs on one
// core). Each file is built exactly as a single build builds it and saved by the same safe
// replacement. A design that fails is reported by name with its cause; the others are still
// written, and the exit code is 1 when any failed. Messages come in the order of the designs.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_common.h"
#include "engine/design/design_build.h"
#include "engine/shell/app_version.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sound_save.h"

namespace {

struct BatchOptions {
    std::string out_dir;
    std::vector<std::string> designs;
    BuildQuality quality;
};

// One design's outcome: empty cause when its file was written.
struct BatchResult {
    std::string output;
    CliFailure failure;
};

int ParseBatchOptions(const CliArgs& args, BatchOptions* options, bool* help) {
    BuildQuality_SetDefaults(&options->quality);
    CliParsed parsed;
    const int usage = Cli_ParseArgs(
        args, {{"--channels", true}, {"--rate", true}, {"--bits", true}, {"--out-dir", true}},
        &parsed);
    if (usage != kCliExitOk) return usage;
    *help = parsed.help;
    if (parsed.help) return kCliExitOk;
    for (const auto& [name, value] : parsed.options) {
        if (name == "--out-dir") {
            if (value.empty()) return Cli_UsageError("--out-dir needs a folder");
            options->out_dir = value;
        } else {
            const int result = Cli_ParseBuildQualityOption(name, value, &options->quality);
            if (result != kCliExitOk) return result;
        }
    }
    if (parsed.positional.empty()) return Cli_UsageError("build --out-dir needs DESIGN files");
    options->designs = parsed.positional;
    return kCliExitOk;
}

// "dir/sub/name.qvnoise" -> "name"; a name without an extension stays as it is, and a name
// that is only an extension (".qvnoise") keeps it.
std::string DesignName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// Loads, builds and saves one design; fills result's failure fields when it fails. Saves are
// made one at a time (save_lock): the signal handler removes the one temporary file open.
void BuildOne(const std::string& design_path, const BuildQuality& q, bool use_second_core,
              std::mutex* save_lock, BatchResult* result) {
    NoiseDesign design;
    CliFailure failure;
    if (!Cli_ReadDesign(design_path, &design, &failure) ||
        !Cli_CheckNotInput(design_path, result->output, &failure)) {
        result->failure = failure;
        return;
    }
    PcmBuffer pcm;
    if (!DesignBuild_Pcm(&design, q, &pcm, use_second_core)) {
        result->failure.subject = design_path;
        result->failure.cause = "cannot be built";
        result->failure.panel = "build error";
        return;
    }
    std::lock_guard<std::mutex> lock(*save_lock);
    SoundSaveFailure saving;
    if (!SoundSave_Write(result->output.c_str(), &pcm, SoundFileType::kWav,
                         AppVersion_WavTag().c_str(), &saving)) {
        result->failure.subject = result->output;
        result->failure.cause = std::strerror(saving.error);
        result->failure.panel = "save wav error";
    }
}

} // namespace

int Cli_BuildBatch(const CliArgs& args) {
    BatchOptions options;
    bool help = false;
    if (int usage = ParseBatchOptions(args, &options, &help); usage != kCliExitOk) return usage;
    if (help) return Cli_Help();
    struct stat info;
    if (stat(options.out_dir.c_str(), &info) != 0)
        return Cli_Fail(options.out_dir, std::strerror(errno), "save wav error");
    if (!S_ISDIR(info.st_mode))
        return Cli_Fail(options.out_dir, std::strerror(ENOTDIR), "save wav error");
    SafeFile_RemoveTemporaryOnSignal();

    // Outputs; a second design of the same name would replace the first one's file.
    const size_t count = options.designs.size();
    std::vector<BatchResult> results(count);
    std::vector<bool> skip(count, false);
    std::string dir = options.out_dir;
    if (dir.back() != '/') dir += '/';
    for (size_t i = 0; i < count; ++i) {
        const std::string name = DesignName(options.designs[i]);
        results[i].output = dir + name + ".wav";
        for (size_t j = 0; j < i && !skip[i]; ++j) {
            if (!skip[j] && results[j].output == results[i].output) {
                skip[i] = true;
                results[i].failure.subject = options.designs[i];
                results[i].failure.cause = "has the same name as " + options.designs[j] + "; " +
                                           results[i].output + " not written twice";
                results[i].failure.panel = "save wav error";
            }
        }
        if (name.empty() && !skip[i]) {
            skip[i] = true;
            results[i].failure.subject = options.designs[i];
            results[i].failure.cause = "names no file";
            results[i].failure.panel = "load qvnoise error";
        }
    }

    // Both cores work on designs of their own; a single design uses them inside its build.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::min<size_t>(cores, count);
    std::atomic<size_t> next{0};
    std::mutex save_lock;
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            if (!skip[i])
                BuildOne(options.designs[i], options.quality, workers == 1, &save_lock,
                         &results[i]);
        }
    };
    std::vector<std::thread> threads;
    try {
        for (size_t t = 1; t < workers; ++t)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads: this one takes whatever is left.
    }
    work();
    for (std::thread& thread : threads)
        thread.join();

    int exit_code = kCliExitOk;
    for (const BatchResult& result : results) {
        if (result.failure.cause.empty()) continue;
        exit_code = Cli_Fail(result.failure.subject, result.failure.cause, result.failure.panel);
    }
    return exit_code;
}
