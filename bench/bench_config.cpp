// Config speed: from the press of Ok in the Config dialog to the first buffer that the new
// stream mixes with a playing sound; the budget is 300 ms. The program runs in this process on
// Qt's offscreen platform; the current sample is a 10 s 16-bit stereo sound, the longest a
// design builds. Each iteration switches between 22050 Hz 8-bit mono and 44100 Hz 16-bit
// stereo on "direct sound", so that every Ok reopens the stream and converts the sample. The
// first argument is the buffer length in milliseconds (100: the default 0.1 s), the second the
// device (0 "wave mapper" = ALSA's "default", 1 "direct sound" = SDL2).
//
// BM_ConfigOkToSound: on SDL2's dummy driver unless SDL_AUDIODRIVER names another. The dummy
// driver allows one device at a time, so the old device must finish closing (SDL lets it drain
// for two buffer lengths) before the new one opens. A desktop's sound server allows several:
//   pulseaudio -D --exit-idle-time=-1 -n --load="module-null-sink"
//       --load="module-native-protocol-unix" --load="module-always-sink"  (one line)
//   SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
//       build/bin/murmel_bench --benchmark_filter=Config
// The ALSA runs skip when ALSA's "default" device cannot be opened. The time runs from
// the click on Ok through the save, the stream's release and start and the sample's rebuild, a
// play started right after, up to the end of the first refill after that start (the mixer's
// frame counter moves). Counter restart_ms: the part until the command returns.
//
// BM_ConfigOkToReturn_TestBackend: the same command on the tests' capture back-end (no device,
// no thread): what the Config command itself costs, without a device to close and open.
#include <alsa/asoundlib.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_app.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/view/current_sample.h"
#include "gui/shell/app_main.h"
#include "gui/shell/main_window.h"
#include "gui/shell/ui_text.h"
#include "tests/support/stream_test_backend.h"
#include "tests/support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

struct Choice {
    int channels_entry;
    int bits_entry;
    int rate_entry;
    int32_t bits_per_sample;
};
// 22050 Hz 8-bit mono; 44100 Hz 16-bit stereo.
constexpr Choice kChoices[] = {{0, 0, 1, 8}, {1, 1, 2, 16}};

// Once Config's dialog is open: choose the format, note the time and press Ok.
void AnswerWithOk(const Choice& choice, const QString& buffer, int device,
                  Clock::time_point* pressed) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [choice, buffer, device, pressed, poll]() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) {
            QTimer::singleShot(1, [poll]() { (*poll)(); });
            return;
        }
        static_cast<QComboBox*>(FindControl(dialog, 1114))->setCurrentIndex(choice.channels_entry);
        static_cast<QComboBox*>(FindControl(dialog, 1115))->setCurrentIndex(choice.bits_entry);
        static_cast<QComboBox*>(FindControl(dialog, 1116))->setCurrentIndex(choice.rate_entry);
        static_cast<QComboBox*>(FindControl(dialog, 1120))->setCurrentIndex(device);
        static_cast<QLineEdit*>(FindControl(dialog, 1118))->setText(buffer);
        *pressed = Clock::now();
        static_cast<QPushButton*>(FindControl(dialog, 1))->click();
        *poll = nullptr; // breaks the shared cycle
    };
    QTimer::singleShot(0, [poll]() { (*poll)(); });
}

// The program started in this process with a 10 s sound as its current sample; shut down when
// the object goes away.
class Session {
  public:
    Session() {
        BenchApp_Ensure();
        PcmBuffer sound;
        if (!PcmBuffer_CreateSilent(&sound, 2, 44100, 16, 441000)) return;
        uint32_t noise = 1;
        for (uint8_t& byte : sound.data) {
            noise = noise * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(noise >> 24);
        }
        const std::string wav = program_.File("sound.wav");
        if (!PcmBuffer_WriteWav(wav.c_str(), &sound, "bench ")) return;
        AppStartOptions options;
        options.executable_folder = program_.path();
        options.run_loop = false;
        if (App_Run(options) != 0) return;
        started_ = true;
        if (!CurrentSample_LoadWav(wav.c_str())) return;
        CurrentSample_Rebuild();
        ready_ = MainWindow_Instance() != nullptr;
    }
    ~Session() {
        if (started_) App_Shutdown();
    }
    bool ready() const { return ready_; }
    // Runs the Config command, answering the dialog with `choice`, a buffer of `buffer_ms`,
    // the device and Ok; returns the time of the click.
    Clock::time_point RunConfig(const Choice& choice, int64_t buffer_ms, int device = 1) {
        Clock::time_point pressed;
        AnswerWithOk(choice, QString::number(buffer_ms / 1000.0, 'f', 2), device, &pressed);
        MainWindow_Instance()->RunCommand(CMD_CONFIG);
        return pressed;
    }

  private:
    testfiles::TempDir program_;
    bool started_ = false;
    bool ready_ = false;
};

bool AlsaDefaultOpens() {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_close(pcm);
    return true;
}

void BM_ConfigOkToSound(benchmark::State& state) {
    const int device = static_cast<int>(state.range(1));
    if (device == 0 && !AlsaDefaultOpens()) {
        state.SkipWithError("ALSA's default device does not open");
        return;
    }
    Session session;
    if (!session.ready()) {
        state.SkipWithError("start-up failed");
        return;
    }
    double restart_seconds = 0.0;
    int64_t round = 0;
    for (auto _ : state) {
        const Choice& choice = kChoices[round++ % 2];
        const Clock::time_point pressed = session.RunConfig(choice, state.range(0), device);
        const Clock::time_point restarted = Clock::now();

        CurrentSample_Play();
        const int32_t play = CurrentSample_PlayId();
        // The play is in the slots now; the next refill that ends has mixed it.
        const uint8_t before = VoiceMixer_TestFrameCounter(choice.bits_per_sample);
        bool mixed = false;
        while (Clock::now() - restarted < std::chrono::seconds(5)) {
            if (VoiceMixer_TestFrameCounter(choice.bits_per_sample) != before) {
                mixed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const Clock::time_point sounded = Clock::now();
        CurrentSample_Stop(true);
        if (play <= 0 || !mixed) {
            state.SkipWithError("the new stream mixed nothing");
            break;
        }
        state.SetIterationTime(Seconds(sounded - pressed));
        restart_seconds += Seconds(restarted - pressed);
    }
    if (round > 0) state.counters["restart_ms"] = restart_seconds * 1000.0 / round;
}
BENCHMARK(BM_ConfigOkToSound)
    ->ArgNames({"buffer_ms", "device"})
    ->Args({100, 1})
    ->Args({50, 1})
    ->Args({20, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();

void BM_ConfigOkToReturn_TestBackend(benchmark::State& state) {
    SoundStream_UseTestBackend(true);
    {
        Session session;
        if (!session.ready()) {
            state.SkipWithError("start-up failed");
        } else {
            int64_t round = 0;
            for (auto _ : state) {
                const Clock::time_point pressed =
                    session.RunConfig(kChoices[round++ % 2], state.range(0));
                state.SetIterationTime(Seconds(Clock::now() - pressed));
            }
        }
    }
    SoundStream_UseTestBackend(false);
}
BENCHMARK(BM_ConfigOkToReturn_TestBackend)
    ->ArgName("buffer_ms")
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();

} // namespace
