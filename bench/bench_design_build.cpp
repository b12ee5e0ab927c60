// Build speed: the Design Noise dialog's Build of the largest design (10 s, four units, every
// oscillator active) at stereo 16-bit 44100 Hz, from the press of the Build button to the main
// view repainted with the new waveform, in the program started in this process on Qt's
// offscreen platform with SDL2's dummy sound driver. The budget is 50 ms.
//
// Counters per Build: build_ms (button press to the end of the command: read back, clamp,
// synthesis, tone rebuild) and repaint_ms (the posted view update to the frame that shows it:
// the wait for the frame clock's next 20 ms slot, drawing, present).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/bench_app.h"
#include "engine/view/current_sample.h"
#include "gui/design/dialogs/design_dialog.h"
#include "gui/shell/app_main.h"
#include "gui/shell/main_window.h"
#include "gui/shell/ui_text.h"
#include "gui/view/view.h"
#include "tests/support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void SetText(QWidget* dialog, int id, const char* text) {
    if (auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, id)))
        edit->setText(QString::fromLatin1(text));
}

void SetType(QWidget* dialog, int id, int type) {
    if (auto* list = qobject_cast<QComboBox*>(FindControl(dialog, id))) list->setCurrentIndex(type);
}

// Types the largest design into the controls: ten seconds, four enabled units, each with
// all three oscillators active and an envelope that spans the whole length.
void TypeLargestDesign(QWidget* dialog) {
    auto* tabs = qobject_cast<QTabBar*>(FindControl(dialog, 1024));
    auto* enable = qobject_cast<QPushButton*>(FindControl(dialog, 1021));
    const int main_types[4] = {2, 4, 5, 6}; // saw, random, saw2, rect2
    for (int unit = 0; unit < 4; ++unit) {
        tabs->setCurrentIndex(unit); // the tab change takes over the unit it leaves
        if (!enable->isChecked()) enable->click();
        SetText(dialog, 1022, "0.010");
        SetText(dialog, 1051, "100");
        SetText(dialog, 1023, "5.000");
        SetText(dialog, 1052, "70");
        SetText(dialog, 1025, "4.990");
        SetText(dialog, 1055, "0");
        SetText(dialog, 1056, unit % 2 == 0 ? "-40" : "40");
        SetType(dialog, 1013, main_types[unit]);
        SetText(dialog, 1005, unit == 1 ? "8000.0" : "220.0");
        SetText(dialog, 1007, "60.0");
        SetText(dialog, 1010, "10.0");
        SetType(dialog, 1043, 1); // sine bends the pitch
        SetText(dialog, 1037, "4.5");
        SetText(dialog, 1039, "30.0");
        SetType(dialog, 1050, 3); // rect shapes the volume
        SetText(dialog, 1044, "7.0");
        SetText(dialog, 1046, "100.0");
    }
    SetText(dialog, 1019, "441000");
    tabs->setCurrentIndex(0);
}

void BM_DesignBuildToRepaint(benchmark::State& state) {
    BenchApp_Ensure();
    testfiles::TempDir program;
    AppStartOptions options;
    options.executable_folder = program.path();
    options.run_loop = false;
    if (App_Run(options) != 0 || MainWindow_Instance() == nullptr) {
        state.SkipWithError("start-up failed");
        return;
    }
    MainWindow_Instance()->RunCommand(CMD_EDIT_NOISE);
    QWidget* dialog = MainWindow_Instance()->DesignEditor();
    auto* build = dialog != nullptr ? qobject_cast<QPushButton*>(FindControl(dialog, 1)) : nullptr;
    if (build == nullptr) {
        state.SkipWithError("no Design Noise dialog");
        App_Shutdown();
        return;
    }
    TypeLargestDesign(dialog);

    double build_ms = 0.0;
    double repaint_ms = 0.0;
    for (auto _ : state) {
        const uint32_t frames = View_FramesRun();
        const Clock::time_point press = Clock::now();
        build->click();
        const Clock::time_point built = Clock::now();
        // The posted view update asks for a frame; the frame timer draws and presents the new
        // waveform in the next slot.
        QCoreApplication::sendPostedEvents();
        while (View_FramesRun() == frames && Clock::now() - built < std::chrono::seconds(5))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const Clock::time_point repainted = Clock::now();
        build_ms += Milliseconds(built - press);
        repaint_ms += Milliseconds(repainted - built);
    }
    const PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr || pcm->body_count != 441000 || pcm->data.size() != 441000u * 4) {
        state.SkipWithError("the Build did not give 10 s of stereo 16-bit sound");
    }
    const double builds = static_cast<double>(state.iterations());
    state.counters["build_ms"] = build_ms / builds;
    state.counters["repaint_ms"] = repaint_ms / builds;
    App_Shutdown();
}
BENCHMARK(BM_DesignBuildToRepaint)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
