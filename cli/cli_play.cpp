// murmelnoise-cli play: plays one sound file through the sound stream the way the file
// chooser previews it (with "Fold" ticked).
//
//   play FILE [--device 0|1] [--channels 1|2] [--rate 11025|22050|44100] [--bits 8|16]
//             [--buffer SECONDS]
//
// Defaults are those of a fresh config.bin: device 1 (SDL2), stereo, 44100 Hz, 16 bits and a
// 0.1 s buffer. The file is read before the device opens. A WAV, FLAC or Ogg Vorbis file
// becomes one PCM unit (looping when shorter than 5 ms), a voice file is read as it is
// (looping), a design file becomes one noise unit (once through). A once-through sound plays to its
// end; a looping one sounds for half a second and is then released. SIGINT and SIGTERM stop the
// play at once. Exit status: 0 played, 1 the file or the sound output failed, 2 bad arguments, 130
// / 143 ended by SIGINT / SIGTERM.
#include <alsa/asoundlib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "cli/cli_common.h"
#include "engine/design/design_json.h"
#include "engine/design/noise_builder.h"
#include "engine/output/sound_stream.h"
#include "engine/output/stream_failure.h"
#include "engine/output/voice_mixer.h"
#include "engine/shell/app_config.h"
#include "engine/sources/chooser/preview_loader.h"
#include "engine/sources/sound_export.h"
#include "engine/sources/sound_file_info.h"
#include "engine/sources/sound_import.h"
#include "engine/sources/test_point.h"
#include "engine/sources/voice.h"

