// WAV speed: writing (with the safe replace: temporary file, fsync, rename) and reading ten
// seconds of stereo 16-bit 44100 Hz sound, in a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/sources/pcm_buffer.h"

namespace {

constexpr int32_t kFrames = 441000; // ten seconds at 44100 Hz

// Makes a unique folder under /tmp; if mkdtemp fails, path_ stays empty, ok() is false and the
// destructor removes nothing. The error_code keeps a failed removal from throwing out of the
// destructor.
class WavFolder {
  public:
    WavFolder() {
        // mkdtemp rewrites the six X's in place, so the name must be a writable array, not a
        // string literal.
        char name[] = "/tmp/murmel-bench-wav.XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~WavFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    std::string File(const char* name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

  private:
    std::string path_;
};

// 441000 frames × 2 channels × 2 bytes gives 1,764,000 bytes. The i * 31 pattern wraps modulo 256,
// so the data is not silent.
PcmBuffer TenSecondsStereo() {
    PcmBuffer pcm;
    PcmBuffer_CreateSilent(&pcm, 2, 44100, 16, kFrames);
    for (size_t i = 0; i < pcm.data.size(); ++i)
        pcm.data[i] = static_cast<uint8_t>(i * 31);
    return pcm;
}

void BM_WavWrite(benchmark::State& state) {
    WavFolder folder;
    const PcmBuffer pcm = TenSecondsStereo();
    const std::string path = folder.File("write.wav");
    for (auto _ : state) {
        // Every iteration replaces the same file, so each write after the first goes over an
        // existing write.wav.
        if (!folder.ok() || !PcmBuffer_WriteWav(path.c_str(), &pcm, "qvNoise v0712 ")) {
            state.SkipWithError("write failed");
            break;
        }
    }
    // The byte count covers the sample data only, not the WAV header.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pcm.data.size()));
}
BENCHMARK(BM_WavWrite)->Unit(benchmark::kMillisecond);

void BM_WavRead(benchmark::State& state) {
    WavFolder folder;
    const PcmBuffer pcm = TenSecondsStereo();
    const std::string path = folder.File("read.wav");
    // The file is written once, before the loop, so only reading is timed.
    if (!folder.ok() || !PcmBuffer_WriteWav(path.c_str(), &pcm, "qvNoise v0712 ")) {
        state.SkipWithError("could not write the file to read");
        return;
    }
    for (auto _ : state) {
        // A new buffer for each iteration, so every read starts from an empty PcmBuffer.
        PcmBuffer in;
        if (!PcmBuffer_ReadWav(path.c_str(), &in)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(in.data.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pcm.data.size()));
}
BENCHMARK(BM_WavRead)->Unit(benchmark::kMillisecond);

} // namespace
