// Opening the sound stream from the settings, with fallbacks, and the texts that say which
// settings play.
#include "engine/shell/sound_settings.h"

#include <cstdio>

#include "engine/output/sound_stream.h"

namespace {

// Both ends of the buffer range are allowed.
constexpr float kBufferMinSeconds = 0.01f;
constexpr float kBufferMaxSeconds = 1.0f;

// snprintf into 64 bytes cuts longer output; the format must take exactly one double.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Number(int32_t value) {
    return std::to_string(value);
}

// Devices other than 0 and 1 are named by number ("device 7"), as they appear in messages about
// invalid settings.
std::string DeviceName(int32_t device) {
    if (device == 0) return "wave mapper";
    if (device == 1) return "direct sound";
    return "device " + Number(device);
}

// Two records open the same stream when these are equal.
bool SameStream(const StreamParams& a, const StreamParams& b) {
    // Only the fields that open the stream are compared, so configs that differ in any other field
    // count as the same stream and are not tried twice.
    return a.channels == b.channels && a.samples_per_second == b.samples_per_second &&
           a.bits_per_sample == b.bits_per_sample && a.buffer_frames == b.buffer_frames &&
           a.use_direct_sound == b.use_direct_sound;
}

// A null or empty path is named "config.bin" in messages.
std::string PathOrName(const char* config_path) {
    return config_path != nullptr && config_path[0] != '\0' ? config_path : "config.bin";
}

std::string UsedLine(const SoundSettingsResult& result) {
    const std::string used = SoundSettings_Describe(result.used);
    // CHOSEN and NONE both take the default line.
    switch (result.choice) {
    case SOUND_SETTINGS_PREVIOUS:
        return "The previous settings are kept: " + used + ".";
    case SOUND_SETTINGS_DEFAULTS:
        return "The default settings are used: " + used + ".";
    case SOUND_SETTINGS_OTHER_DEVICE:
        return "The other device is used with the default format: " + used + ".";
    default:
        return "The sound output uses " + used + ".";
    }
}

} // namespace

bool SoundSettings_Valid(const AppConfig* config, std::string* why) {
    std::string problem;
    // Only the first fault is named, checked in the order device, channels, bits, rate, buffer: 64
    // channels with device 5 gives "device 5".
    if (config->device != 0 && config->device != 1) {
        problem = DeviceName(config->device);
    } else if (config->channels != 1 && config->channels != 2) {
        problem = Number(config->channels) + " channels";
    } else if (config->bits_per_sample != 8 && config->bits_per_sample != 16) {
        problem = Number(config->bits_per_sample) + " bits";
    } else if (config->samples_per_second != 11025 && config->samples_per_second != 22050 &&
               config->samples_per_second != 44100) {
        problem = Number(config->samples_per_second) + " Hz";
    } else if (!(config->buffer_seconds >= kBufferMinSeconds &&
                 config->buffer_seconds <= kBufferMaxSeconds)) {
        // Written so that a value that is not a number is refused as well.
        problem = Format("a buffer of %g s", static_cast<double>(config->buffer_seconds));
    }
    // *why is left untouched when the settings are valid.
    if (problem.empty()) return true;
    if (why != nullptr) *why = problem;
    return false;
}

SoundSettingsResult SoundSettings_Open(const AppConfig& chosen, const AppConfig* previous,
                                       void* window, int32_t slot_count, int32_t tones_per_slot) {
    SoundSettingsResult result;
    // chosen_problem stays empty when the chosen settings are valid, which tells the messages they
    // were tried and failed.
    result.chosen_valid = SoundSettings_Valid(&chosen, &result.chosen_problem);

    AppConfig defaults;
    AppConfig_SetDefaults(&defaults);
    AppConfig other_device = defaults;
    // The other device swaps 0 and 1 against the defaults' device.
    other_device.device = defaults.device == 1 ? 0 : 1;
    struct Candidate {
        const AppConfig* config;
        SoundSettingsChoice choice;
    };
    // Invalid candidates are null and skipped; the order is the order of fallback.
    const Candidate candidates[] = {
        {result.chosen_valid ? &chosen : nullptr, SOUND_SETTINGS_CHOSEN},
        {previous != nullptr && SoundSettings_Valid(previous, nullptr) ? previous : nullptr,
         SOUND_SETTINGS_PREVIOUS},
        {&defaults, SOUND_SETTINGS_DEFAULTS},
        {&other_device, SOUND_SETTINGS_OTHER_DEVICE},
    };
    // One slot per candidate, so at most four streams are tried.
    StreamParams tried[4];
    int tried_count = 0;
    for (const Candidate& candidate : candidates) {
        if (candidate.config == nullptr) continue;
        const StreamParams params = AppConfig_ToStreamParams(candidate.config, window);
        bool repeat = false;
        // If, say, previous opens the same stream as the defaults and failed, the defaults are not
        // tried again.
        for (int i = 0; i < tried_count; ++i)
            repeat = repeat || SameStream(tried[i], params);
        if (repeat) continue;
        tried[tried_count++] = params;
        // The first stream that opens wins; used is a copy of that candidate's config.
        if (SoundStream_Initialize(&params, slot_count, tones_per_slot)) {
            result.choice = candidate.choice;
            result.used = *candidate.config;
            return result;
        }
    }
    // Every attempt failed: choice stays NONE and used stays value-initialised.
    return result;
}

std::string SoundSettings_Describe(const AppConfig& config) {
    // Channel counts other than 1 or 2 are shown as numbers, since invalid configs are described
    // too.
    std::string channels = config.channels == 1   ? "mono"
                           : config.channels == 2 ? "stereo"
                                                  : Number(config.channels) + " channels";
    // Example: device 1, 44100 Hz, 16 bit, 2 channels, 0.1 s gives "direct sound, 44100 Hz, 16
    // bit, stereo, 0.10 s".
    return DeviceName(config.device) + ", " + Number(config.samples_per_second) + " Hz, " +
           Number(config.bits_per_sample) + " bit, " + channels + ", " +
           Format("%.2f s", static_cast<double>(config.buffer_seconds));
}

std::string SoundSettings_StartMessage(const char* config_path, const AppConfig& saved,
                                       const SoundSettingsResult& result) {
    std::string text = PathOrName(config_path) + ":\r\n";
    // Invalid saved settings are named by their first fault; valid ones that failed to open are
    // described whole.
    if (!result.chosen_valid)
        text += "the saved sound settings cannot be used (" + result.chosen_problem + ").\r\n";
    else
        text += "the sound output does not open with the saved settings (" +
                SoundSettings_Describe(saved) + ").\r\n";
    text += UsedLine(result) + "\r\n";
    text += "The file is left as it is; Setting - Config chooses other settings.";
    return text;
}

std::string SoundSettings_ConfigMessage(const char* config_path, const AppConfig& chosen,
                                        const SoundSettingsResult& result) {
    // Names the chosen settings whether they were refused as invalid or failed to open; the
    // chosen_problem text is not shown.
    std::string text = "The sound output does not open with " + SoundSettings_Describe(chosen) +
                       ".\r\n" + UsedLine(result) + "\r\n";
    text += PathOrName(config_path) + " is not changed.";
    return text;
}
