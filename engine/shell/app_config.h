// Settings and small files of the data folder, with no Qt: the folder itself, config.bin
// (AppConfig), FormatPath, trigger files, last-path files and the window placement files'
// bytes and rectangle correction. The Qt side (placing real windows, the save dialog) is in
// shell/settings_window.h.
//
// Every function runs on the interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/output/sound_stream.h"

constexpr int32_t kPathMax = 260; // every path buffer; FormatPath refuses 260 characters or more

// 32 bytes, little-endian, the same layout in memory and in config.bin after the magic.
struct AppConfig {
    int32_t samples_per_second;          // 11025, 22050 or 44100
    int32_t bits_per_sample;             // 8 or 16
    int32_t channels;                    // 1 or 2
    float buffer_seconds;                // 0.01 .. 1.0
    int32_t device;                      // 0 wave mapper (ALSA), 1 direct sound (SDL2)
    int32_t reserved_samples_per_second; // 44100, unused
    int32_t reserved_bits_per_sample;    // 16, unused
    int32_t reserved_channels;           // 2, unused
};
static_assert(sizeof(AppConfig) == 32, "AppConfig is the 32-byte record of config.bin");

void AppConfig_SetDefaults(AppConfig* config);
bool AppConfig_Load(const char* path, AppConfig* config);
bool AppConfig_Save(const char* path, const AppConfig* config);
// The stream parameters for a config: format as stored, buffer frames = samples per second x
// buffer seconds truncated toward zero, SDL2 when device is 1, ALSA otherwise.
StreamParams AppConfig_ToStreamParams(const AppConfig* config, void* window);

// Reading and writing one settings file of the data folder (config.bin, the placement,
// trigger and last-path files, and any other file the program keeps there). Read: up to
// `size` bytes; returns how many were read, -1 when there is no regular file of that name (a
// symbolic link, pipe, socket, device or folder counts as missing; nothing blocks). Write:
// the bytes go to a temporary file that is renamed over the name once complete, so a link of
// that name is replaced, never written through, and a failed write keeps the old file.
long SettingsFile_Read(const char* path, void* bytes, size_t size);
bool SettingsFile_Write(const char* path, const void* bytes, size_t size);

// printf-style into a 260-character buffer; fails (destination unchanged) at 260 characters or
// more; doubled "\" or "/" collapse as they are copied.
bool FormatPath(char* destination, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The executable folder, the data folder ("qvn_temp" beside the executable, or under the
// user's data folder when that cannot be written) and the three small-file folders.
// SmallFiles_SetFolder points the placement, trigger and last-path files at one folder.
void SmallFiles_SetFolder(const char* folder);
const char* SmallFiles_Folder();
// Creates and chooses the data folder for an executable folder; returns it.
const char* DataFolder_Setup(const char* executable_folder);

bool TriggerExists(const char* name);
bool CreateTrigger(const char* name);
void DeleteTrigger(const char* name);
// 260-byte record; true only when it names an existing folder.
bool LoadLastPath(char* buffer, const char* name);
bool SaveLastPath(const char* path, const char* name);

// Window placement file: 16-byte rectangle and the show state (1 normal, 2 minimised,
// 3 maximised; 1 when the file ends before it).
struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
bool WindowRectFile_Read(const char* name, WindowRect* rect, int32_t* show_state);
bool WindowRectFile_Write(const char* name, const WindowRect* rect, int32_t show_state);
// The correction of a loaded rectangle against the work area, the maximised size and the
// minimum size, in its fixed order of eight steps.
WindowRect WindowRect_Correct(WindowRect rect, const WindowRect& work_area, int32_t max_width,
                              int32_t max_height, int32_t min_width, int32_t min_height);
