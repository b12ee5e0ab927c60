// Opening the sound stream from the settings, with the fallbacks that keep the program
// playing when the settings asked for do not open: a start-up whose config.bin names a device
// or format that fails, and a Config Ok whose new settings fail. No Qt: both front ends use it.
//
//   SoundSettings_Valid     the values Config can choose; anything else is damaged or crafted
//   SoundSettings_Open      chosen -> previous -> defaults -> defaults on the other device
//   SoundSettings_*Message  what the user is told when something else than the chosen opened
//
// Interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/shell/app_config.h"

// True when every value that opens the stream is one the Config dialog can choose: device 0
// or 1, 1 or 2 channels, 8 or 16 bits, 11025, 22050 or 44100 Hz and a buffer of 0.01 to 1.0 s
// (compared as floats; not a number is refused). The reserved fields are not looked at.
// Otherwise false, with *why (when not null) naming the first value at fault ("64 channels").
bool SoundSettings_Valid(const AppConfig* config, std::string* why);

// Which settings the stream was opened with.
enum SoundSettingsChoice {
    SOUND_SETTINGS_NONE = 0,     // nothing opened: the stream is closed
    SOUND_SETTINGS_CHOSEN,       // the settings asked for
    SOUND_SETTINGS_PREVIOUS,     // the settings that ran before them (Config Ok)
    SOUND_SETTINGS_DEFAULTS,     // AppConfig_SetDefaults
    SOUND_SETTINGS_OTHER_DEVICE, // the defaults' format on the other device
};

struct SoundSettingsResult {
    SoundSettingsChoice choice = SOUND_SETTINGS_NONE;
    AppConfig used{};           // the settings the stream runs with (choice not NONE)
    bool chosen_valid = false;  // false: the chosen settings were not even tried
    std::string chosen_problem; // why they were not used: "64 channels", or empty: they failed
};

// Opens the closed stream with slot_count play slots of tones_per_slot tones: with `chosen`
// when they are valid and open; otherwise with `previous` (when not null and valid), then the
// defaults, then the defaults' format on the other device, each tried only when it differs
// from every one tried before in what the stream is opened with.
SoundSettingsResult SoundSettings_Open(const AppConfig& chosen, const AppConfig* previous,
                                       void* window, int32_t slot_count, int32_t tones_per_slot);

// "direct sound, 44100 Hz, 16 bit, stereo, 0.10 s" (values out of range as they are).
std::string SoundSettings_Describe(const AppConfig& config);

// Start-up: what the user is told when the settings `saved` of `config_path` were not used and
// something else opened (choice DEFAULTS or OTHER_DEVICE). Lines end in "\r\n".
std::string SoundSettings_StartMessage(const char* config_path, const AppConfig& saved,
                                       const SoundSettingsResult& result);
// Config Ok: what the user is told when `chosen` did not open and something else did; the
// chosen settings are not saved to `config_path`.
std::string SoundSettings_ConfigMessage(const char* config_path, const AppConfig& chosen,
                                        const SoundSettingsResult& result);