namespace {

constexpr int32_t kSlotCount = 16;
constexpr int32_t kTonesPerSlot = 2;
constexpr int32_t kReleaseMs = 100;
constexpr double kLoopPreviewSeconds = 0.5;
// A once-through tone with a step of (nearly) 0 never reaches its end; it is released after
// this long instead.
constexpr double kLongestOnceThroughSeconds = 600.0;

struct PlayOptions {
    std::string path;
    ChooserKind kind = CHOOSER_NONE;
    AppConfig config;
};

// Returns kCliExitOk, or the usage error already reported; sets *help for --help.
int ParseOptions(const CliArgs& args, PlayOptions* options, bool* help) {
    AppConfig_SetDefaults(&options->config);
    CliParsed parsed;
    const int usage = Cli_ParseArgs(args,
                                    {{"--device", true},
                                     {"--channels", true},
                                     {"--rate", true},
                                     {"--bits", true},
                                     {"--buffer", true}},
                                    &parsed);
    if (usage != kCliExitOk) return usage;
    *help = parsed.help;
    if (parsed.help) return kCliExitOk;
    AppConfig& config = options->config;
    for (const auto& [name, value] : parsed.options) {
        bool ok;
        if (name == "--device") {
            ok = Cli_ParseChoice(value, {0, 1}, &config.device);
        } else if (name == "--channels") {
            ok = Cli_ParseChoice(value, {1, 2}, &config.channels);
        } else if (name == "--rate") {
            ok = Cli_ParseChoice(value, {11025, 22050, 44100}, &config.samples_per_second);
        } else if (name == "--bits") {
            ok = Cli_ParseChoice(value, {8, 16}, &config.bits_per_sample);
        } else {
            // The Config dialog's limits, compared in single precision.
            char* end = nullptr;
            errno = 0;
            const float seconds = std::strtof(value.c_str(), &end);
            ok =
                !value.empty() && *end == '\0' && errno == 0 && seconds >= 0.01f && seconds <= 1.0f;
            if (ok) config.buffer_seconds = seconds;
        }
        if (!ok) return Cli_UsageError("bad value for " + name + ": " + value);
    }
    if (parsed.positional.empty()) return Cli_UsageError("play needs FILE");
    if (parsed.positional.size() > 1)
        return Cli_UsageError("unexpected argument " + parsed.positional[1]);
    options->path = parsed.positional[0];
    // A design's JSON form plays as the design itself.
    options->kind = DesignJson_IsJsonPath(options->path)
                        ? CHOOSER_DESIGN
                        : Preview_KindOfFile(options->path.c_str(), kChooserKindsAll);
    if (options->kind == CHOOSER_NONE)
        return Cli_UsageError(
            "unknown file type (expected .wav, .flac, .ogg, .oga, .qvvoice, .qvnoise or .json): " +
            options->path);
    return kCliExitOk;
}

// Reads the file as info does, so that a bad file is reported before any device opens. A
// FLAC or Ogg Vorbis file is decoded in full: damage behind its header shows only then.
int CheckFile(const PlayOptions& options) {
    if (DesignJson_IsJsonPath(options.path)) {
        NoiseDesign design;
        CliFailure failure;
        if (Cli_ReadDesign(options.path, &design, &failure)) return kCliExitOk;
        return Cli_Fail(failure.subject, failure.cause, failure.panel);
    }
    std::string text;
    FileError error;
    bool ok;
    if (options.kind == CHOOSER_WAV &&
        SoundExport_TypeOfName(options.path.c_str(), SoundFileType::kWav) != SoundFileType::kWav) {
        PcmBuffer pcm;
        ok = SoundImport_Read(options.path.c_str(), &pcm, &error);
    } else if (options.kind == CHOOSER_WAV)
        ok = SoundFileInfo_DescribeWav(options.path.c_str(), &text, &error);
    else if (options.kind == CHOOSER_VOICE)
        ok = SoundFileInfo_DescribeVoice(options.path.c_str(), &text, &error);
    else
        ok = SoundFileInfo_DescribeDesign(options.path.c_str(), &text, &error);
    return ok ? kCliExitOk : Cli_DescribeReadError(options.path, options.kind, error);
}

// Says which part of the sound output failed: the SDL2 library, or the device.
int ReportStreamFailure(const StreamParams& params) {
    const StreamFailure failure = SoundStream_DescribeFailure(&params);
    return Cli_Fail(failure.device, failure.cause, "initialize sound");
}

// Seconds until every played tone of a once-through play has reached the end of its body.
double OnceThroughSeconds(const Voice& voice, int32_t samples_per_second) {
    double longest = 0.0;
    const int32_t played =
        std::min({voice.unit_count, kTonesPerSlot, static_cast<int32_t>(voice.tones.size())});
    for (int32_t i = 0; i < played; ++i) {
        const VoiceTone& tone = voice.tones[i];
        if (tone.body_frames <= 0) continue;
        double seconds = kLongestOnceThroughSeconds;
        if (tone.step > 0.0f)
            seconds = static_cast<double>(tone.body_frames) / samples_per_second / tone.step;
        longest = std::max(longest, std::min(seconds, kLongestOnceThroughSeconds));
    }
    return longest;
}

// ALSA prints its own diagnostics on stderr; the command reports one line of its own.
extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

extern "C" void ExitOnStopSignal(int signal_number) {
    _exit(128 + signal_number);
}

// From here to the end of the process SIGINT and SIGTERM end it with 128 + the signal at
// once, also one that came (blocked) since the last wait: it is delivered as the mask opens.
// The stream's threads keep them blocked, so this thread takes them.
void EndOnStopSignals() {
    struct sigaction action = {};
    action.sa_handler = ExitOnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Waits for the time, or for SIGINT / SIGTERM (blocked in every thread, so they wait here);
// returns the signal, or 0 when the time has passed.
int WaitOrSignal(double seconds) {
    const sigset_t set = StopSignals();
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double end = now.tv_sec + now.tv_nsec / 1e9 + seconds;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double left = end - (now.tv_sec + now.tv_nsec / 1e9);
        if (left <= 0.0) return 0;
        struct timespec timeout;
        timeout.tv_sec = static_cast<time_t>(left);
        timeout.tv_nsec = static_cast<long>((left - std::floor(left)) * 1e9);
        const int signal_number = sigtimedwait(&set, nullptr, &timeout);
        if (signal_number > 0) return signal_number;
        if (errno != EAGAIN && errno != EINTR) return 0;
    }
}

// The command with SIGINT and SIGTERM blocked from the start on; see Cli_Play.
int Play(const CliArgs& args) {
    PlayOptions options;
    bool help = false;
    if (int usage = ParseOptions(args, &options, &help); usage != kCliExitOk) return usage;
    if (help) return Cli_Help();
    // Blocked before the stream starts its threads, which inherit the mask: the signals are
    // then taken only by the waits below, which stop the play at once. The file's check never
    // waits (a pipe or device is refused before it is opened), so a signal that comes during
    // it takes effect as soon as it is done.
    const sigset_t stop_signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    if (int failed = CheckFile(options); failed != kCliExitOk) return failed;

    snd_lib_error_set_handler(QuietAlsa);
    const StreamParams params = AppConfig_ToStreamParams(&options.config, nullptr);
    if (!SoundStream_Initialize(&params, kSlotCount, kTonesPerSlot))
        return ReportStreamFailure(params);

    Voice voice;
    const PreviewResult preview =
        Preview_Load(&voice, options.path.c_str(), options.kind, /*fold=*/true);
    int32_t play_id = preview.play_id;
    if (!preview.playing) {
        Preview_Clear(&voice, &play_id);
        SoundStream_Release();
        if (!preview.loaded)
            return Cli_DescribeFailure(options.path, options.kind, preview.panel, preview.cause);
        // Read, but not playing: the panel shows the output's error, or (every play slot in
        // use) the description.
        return Cli_Fail(options.path, "cannot be built for the sound output",
                        preview.panel == PreviewPanel::kDescription ? preview.description
                                                                    : Cli_PanelText(preview.panel));
    }

    int32_t rate = 0, buffer_frames = 0;
    SoundStream_GetFormat(nullptr, &rate, nullptr, &buffer_frames);
    const double buffer_seconds = rate > 0 ? static_cast<double>(buffer_frames) / rate : 0.0;
    // The mix lags the device by up to two buffers; wait for them before each next step.
    const double latency = 2.0 * buffer_seconds + 0.05;
    int signal_number = WaitOrSignal(preview.looping ? kLoopPreviewSeconds
                                                     : OnceThroughSeconds(voice, rate) + latency);
    if (signal_number == 0) {
        VoicePlayer_Stop(play_id, 0);
        signal_number = WaitOrSignal(kReleaseMs / 1000.0 + latency);
    }
    if (signal_number != 0) {
        // Silence from the next buffer on, and out: closing an SDL2 device first waits for
        // its buffers to drain (several buffer lengths), while the end of the process closes
        // either device at once. The stream's state outlives the threads that still run.
        VoicePlayer_Stop(play_id, 1);
        std::fflush(nullptr);
        _exit(128 + signal_number);
    }

    // Closing the device takes a while (SDL2 drains its buffers first), and the process still
    // has to end: a signal in that time must not wait, blocked, until it is lost.
    TestPoint("cli-play-finished");
    EndOnStopSignals();
    // Stopped at once before the tones are freed: the mixer reads them by reference.
    Preview_Clear(&voice, &play_id);
    SoundStream_Release();
    return kCliExitOk;
}

} // namespace

int Cli_Play(const CliArgs& args) {
    const int exit_code = Play(args);
    // Every other way out (a file or device that fails, --help) ends the same way: a signal
    // that came while the two were blocked is not lost.
    EndOnStopSignals();
    return exit_code;
}
