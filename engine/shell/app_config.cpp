// Settings and small files of the data folder.
//
//   FormatPath                    printf into 260 characters, doubled separators collapsed
//   data folder, small-file folder
//   AppConfig                     config.bin: 16-byte magic + the 32-byte record
//   SettingsFile_Read / _Write  regular files only, links never followed, written by rename
//   trigger files, last-path files, window placement files and their rectangle correction
#include "engine/shell/app_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/sources/safe_file.h"

static_assert(std::endian::native == std::endian::little,
              "config.bin and the placement files are read and written as little-endian records");

namespace {

constexpr char kConfigMagic[16] = {'q', 'v', 'k', '_', 'c', 'o', 'n', 'f',
                                   'i', 'g', '0', '5', '0', '5', '0', '4'};
constexpr int32_t kFormatWorkSize = 268;

// The folder of the placement, trigger and last-path files; empty when the data folder could
// not be formed (the files are then looked for at the root).
char g_small_files_folder[kPathMax] = "";
char g_data_folder[kPathMax] = "";

bool SmallFilePath(char* path, const char* name) {
    return FormatPath(path, "%s/%s", g_small_files_folder, name);
}

bool IsFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder exists (made here when missing) and the user may create files in it.
bool UsableFolder(const char* path) {
    if (mkdir(path, 0777) != 0 && errno != EEXIST) return false;
    return IsFolder(path) && faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0;
}

// Makes every missing folder of the path, like mkdir -p.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return UsableFolder(path.c_str());
}

// "$XDG_DATA_HOME/murmelnoise/qvn_temp", or "~/.local/share/murmelnoise/qvn_temp" when that
// variable is unset or not an absolute path.
bool UserDataFolder(char* folder) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/')
        return FormatPath(folder, "%s/murmelnoise/qvn_temp", data_home);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return false;
    return FormatPath(folder, "%s/.local/share/murmelnoise/qvn_temp", home);
}

} // namespace

bool SettingsFile_Write(const char* path, const void* bytes, size_t size) {
    return SafeFile_WriteSettingsFile(path, bytes, size);
}

long SettingsFile_Read(const char* path, void* bytes, size_t size) {
    const int fd = SafeFile_OpenForReading(path, ReadLinks::kRefuse);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, static_cast<uint8_t*>(bytes) + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    return static_cast<long>(done);
}

bool FormatPath(char* destination, const char* format, ...) {
    char work[kFormatWorkSize];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(work, sizeof work, format, args);
    va_end(args);
    if (length < 0 || length >= kPathMax) return false;
    // A run of n equal separators becomes ceil(n / 2) of them: each copied separator skips
    // one more of the same kind right after it.
    int32_t from = 0;
    int32_t to = 0;
    for (;;) {
        const char c = work[from];
        destination[to++] = c;
        if (c == '\0') break;
        if ((c == '\\' || c == '/') && work[from + 1] == c)
            from += 2;
        else
            from += 1;
    }
    return true;
}

void AppConfig_SetDefaults(AppConfig* config) {
    config->samples_per_second = 44100;
    config->bits_per_sample = 16;
    config->channels = 2;
    config->buffer_seconds = std::bit_cast<float>(0x3DCCCCCDu); // 0.1
    config->device = 1;
    config->reserved_samples_per_second = 44100;
    config->reserved_bits_per_sample = 16;
    config->reserved_channels = 2;
}

bool AppConfig_Load(const char* path, AppConfig* config) {
    uint8_t bytes[sizeof kConfigMagic + sizeof(AppConfig)];
    if (SettingsFile_Read(path, bytes, sizeof bytes) != static_cast<long>(sizeof bytes))
        return false;
    if (std::memcmp(bytes, kConfigMagic, sizeof kConfigMagic) != 0) return false;
    // The values are used as read; the stream refuses a format it cannot open.
    std::memcpy(config, bytes + sizeof kConfigMagic, sizeof(AppConfig));
    return true;
}

bool AppConfig_Save(const char* path, const AppConfig* config) {
    uint8_t bytes[sizeof kConfigMagic + sizeof(AppConfig)];
    std::memcpy(bytes, kConfigMagic, sizeof kConfigMagic);
    std::memcpy(bytes + sizeof kConfigMagic, config, sizeof(AppConfig));
    return SettingsFile_Write(path, bytes, sizeof bytes);
}

StreamParams AppConfig_ToStreamParams(const AppConfig* config, void* window) {
    StreamParams params;
    params.window = window;
    params.channels = config->channels;
    params.samples_per_second = config->samples_per_second;
    params.bits_per_sample = config->bits_per_sample;
    // The exact product of the rate and the stored float, truncated toward zero: 0.01 s (the
    // float just below 0.01) at 44100 Hz is 440 frames. A value from a damaged config.bin
    // that no int32 holds becomes 0, which the stream refuses.
    const double frames = static_cast<double>(config->samples_per_second) *
                          static_cast<double>(config->buffer_seconds);
    params.buffer_frames = std::isfinite(frames) && frames > -2147483649.0 && frames < 2147483648.0
                               ? static_cast<int32_t>(frames)
                               : 0;
    params.status_callback = nullptr;
    params.use_direct_sound = config->device == 1;
    return params;
}

