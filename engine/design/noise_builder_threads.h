// The noise builder's second core and its memory: the worker thread that walks units of a long
// build beside the calling thread, the cores it may run on, and how fresh output pages are
// mapped in. Nothing here computes a sample: the builder (noise_builder.cpp) hands over its
// units as walk and mix tasks.
//
//   NoiseBuildTasks          what a parallel build walks and mixes, as callbacks
//   NoiseBuildThreads_Run    a long build on the calling thread and the worker
//   NoisePages_*             capacity and page mapping of large output buffers
#pragma once

#include <cstddef>
#include <cstdint>

// A long build of several units cut into chunks. The oscillator walk of one unit over one
// chunk (for a unit with effects, its whole signal) is a task that needs only the unit's walk of
// the chunk before; the calling thread alone mixes the walked chunks, in unit order.
struct NoiseBuildTasks {
    void* context = nullptr; // handed to every callback
    int32_t unit_count = 0;
    int32_t frames = 0;       // frames of the build
    int32_t chunk_frames = 0; // frames of one walk task
    // Whether the unit adds nothing from here on; its walks are then not waited for. Calling
    // thread.
    bool (*finished)(void* context, int32_t unit) = nullptr;
    // Whether walks also record a signal (`count` doubles) for each chunk.
    bool signals = false;
    // Walks the unit over `count` frames from frame `start`, recording its main and volume
    // values (and, for a unit that forms its whole signal there, that signal; `signal` is
    // null unless `signals` is set). Called on either thread, for one unit by one thread at a
    // time, chunks in order.
    void (*walk)(void* context, int32_t unit, int32_t start, int32_t count, int16_t* main_values,
                 int16_t* volume_values, double* signal) = nullptr;
    // Mixes and quantises `count` frames from frame `start` of every unit from the values its
    // walk recorded (main_values[unit], volume_values[unit], signals[unit]). Calling thread,
    // chunks in order.
    void (*mix)(void* context, int32_t start, int32_t count, const int16_t* const* main_values,
                const int16_t* const* volume_values, const double* const* signals) = nullptr;
};

// Runs the tasks on the calling thread and the builder's one worker thread (started by the
// first call and kept for the next ones). Returns false, having run nothing, when another
// build holds the worker, when the worker found no core of its own in a recent build (every
// few builds it is tried again), or when memory or the thread cannot be had; the caller then
// builds on one core. Any thread.
bool NoiseBuildThreads_Run(const NoiseBuildTasks* tasks);

// Capacity for a fresh output buffer of `bytes`. From 1 MB on it is rounded up so that the C
// library maps the buffer on its own in whole 2 MB units (its 16-byte chunk header and the
// 16 bytes of rounding included), which the kernel places on a 2 MB boundary; the buffer can
// then be made of huge pages (NoisePages_Prefault). Anywhere else it is simply a little larger.
size_t NoisePages_FreshCapacity(size_t bytes);
// Maps in the fresh pages of the first `bytes` of a buffer of `capacity` bytes at `data`
// cheaply, keeping the contents; where the kernel refuses, they fault in as written. Any
// thread.
void NoisePages_Prefault(void* data, size_t bytes, size_t capacity);
