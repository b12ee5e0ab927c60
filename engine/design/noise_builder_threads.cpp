// The noise builder's second core and its memory (see noise_builder_threads.h): page mapping
// of large buffers, the worker thread with the chunked walks it shares with the calling
// thread, and the cores it runs on.
#include "engine/design/noise_builder_threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

// Fresh memory of a large buffer is mapped in cheaply: each 2 MB unit of the buffer's own
// mapping becomes one huge page at once (MADV_COLLAPSE, Linux 6.1; the first unit starts at the
// chunk header in the buffer's first page), the rest is mapped in by one call instead of one
// page fault per page (MADV_POPULATE_WRITE, Linux 5.14). Both keep the contents; where the
// kernel refuses, the pages fault in as they are written.
void PrefaultPages(void* data, size_t bytes, size_t capacity) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
#ifndef MADV_COLLAPSE
    constexpr int MADV_COLLAPSE = 25;
#endif
    const uintptr_t page = 4096;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    if (bytes < 16 * page) return;
    uintptr_t unit = begin & ~(kHugePage - 1);
    if (begin - unit >= page) unit += kHugePage; // the unit before is not the buffer's own
    const uintptr_t end = (begin + capacity + page - 1) & ~(page - 1); // the last page's end
    for (; unit + kHugePage <= end && unit < begin + bytes; unit += kHugePage)
        madvise(reinterpret_cast<void*>(unit), kHugePage, MADV_COLLAPSE);
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t last = (begin + bytes) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

// ---------------------------------------------------------------------------------------------
// Second core
//
// A long build of several units is cut into chunks. The oscillator walk of one unit over one
// chunk is a task: it needs only the unit's walk of the chunk before, so the two threads take
// such tasks as they come (a unit's chunks in order, a few chunks ahead of the mixing) and
// record the main and volume values in the unit's ring of chunks. The calling thread alone
// mixes the recorded chunks in unit order and quantises them, so the sums are formed exactly
// as one thread forms them. Neither thread ever waits for the other to take its turn: when the
// worker is slow to start or is descheduled, the calling thread takes the walks itself and the
// build runs as fast as on one core.

constexpr int32_t kChunkSlots = 3; // chunks a walk may run ahead of the mixing

struct alignas(64) UnitLane {
    std::atomic<int32_t> walked{0}; // chunks of the unit walked
    std::atomic<bool> claimed{false};
};

struct ParallelBuild {
    const NoiseBuildTasks* tasks = nullptr;
    UnitLane* lanes = nullptr;
    int16_t* walks = nullptr;  // unit_count x kChunkSlots x (main, volume) x chunk_frames
    double* signals = nullptr; // unit_count x kChunkSlots x chunk_frames, when tasks->signals
    const int16_t** main_values = nullptr;   // unit_count: the chunk being mixed
    const int16_t** volume_values = nullptr; // unit_count: the chunk being mixed
    const double** signal_values = nullptr;  // unit_count: the chunk being mixed
    int32_t unit_count = 0;
    int32_t frames = 0;
    int32_t chunk_frames = 0;
    int32_t chunk_count = 0;
    alignas(64) std::atomic<int32_t> mixed{0};     // chunks mixed and quantised
    alignas(64) std::atomic<uint32_t> progress{0}; // moves on after every task; waited on
    std::atomic<int32_t> sleepers{0};              // threads asleep until progress moves on
    std::mutex sleep_mutex;
    std::condition_variable sleep_wake;
    // Set when the calling thread waited long for a walk the worker holds (the worker has no
    // core to itself): the worker takes no further walks, the calling thread does them.
    std::atomic<bool> solo{false};

    int16_t* MainValues(int32_t unit, int32_t chunk) {
        const size_t slot = static_cast<size_t>(unit) * kChunkSlots + chunk % kChunkSlots;
        return walks + slot * 2 * chunk_frames;
    }
    int16_t* VolumeValues(int32_t unit, int32_t chunk) {
        return MainValues(unit, chunk) + chunk_frames;
    }
    double* Signal(int32_t unit, int32_t chunk) {
        if (signals == nullptr) return nullptr;
        const size_t slot = static_cast<size_t>(unit) * kChunkSlots + chunk % kChunkSlots;
        return signals + slot * chunk_frames;
    }
    // Moves progress on and wakes a sleeping thread, if any. Sequentially consistent with
    // the sleeper's count, so a thread going to sleep either sees the new progress or is woken.
    void Announce() {
        progress.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers.load(std::memory_order_seq_cst) > 0) {
            std::lock_guard<std::mutex> lock(sleep_mutex);
            sleep_wake.notify_all();
        }
    }
};