void SmallFiles_SetFolder(const char* folder) {
    if (folder == nullptr || std::strlen(folder) >= sizeof g_small_files_folder) {
        g_small_files_folder[0] = '\0';
        return;
    }
    std::memmove(g_small_files_folder, folder, std::strlen(folder) + 1);
}

const char* SmallFiles_Folder() {
    return g_small_files_folder;
}

const char* DataFolder_Setup(const char* executable_folder) {
    char folder[kPathMax];
    if (executable_folder != nullptr && FormatPath(folder, "%s/qvn_temp", executable_folder) &&
        UsableFolder(folder)) {
        std::memcpy(g_data_folder, folder, sizeof folder);
    } else if (UserDataFolder(folder) && MakeFolders(folder)) {
        // An installed program's folder is read-only: the settings go to the user's data
        // folder rather than being lost.
        std::memcpy(g_data_folder, folder, sizeof folder);
    } else {
        g_data_folder[0] = '\0';
    }
    SmallFiles_SetFolder(g_data_folder);
    return g_data_folder;
}

bool TriggerExists(const char* name) {
    char path[kPathMax];
    if (!SmallFilePath(path, name)) return false;
    const int fd = SafeFile_OpenForReading(path, ReadLinks::kRefuse);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool CreateTrigger(const char* name) {
    char path[kPathMax];
    if (!SmallFilePath(path, name)) return false;
    return SettingsFile_Write(path, nullptr, 0);
}

void DeleteTrigger(const char* name) {
    char path[kPathMax];
    if (!SmallFilePath(path, name)) return;
    // A read-only marker goes too: removing a file needs only the folder's permission.
    unlink(path);
}

bool LoadLastPath(char* buffer, const char* name) {
    char path[kPathMax];
    if (!SmallFilePath(path, name)) return false;
    if (SettingsFile_Read(path, buffer, kPathMax) != kPathMax) return false;
    // A record without a terminator is no text.
    if (std::memchr(buffer, '\0', kPathMax) == nullptr) {
        buffer[0] = '\0';
        return false;
    }
    return IsFolder(buffer);
}

bool SaveLastPath(const char* path, const char* name) {
    char file_path[kPathMax];
    if (path == nullptr || !SmallFilePath(file_path, name)) return false;
    const size_t length = std::strlen(path);
    if (length >= static_cast<size_t>(kPathMax)) return false;
    char record[kPathMax] = {};
    std::memcpy(record, path, length);
    // The last component goes, so a file's path leaves its folder; the root stays "/".
    char* slash = std::strrchr(record, '/');
    if (slash == record)
        record[1] = '\0';
    else if (slash != nullptr)
        *slash = '\0';
    else
        record[0] = '\0';
    return SettingsFile_Write(file_path, record, sizeof record);
}

bool WindowRectFile_Read(const char* name, WindowRect* rect, int32_t* show_state) {
    char path[kPathMax];
    if (!SmallFilePath(path, name)) return false;
    int32_t values[5];
    const long read = SettingsFile_Read(path, values, sizeof values);
    // Fewer than 16 bytes hold no rectangle: treated like a missing file.
    if (read < 16) return false;
    rect->left = values[0];
    rect->top = values[1];
    rect->right = values[2];
    rect->bottom = values[3];
    *show_state = read == static_cast<long>(sizeof values) ? values[4] : 1;
    return true;
}

bool WindowRectFile_Write(const char* name, const WindowRect* rect, int32_t show_state) {
    char path[kPathMax];
    if (!SmallFilePath(path, name)) return false;
    const int32_t values[5] = {rect->left, rect->top, rect->right, rect->bottom, show_state};
    return SettingsFile_Write(path, values, sizeof values);
}

WindowRect WindowRect_Correct(WindowRect rect, const WindowRect& work_area, int32_t max_width,
                              int32_t max_height, int32_t min_width, int32_t min_height) {
    // 64-bit sums: the rectangle comes from a file.
    auto width = [&rect] { return static_cast<int64_t>(rect.right) - rect.left; };
    auto height = [&rect] { return static_cast<int64_t>(rect.bottom) - rect.top; };
    auto shift_x = [&rect](int64_t by) {
        rect.left = static_cast<int32_t>(rect.left + by);
        rect.right = static_cast<int32_t>(rect.right + by);
    };
    auto shift_y = [&rect](int64_t by) {
        rect.top = static_cast<int32_t>(rect.top + by);
        rect.bottom = static_cast<int32_t>(rect.bottom + by);
    };
    auto sum = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<int64_t>(a) + b);
    };
    if (width() < min_width) rect.right = sum(rect.left, min_width);
    if (height() < min_height) rect.bottom = sum(rect.top, min_height);
    if (width() > max_width) rect.right = sum(rect.left, max_width);
    if (height() > max_height) rect.bottom = sum(rect.top, max_height);
    if (rect.left < work_area.left) shift_x(static_cast<int64_t>(work_area.left) - rect.left);
    if (rect.top < work_area.top) shift_y(static_cast<int64_t>(work_area.top) - rect.top);
    if (rect.right > work_area.right) shift_x(static_cast<int64_t>(work_area.right) - rect.right);
    if (rect.bottom > work_area.bottom)
        shift_y(static_cast<int64_t>(work_area.bottom) - rect.bottom);
    return rect;
}
