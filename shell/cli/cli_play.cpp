// murmelnoise-cli play: plays one sound file through the sound stream the way the file
// chooser previews it.
//
//   play FILE [--device 0|1] [--channels 1|2] [--rate 11025|22050|44100] [--bits 8|16]
//             [--buffer SECONDS]
//
// Defaults are those of a fresh config.bin: device 1 (SDL2), stereo, 44100 Hz, 16 bits and a
// 0.1 s buffer. A WAV file becomes one PCM unit (looping when shorter than 5 ms), a voice file
// is read as it is (looping), a design file becomes one noise unit (once through). A
// once-through sound plays to its end; a looping one sounds for half a second and is then
// released. Exit status: 0 played, 1 the file or the sound output failed, 2 bad arguments.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "design/noise_builder.h"
#include "design/noise_file.h"
#include "output/sound_stream.h"
#include "output/voice_mixer.h"
#include "shell/cli/cli_common.h"
#include "sources/data_descriptor.h"
#include "sources/pcm_buffer.h"
#include "sources/voice.h"
#include "sources/voice_build.h"

namespace {

constexpr int32_t kSlotCount = 16;
constexpr int32_t kTonesPerSlot = 2;
constexpr int32_t kReleaseMs = 100;
constexpr int32_t kLoopPreviewMs = 500;
// A once-through tone with a step of (nearly) 0 never reaches its end; it is released after
// this long instead.
constexpr double kLongestOnceThroughSeconds = 600.0;

enum class FileKind { kUnknown, kWav, kVoice, kDesign };

struct PlayOptions {
    std::string path;
    int32_t device = 1;
    int32_t channels = 2;
    int32_t samples_per_second = 44100;
    int32_t bits_per_sample = 16;
    double buffer_seconds = 0.1;
};

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    size_t length = std::strlen(suffix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        char a = text[text.size() - length + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

FileKind KindOf(const char* path) {
    std::string text(path);
    if (EndsWithNoCase(text, ".wav")) return FileKind::kWav;
    if (EndsWithNoCase(text, ".qvvoice")) return FileKind::kVoice;
    if (EndsWithNoCase(text, ".qvnoise")) return FileKind::kDesign;
    return FileKind::kUnknown;
}

bool ParseChoice(const std::string& text, std::initializer_list<int> allowed, int32_t* value) {
    int parsed = 0;
    if (!Cli_ParseInt(text, &parsed) ||
        std::find(allowed.begin(), allowed.end(), parsed) == allowed.end())
        return false;
    *value = parsed;
    return true;
}

// Returns kCliExitOk, or the usage error already reported.
int ParseOptions(const CliArgs& args, PlayOptions* options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            if (!options->path.empty()) return Cli_UsageError("unexpected argument " + argument);
            options->path = argument;
            continue;
        }
        if (argument != "--device" && argument != "--channels" && argument != "--rate" &&
            argument != "--bits" && argument != "--buffer")
            return Cli_UsageError("unknown option " + argument);
        if (i + 1 >= args.size()) return Cli_UsageError(argument + " needs a value");
        const std::string& value = args[++i];
        bool ok;
        if (argument == "--device") {
            ok = ParseChoice(value, {0, 1}, &options->device);
        } else if (argument == "--channels") {
            ok = ParseChoice(value, {1, 2}, &options->channels);
        } else if (argument == "--rate") {
            ok = ParseChoice(value, {11025, 22050, 44100}, &options->samples_per_second);
        } else if (argument == "--bits") {
            ok = ParseChoice(value, {8, 16}, &options->bits_per_sample);
        } else {
            char* end = nullptr;
            double seconds = std::strtod(value.c_str(), &end);
            ok = !value.empty() && *end == '\0' && seconds >= 0.01 && seconds <= 1.0;
            if (ok) options->buffer_seconds = seconds;
        }
        if (!ok) return Cli_UsageError("bad value for " + argument + ": " + value);
    }
    if (options->path.empty()) return Cli_UsageError("play needs FILE");
    if (KindOf(options->path.c_str()) == FileKind::kUnknown)
        return Cli_UsageError("unknown file type (expected .wav, .qvvoice or .qvnoise): " +
                              options->path);
    return kCliExitOk;
}

// Loads the file into the voice and builds it for the stream's format, as the chooser's
// preview does. On failure *message is the chooser's panel text ("error" or "new format").
bool MakeVoice(const char* path, FileKind kind, Voice* voice, int32_t* loop, const char** message) {
    *message = "error";
    int32_t channels = 0, rate = 0, bits = 0;
    if (!SoundStream_GetFormat(&channels, &rate, &bits, nullptr)) return false;
    bool newer_format = false;
    if (kind == FileKind::kWav) {
        if (!Voice_AllocateUnits(voice, 1)) return false;
        VoiceUnit_InitializePcm(&voice->units[0]);
        voice->key = kVoiceDefaultKey;
        voice->tuning = 1.0f;
        if (!PcmBuffer_ReadWav(path, &voice->units[0].pcm)) return false;
        const PcmBuffer& pcm = voice->units[0].pcm;
        float seconds = pcm.samples_per_second > 0
                            ? static_cast<float>(pcm.body_count) / pcm.samples_per_second
                            : 0.0f;
        *loop = seconds < 0.005f ? 1 : 0;
        if (!Voice_BuildTones(voice, channels, rate, bits)) return false;
        Voice_ComputeSteps(voice, rate);
        return true;
    }
    DataDescriptor descriptor;
    if (!DataDescriptor_OpenFile(&descriptor, path)) return false;
    bool read;
    if (kind == FileKind::kVoice) {
        read = VoiceFile_Read(&descriptor, voice, &newer_format);
        voice->tuning = 1.0f;
        *loop = 1;
    } else {
        read = Voice_AllocateUnits(voice, 1);
        if (read) {
            VoiceUnit_InitializeNoise(&voice->units[0]);
            voice->key = kVoiceDefaultKey;
            voice->tuning = 1.0f;
            read = NoiseFile_Read(&descriptor, &voice->units[0].noise_design, &newer_format);
        }
        *loop = 0;
    }
    DataDescriptor_Close(&descriptor);
    if (!read) {
        if (newer_format) *message = "new format";
        return false;
    }
    if (!Voice_BuildTones(voice, channels, rate, bits)) return false;
    Voice_BuildEnvelopes(voice, rate);
    Voice_ComputeSteps(voice, rate);
    return true;
}

// Seconds until every played tone of a once-through play has reached the end of its body.
double OnceThroughSeconds(const Voice& voice, int32_t samples_per_second) {
    double longest = 0.0;
    int32_t played = std::min(voice.unit_count, kTonesPerSlot);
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

void SleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6)));
}