// Walks the next chunk of one unit that may be walked now: of the units free to walk, the one
// furthest behind (the mixing waits for it first); among equals the first (calling thread) or
// the last (worker), so that each thread tends to keep its units. Returns false when no unit
// has a chunk free to walk.
bool WalkSomeChunk(ParallelBuild* job, bool from_first) {
    if (!from_first && job->solo.load(std::memory_order_relaxed)) return false;
    const int32_t mixed = job->mixed.load(std::memory_order_acquire);
    for (int32_t attempt = 0; attempt < job->unit_count; ++attempt) {
        int32_t pick = -1, pick_chunk = job->chunk_count;
        for (int32_t n = 0; n < job->unit_count; ++n) {
            const int32_t i = from_first ? n : job->unit_count - 1 - n;
            const UnitLane& lane = job->lanes[i];
            const int32_t chunk = lane.walked.load(std::memory_order_acquire);
            if (chunk >= pick_chunk || chunk >= mixed + kChunkSlots) continue;
            if (lane.claimed.load(std::memory_order_relaxed)) continue;
            pick = i;
            pick_chunk = chunk;
        }
        if (pick < 0) return false;
        UnitLane& lane = job->lanes[pick];
        if (lane.claimed.exchange(true, std::memory_order_acquire)) continue; // taken meanwhile
        // Another thread may have walked this chunk between the look and the claim.
        if (lane.walked.load(std::memory_order_acquire) == pick_chunk) {
            const int32_t start = pick_chunk * job->chunk_frames;
            const int32_t count = std::min(job->chunk_frames, job->frames - start);
            job->tasks->walk(job->tasks->context, pick, start, count,
                             job->MainValues(pick, pick_chunk), job->VolumeValues(pick, pick_chunk),
                             job->Signal(pick, pick_chunk));
            lane.walked.store(pick_chunk + 1, std::memory_order_release);
        }
        lane.claimed.store(false, std::memory_order_release);
        job->Announce();
        return true;
    }
    return false;
}

// Waits until `progress` moves on from `seen`: spins for a while (a walk task takes some
// microseconds), then sleeps. It never yields its core (std::atomic::wait does before it
// sleeps): on a busy machine a yield hands the core to another program for a whole time
// slice. Returns false when the wait took longer than any walk task does, so that the thread
// it waited for cannot have been running.
bool AwaitProgress(ParallelBuild* job, uint32_t seen) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (int32_t spin = 1;; ++spin) {
        if (job->progress.load(std::memory_order_acquire) != seen) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (spin % 64 == 0 && Clock::now() - start > std::chrono::microseconds(50)) break;
    }
    {
        std::unique_lock<std::mutex> lock(job->sleep_mutex);
        job->sleepers.fetch_add(1, std::memory_order_seq_cst);
        job->sleep_wake.wait(lock,
                             [&] { return job->progress.load(std::memory_order_seq_cst) != seen; });
        job->sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
    return Clock::now() - start < std::chrono::microseconds(500);
}

// Mixes chunk `chunk` of every unit and quantises it.
void MixChunk(ParallelBuild* job, int32_t chunk) {
    const int32_t first = chunk * job->chunk_frames;
    const int32_t count = std::min(job->chunk_frames, job->frames - first);
    for (int32_t i = 0; i < job->unit_count; ++i) {
        job->main_values[i] = job->MainValues(i, chunk);
        job->volume_values[i] = job->VolumeValues(i, chunk);
        job->signal_values[i] = job->Signal(i, chunk);
    }
    job->tasks->mix(job->tasks->context, first, count, job->main_values, job->volume_values,
                    job->signal_values);
}

