// View redraw speed on a 1920 x 272 work surface, without frame pacing or present: one redraw
// of the main view (background, scroll bar, the waveform of a ten-second 16-bit sound, grid,
// centre line, position readout and frame-rate display), budget 2 ms; the same for a
// ten-minute sound zoomed out so that all of it shows as a min/max overview, budget 2 ms (a
// frame is 20 ms); and the one-time summary that overview is drawn from, made the first time
// a ten-minute sound is zoomed out past 256 frames a column.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/view/current_sample.h"
#include "engine/view/wave_overview.h"
#include "gui/draw/draw.h"
#include "gui/view/view.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 272;
constexpr int32_t kTenSeconds = 441000;   // frames at 44100 Hz
constexpr int32_t kTenMinutes = 26460000; // frames at 44100 Hz

// Noise-like 16-bit mono sound of `frames` frames.
void FillSound(PcmBuffer* pcm, int32_t frames) {
    pcm->channels = 1;
    pcm->samples_per_second = 44100;
    pcm->bits_per_sample = 16;
    pcm->body_count = frames;
    pcm->data.resize(size_t(frames) * 2);
    uint32_t seed = 12345;
    for (size_t i = 0; i < pcm->data.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        pcm->data[i] = uint8_t(seed >> 24);
    }
}

// The drawing layer, its bitmaps and a current sample of `frames` frames.
bool SetUpView(int32_t frames) {
    Draw_Shutdown(nullptr);
    if (!Draw_Startup(nullptr, nullptr) || !Draw_CreateScreen(nullptr, kWidth, kHeight, 1))
        return false;
    if (!Draw_LoadBitmap("BMP_TENKEY", 15, 0) || !Draw_LoadBitmap("BMP_SCROLL_H", 3, 0))
        return false;
    CurrentSample_Initialize();
    PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr) return false;
    FillSound(pcm, frames);
    View_Initialize();
    return true;
}

void BM_ViewRedraw(benchmark::State& state) {
    if (!SetUpView(kTenSeconds)) {
        state.SkipWithError("cannot set up the drawing layer");
        return;
    }
    for (auto _ : state) {
        View_Draw(kWidth, kHeight, 700);
        benchmark::ClobberMemory();
    }
    CurrentSample_Release();
}
BENCHMARK(BM_ViewRedraw)->Unit(benchmark::kMicrosecond);

void BM_ViewRedrawTenMinuteOverview(benchmark::State& state) {
    if (!SetUpView(kTenMinutes)) {
        state.SkipWithError("cannot set up the drawing layer");
        return;
    }
    View_SetZoomShift(14);           // 16384 frames a column: 1615 columns, all of the sound
    View_Draw(kWidth, kHeight, 700); // the summary is made here, once
    if (View_ZoomShift() != 14) state.SkipWithError("the zoom did not take");
    for (auto _ : state) {
        View_Draw(kWidth, kHeight, 700);
        benchmark::ClobberMemory();
    }
    CurrentSample_Release();
}
BENCHMARK(BM_ViewRedrawTenMinuteOverview)->Unit(benchmark::kMicrosecond);

void BM_OverviewSummaryTenMinutes(benchmark::State& state) {
    PcmBuffer pcm;
    FillSound(&pcm, kTenMinutes);
    WaveOverview overview;
    std::vector<ColumnRange> columns(kWidth);
    uint32_t generation = 0;
    for (auto _ : state) {
        // A new generation: the summary is made again from the samples.
        WaveOverview_Columns(&overview, &pcm, ++generation, 14, 0, kWidth, columns.data());
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(BM_OverviewSummaryTenMinutes)->Unit(benchmark::kMillisecond);

} // namespace
