// What the file chooser lists.
//
//   drive list      "/", the home folder, local volumes from /proc/self/mounts
//   folder entries  by name, case-insensitive; the entry type from the directory entry, stat
//                   only for links and file systems that give no type
//   parent folder   lexical: the last path element removed
#include "engine/sources/chooser/chooser_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

bool IsFolder(const std::string& path) {
    struct stat status;
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
    return std::string();
}

// Removes the separators at the end, keeping a lone "/".
std::string WithoutTrailingSeparators(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    return path.substr(0, end);
}

// The mounts table writes space, tab, newline and backslash in a field as \040, \011, \012
// and \134.
std::string DecodeMountField(const std::string& field) {
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// A local volume is a file system on a block device. Loop devices are left out (they carry
// package images, not the user's volumes); network file systems ("host:/share",
// "//host/share") and pseudo file systems (proc, sysfs, tmpfs, cgroup, ...) have no device
// path as their source. ZFS names its datasets by pool instead of a device.
bool IsLocalVolume(const std::string& source, const std::string& type) {
    if (type == "zfs") return true;
    return source.rfind("/dev/", 0) == 0 && source.rfind("/dev/loop", 0) != 0;
}

// Name order without regard to ASCII case ("a.wav", "B.wav", "c.wav"); names that differ only
// in case, and bytes beyond ASCII, fall back to plain byte order, so the order is total and
// the same on every run.
bool NameBefore(const ChooserEntry& a, const ChooserEntry& b) {
    const auto fold = [](char c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
    };
    const size_t common = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < common; ++i) {
        const int x = fold(a.name[i]), y = fold(b.name[i]);
        if (x != y) return x < y;
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
}

void AddDrive(std::vector<std::string>* drives, const std::string& path) {
    if (path.empty()) return;
    if (std::find(drives->begin(), drives->end(), path) != drives->end()) return;
    drives->push_back(path);
}

} // namespace

std::vector<std::string> ChooserDrives_FromMounts(const std::string& mounts_text,
                                                  const std::string& home,
                                                  bool (*is_folder)(const std::string& path)) {
    std::vector<std::string> drives;
    drives.push_back("/");
    const std::string home_folder = WithoutTrailingSeparators(home);
    if (!home_folder.empty() && is_folder(home_folder)) AddDrive(&drives, home_folder);

    std::istringstream lines(mounts_text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, mount_point, type;
        if (!(fields >> source >> mount_point >> type)) continue;
        if (!IsLocalVolume(source, type)) continue;
        const std::string folder = WithoutTrailingSeparators(DecodeMountField(mount_point));
        // Bind mounts of single files (containers mount /etc/hosts so) are no volumes.
        if (folder.empty() || folder[0] != '/' || !is_folder(folder)) continue;
        AddDrive(&drives, folder);
    }
    return drives;
}

std::vector<std::string> ChooserDrives_List() {
    std::ifstream file("/proc/self/mounts");
    std::ostringstream text;
    if (file) text << file.rdbuf();
    return ChooserDrives_FromMounts(text.str(), HomeFolder(), IsFolder);
}

bool ChooserFolder_Exists(const std::string& path) {
    return IsFolder(path);
}

bool ChooserFolder_List(const std::string& folder, ChooserKinds kinds,
                        std::vector<ChooserEntry>* entries) {
    entries->clear();
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return false;
    const int directory_fd = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            // Links count as what they point to; a broken link is left out.
            struct stat status;
            if (fstatat(directory_fd, name, &status, 0) != 0) continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_FIFO;
        }
        ChooserKind kind;
        if (type == DT_DIR) {
            kind = CHOOSER_FOLDER;
        } else if (type == DT_REG) {
            kind = Preview_KindOfFile(name, kinds);
            if (kind == CHOOSER_NONE) continue;
        } else {
            // Pipes, sockets and devices: the system's own entries, never sound files, and
            // reading a pipe on selection would block the dialog.
            continue;
        }
        entries->push_back(ChooserEntry{name, kind});
    }
    closedir(directory);
    // Linux hands the names over in no useful order; people expect the sorted order they see
    // everywhere else.
    std::sort(entries->begin(), entries->end(), NameBefore);
    return true;
}

bool ChooserFolder_IsRoot(const std::string& folder) {
    return !folder.empty() && folder.find_first_not_of('/') == std::string::npos;
}

std::string ChooserFolder_Parent(const std::string& folder) {
    std::string path = WithoutTrailingSeparators(folder);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "/";
    path.resize(slash);
    path = WithoutTrailingSeparators(path);
    return path.empty() ? "/" : path;
}