// The calling thread's side: mixes each chunk as soon as every unit has walked it, and walks
// chunks itself meanwhile.
void RunMixingSide(ParallelBuild* job) {
    for (int32_t chunk = 0; chunk < job->chunk_count;) {
        const uint32_t seen = job->progress.load(std::memory_order_acquire);
        bool ready = true;
        for (int32_t i = 0; i < job->unit_count && ready; ++i)
            ready = job->tasks->finished(job->tasks->context, i) ||
                    job->lanes[i].walked.load(std::memory_order_acquire) > chunk;
        if (ready) {
            MixChunk(job, chunk);
            ++chunk;
            job->mixed.store(chunk, std::memory_order_release);
            job->Announce();
        } else if (!WalkSomeChunk(job, true)) {
            // Only a walk the worker holds keeps this thread waiting; a wait longer than any
            // walk means the worker is not running: it gets no further walks.
            if (!AwaitProgress(job, seen)) job->solo.store(true, std::memory_order_relaxed);
        }
    }
}

// The worker's side: walks what it can until the build is mixed.
void RunWalkingSide(ParallelBuild* job) {
    for (;;) {
        const uint32_t seen = job->progress.load(std::memory_order_acquire);
        if (job->mixed.load(std::memory_order_acquire) == job->chunk_count) return;
        bool left = false;
        for (int32_t i = 0; i < job->unit_count && !left; ++i)
            left = job->lanes[i].walked.load(std::memory_order_acquire) < job->chunk_count;
        if (!left) return;
        if (job->solo.load(std::memory_order_relaxed)) return;
        if (!WalkSomeChunk(job, false)) AwaitProgress(job, seen);
    }
}

// The builder's worker thread, started by the first long build and kept for the next ones,
// with the rings of walked chunks. One build at a time holds it. It is never destroyed: the
// thread sleeps until the process ends, so ending the process waits for no join.
class BuildWorker {
  public:
    static BuildWorker& Instance() {
        static BuildWorker* const worker = new BuildWorker;
        return *worker;
    }

    bool TryClaim() {
        if (busy_.exchange(true, std::memory_order_acquire)) return false;
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void Unclaim() {
        holder_.store(std::thread::id(), std::memory_order_relaxed);
        busy_.store(false, std::memory_order_release);
    }
    // Whether the calling thread holds the worker.
    bool HeldByThisThread() const {
        return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // With the worker claimed: whether this build goes on one core because the worker found
    // no core of its own in a recent build (a machine busy with other work, where waiting for
    // the worker only adds to the time). Every kRetryAfter builds it is tried again.
    bool SkipsThisBuild() {
        if (skip_builds_ == 0) return false;
        --skip_builds_;
        return true;
    }

    // With the worker claimed: makes room for the job's rings and lanes, starts the thread if
    // it is not running. False when memory or the thread cannot be had.
    bool Prepare(ParallelBuild* job) {
        try {
            const size_t values =
                static_cast<size_t>(job->unit_count) * kChunkSlots * 2 * job->chunk_frames;
            if (walk_capacity_ < values) {
                // Not zeroed: every value is written by a walk before it is read.
                walks_.reset(new int16_t[values]);
                walk_capacity_ = values;
                PrefaultPages(walks_.get(), values * sizeof(int16_t), values * sizeof(int16_t));
            }
            const size_t signals = job->tasks->signals ? static_cast<size_t>(job->unit_count) *
                                                             kChunkSlots * job->chunk_frames
                                                       : 0;
            if (signal_capacity_ < signals) {
                // Not zeroed either: every signal a mix reads is written by a walk first.
                signals_.reset(new double[signals]);
                signal_capacity_ = signals;
                PrefaultPages(signals_.get(), signals * sizeof(double), signals * sizeof(double));
            }
            if (lanes_.size() < static_cast<size_t>(job->unit_count))
                lanes_ = std::vector<UnitLane>(job->unit_count);
            if (chunk_values_.size() < 2 * static_cast<size_t>(job->unit_count))
                chunk_values_.resize(2 * static_cast<size_t>(job->unit_count));
            if (chunk_signals_.size() < static_cast<size_t>(job->unit_count))
                chunk_signals_.resize(job->unit_count);
            if (!thread_.joinable()) {
                thread_ = std::thread(&BuildWorker::Loop, this);
                KeepOffThisCore();
            }
        } catch (...) {
            return false;
        }
        for (int32_t i = 0; i < job->unit_count; ++i) {
            lanes_[i].walked.store(0, std::memory_order_relaxed);
            lanes_[i].claimed.store(false, std::memory_order_relaxed);
        }
        job->walks = walks_.get();
        job->signals = job->tasks->signals ? signals_.get() : nullptr;
        job->signal_values = chunk_signals_.data();
        job->lanes = lanes_.data();
        job->main_values = chunk_values_.data();
        job->volume_values = chunk_values_.data() + job->unit_count;
        return true;
    }

    void Start(ParallelBuild* job) {
        KeepOffThisCore();
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        done_ = false;
        wake_.notify_one();
    }

    // Waits until the worker has left the job. When the calling thread had to take over the
    // walks (the worker had no core), the next builds go on one core.
    void WaitDone(ParallelBuild* job) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            finished_.wait(lock, [this] { return done_; });
            job_ = nullptr;
        }
        if (job->solo.load(std::memory_order_relaxed)) skip_builds_ = kRetryAfter;
    }