void ReleaseVoice(Voice* voice) {
    Voice_ReleaseTones(voice->tones.data(), voice->unit_count);
    Voice_ReleaseUnits(voice->units.data(), voice->unit_count);
}

} // namespace

int Cli_Play(const CliArgs& args) {
    PlayOptions options;
    int usage = ParseOptions(args, &options);
    if (usage != kCliExitOk) return usage;

    PitchTable_Initialize();
    StreamParams params;
    params.channels = options.channels;
    params.samples_per_second = options.samples_per_second;
    params.bits_per_sample = options.bits_per_sample;
    params.buffer_frames =
        static_cast<int32_t>(options.samples_per_second * options.buffer_seconds);
    params.use_direct_sound = options.device;
    if (!SoundStream_Initialize(&params, kSlotCount, kTonesPerSlot)) {
        std::fprintf(stderr, "initialize sound\n");
        return kCliExitFailed;
    }

    Voice voice;
    int32_t loop = 0;
    const char* message = nullptr;
    if (!MakeVoice(options.path.c_str(), KindOf(options.path.c_str()), &voice, &loop, &message)) {
        std::fprintf(stderr, "%s\n", message);
        SoundStream_Release();
        ReleaseVoice(&voice);
        return kCliExitFailed;
    }

    int32_t rate = 0, buffer_frames = 0;
    SoundStream_GetFormat(nullptr, &rate, nullptr, &buffer_frames);
    double buffer_seconds = rate > 0 ? static_cast<double>(buffer_frames) / rate : 0.0;
    int32_t play_id =
        VoicePlayer_Start(voice.tones.data(), voice.unit_count, loop, 1.0f, kReleaseMs, -1, -1);
    // The mix lags the device by up to two buffers; wait for them before each next step.
    double latency = 2.0 * buffer_seconds + 0.05;
    if (loop != 0)
        SleepSeconds(kLoopPreviewMs / 1000.0);
    else
        SleepSeconds(OnceThroughSeconds(voice, rate) + latency);
    VoicePlayer_Stop(play_id, 0);
    SleepSeconds(kReleaseMs / 1000.0 + latency);

    // Stop at once before the tones are freed: the mixer reads them by reference.
    VoicePlayer_Stop(play_id, 1);
    SoundStream_Release();
    ReleaseVoice(&voice);
    return kCliExitOk;
}
