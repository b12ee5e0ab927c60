// View redraw speed: one redraw of the main view on a 1920 x 272 work surface (background,
// scroll bar, the waveform of a ten-second 16-bit sound, grid, centre line, position readout
// and frame-rate display), without frame-clock wait or present. Budget: 2 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/view/current_sample.h"
#include "gui/draw/draw.h"
#include "gui/view/view.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 272;
constexpr int32_t kFrames = 441000; // ten seconds at 44100 Hz

// The drawing layer, its bitmaps and a current sample of noise-like 16-bit mono sound.
bool SetUpView() {
    if (!Draw_Startup(nullptr, nullptr) || !Draw_CreateScreen(nullptr, kWidth, kHeight, 1))
        return false;
    if (!Draw_LoadBitmap("BMP_TENKEY", 15, 0) || !Draw_LoadBitmap("BMP_SCROLL_H", 3, 0))
        return false;
    CurrentSample_Initialize();
    PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr) return false;
    pcm->channels = 1;
    pcm->samples_per_second = 44100;
    pcm->bits_per_sample = 16;
    pcm->body_count = kFrames;
    pcm->data.resize(size_t(kFrames) * 2);
    uint32_t seed = 12345;
    for (size_t i = 0; i < pcm->data.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        pcm->data[i] = uint8_t(seed >> 24);
    }
    View_Initialize();
    return true;
}

void BM_ViewRedraw(benchmark::State& state) {
    static const bool ready = SetUpView();
    if (!ready) {
        state.SkipWithError("cannot set up the drawing layer");
        return;
    }
    for (auto _ : state) {
        View_Draw(kWidth, kHeight, 700);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
