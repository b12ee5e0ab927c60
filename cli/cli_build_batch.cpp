// murmelnoise-cli build --out-dir DIR DESIGN... [--channels 1|2] [--rate ...] [--bits 8|16|32]
//
// Builds every design into DIR/NAME.wav (NAME: the design's file name without its extension)
// in one process, the designs spread over the machine's cores (each build then runs on one
// core). Each file is built exactly as a single build builds it (DesignBuild_Pcm) and saved
// by the same save (SoundSave_Begin and SoundSave_Finish: a temporary file, synced, then
// renamed over the name), on a saver thread of its own so that the builds never wait for the
// disk; the folder is synced once at the end.
// A design that fails is reported by name with its cause; the others are still written, and
// the exit code is 1 when any failed. Messages come in the order of the designs.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_common.h"
#include "engine/design/design_build.h"
#include "engine/shell/app_version.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sound_save.h"
#include "engine/sources/test_point.h"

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

// Built files on their way to the disk. Builder threads hand over each file's bytes; one
// saver thread writes them, each under a temporary name that takes the output's name only
// once the file's bytes are synced, so a file never shows under its name unless whole. The
// saver writes whatever is waiting before it syncs (at most kGroup files, then syncs those
// one after another), so the disk's waits overlap the builds instead of holding them up.
// Named temporary files (a file system without nameless ones) are committed one at a time:
// the signal handler removes the one that is open.
class BatchSaver {
  public:
    // At most `limit` built files wait in memory; a builder that brings one more waits.
    BatchSaver(std::vector<BatchResult>* results, size_t limit)
        : results_(results), limit_(std::max<size_t>(1, limit)) {}
    // Starts the saver thread; false when no thread could be made (Put then saves at once).
    bool Start() {
        try {
            thread_ = std::thread([this] { Run(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }
    // Any builder thread: queues the sound of results[index].output.
    void Put(size_t index, PcmBuffer pcm) {
        if (!thread_.joinable()) {
            std::lock_guard<std::mutex> lock(mutex_);
            Write(index, pcm);
            CommitPending();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return queue_.size() < limit_; });
        queue_.emplace_back(index, std::move(pcm));
        work_.notify_one();
    }
    // The main thread, once every builder has ended: saves what is left and syncs the folder
    // of the outputs.
    void Finish(const std::string& folder_file) {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                done_ = true;
            }
            work_.notify_one();
            thread_.join();
        }
        CommitPending();
        if (saved_any_) SafeFile_SyncFolderOf(folder_file);
    }

  private:
    static constexpr size_t kGroup = 32;

    struct Pending {
        size_t index;
        SoundSavePending save;
    };

    void Run() {
        for (;;) {
            std::pair<size_t, PcmBuffer> item;
            bool more_waiting;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [&] { return !queue_.empty() || done_; });
                if (queue_.empty()) return;
                item = std::move(queue_.front());
                queue_.pop_front();
                more_waiting = !queue_.empty();
            }
            room_.notify_one();
            Write(item.first, item.second);
            PcmBuffer_Release(&item.second);
            if (!more_waiting || pending_.size() >= kGroup) CommitPending();
        }
    }

    // Writes one file under its temporary name; a named temporary file is committed at once.
    void Write(size_t index, const PcmBuffer& pcm) {
        BatchResult& result = (*results_)[index];
        Pending pending{index, SoundSavePending()};
        FileError error;
        if (!SoundSave_Begin(&pending.save, result.output.c_str(), &pcm, SoundFileType::kWav,
                             AppVersion_WavTag().c_str(), &error)) {
            Fail(index, error.error_number);
            return;
        }
        // The disk starts writing the file now; the sync before its rename then mostly waits
        // for writes already done.
        std::FILE* file = pending.save.safe.file;
        if (std::fflush(file) == 0) sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
        TestPoint("cli-batch-written");
        pending_.push_back(std::move(pending));
        if (!pending_.back().save.safe.temp_path.empty()) CommitPending();
    }

    // Syncs the written files and gives each its name.
    void CommitPending() {
        for (Pending& pending : pending_) {
            FileError error;
            if (SoundSave_Finish(&pending.save, FolderSync::kLater, &error))
                saved_any_ = true;
            else
                Fail(pending.index, error.error_number);
        }
        pending_.clear();
    }

    void Fail(size_t index, int error) {
        BatchResult& result = (*results_)[index];
        result.failure.subject = result.output;
        result.failure.cause = std::strerror(error);
        result.failure.panel = "save wav error";
    }

    std::vector<BatchResult>* results_;
    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable work_; // the saver waits for files
    std::condition_variable room_; // builders wait for room in the queue
    std::deque<std::pair<size_t, PcmBuffer>> queue_;
    bool done_ = false;
    std::thread thread_;
    // The saver thread's own (the main thread's once the saver has ended).
    std::vector<Pending> pending_;
    bool saved_any_ = false;
};

// Loads and builds one design and hands its sound to the saver; fills the result's failure
// fields when it fails.
void BuildOne(const std::string& design_path, const BuildQuality& q, bool use_second_core,
              size_t index, BatchSaver* saver, BatchResult* result) {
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
    saver->Put(index, std::move(pcm));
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
    BatchSaver saver(&results, workers + 1);
    saver.Start();
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            if (!skip[i])
                BuildOne(options.designs[i], options.quality, workers == 1, i, &saver, &results[i]);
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
    saver.Finish(dir + ".");

    int exit_code = kCliExitOk;
    for (const BatchResult& result : results) {
        if (result.failure.cause.empty()) continue;
        exit_code = Cli_Fail(result.failure.subject, result.failure.cause, result.failure.panel);
    }
    return exit_code;
}