  private:
    // Started or woken on the calling thread's core, the worker could wait there until that
    // thread's time slice ends (the scheduler puts a new thread, and often a woken one, on the
    // core of the thread that started or woke it). From its start and for each build it may run
    // on every core the process may use but the calling thread's one, so it gets another core
    // at once.
    void KeepOffThisCore() {
        if (!have_cores_) {
            have_cores_ = true;
            if (sched_getaffinity(0, sizeof cores_, &cores_) != 0) CPU_ZERO(&cores_);
        }
        cpu_set_t others = cores_;
        const int here = sched_getcpu();
        if (here < 0 || !CPU_ISSET(here, &others) || CPU_COUNT(&others) < 2) return;
        CPU_CLR(here, &others);
        if (here == last_core_) return; // the worker is kept off this core already
        if (pthread_setaffinity_np(thread_.native_handle(), sizeof others, &others) == 0)
            last_core_ = here;
    }

    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return job_ != nullptr && !done_; });
            ParallelBuild* job = job_;
            lock.unlock();
            RunWalkingSide(job);
            lock.lock();
            done_ = true;
            finished_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    ParallelBuild* job_ = nullptr;
    bool done_ = true;
    static constexpr int32_t kRetryAfter = 8;
    std::atomic<bool> busy_{false};
    std::atomic<std::thread::id> holder_{}; // the thread whose build holds the worker
    int32_t skip_builds_ = 0;               // used only by the build that holds the worker
    cpu_set_t cores_;                       // the cores the process may use
    bool have_cores_ = false;
    int last_core_ = -1; // the core the worker was last kept off
    std::unique_ptr<int16_t[]> walks_;
    size_t walk_capacity_ = 0;
    std::vector<UnitLane> lanes_;
    std::vector<const int16_t*> chunk_values_; // the mixed chunk's main, then volume values
    std::unique_ptr<double[]> signals_;
    size_t signal_capacity_ = 0;
    std::vector<const double*> chunk_signals_; // the mixed chunk's signals
    std::thread thread_;
};

} // namespace

size_t NoisePages_FreshCapacity(size_t bytes) {
    if (bytes < kHugePage / 2) return bytes;
    return (bytes + 32 + kHugePage - 1) / kHugePage * kHugePage - 32;
}

void NoisePages_Prefault(void* data, size_t bytes, size_t capacity) {
    PrefaultPages(data, bytes, capacity);
}

bool NoiseBuildThreads_Run(const NoiseBuildTasks* tasks) {
    if (std::thread::hardware_concurrency() <= 1) return false;
    BuildWorker& worker = BuildWorker::Instance();
    if (worker.TryClaim() && worker.SkipsThisBuild()) {
        worker.Unclaim();
        return false;
    }
    if (!worker.HeldByThisThread()) return false;
    ParallelBuild job;
    job.tasks = tasks;
    job.unit_count = tasks->unit_count;
    job.frames = tasks->frames;
    job.chunk_frames = tasks->chunk_frames;
    job.chunk_count = (tasks->frames + tasks->chunk_frames - 1) / tasks->chunk_frames;
    if (!worker.Prepare(&job)) {
        worker.Unclaim();
        return false;
    }
    worker.Start(&job);
    RunMixingSide(&job);
    worker.WaitDone(&job);
    worker.Unclaim();
    return true;
}
