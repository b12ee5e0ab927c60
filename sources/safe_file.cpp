// Safe file replacement: write a temporary file beside the target, sync it, rename it over
// the target.
#include "sources/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Saving through a symbolic link replaces the file it points to, not the link.
std::string ResolveTarget(const char* target_path) {
    struct stat info;
    if (lstat(target_path, &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(target_path, resolved) != nullptr) return resolved;
    }
    return target_path;
}

// Creates a new file named "<folder>/.<name>.XXXXXX" with the permissions a newly created
// file gets (0666 less the umask, applied by the kernel); returns its descriptor or -1.
int CreateTemporary(const std::string& target, std::string* temp_path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::mt19937_64 random(
        (static_cast<uint64_t>(device()) << 32) ^ static_cast<uint64_t>(getpid()) ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string prefix = FolderOf(target) + "/." + NameOf(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        for (int i = 0; i < 6; ++i)
            candidate += kLetters[random() % (sizeof kLetters - 1)];
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *temp_path = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void SyncFolder(const std::string& path) {
    int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd); // best effort: the rename is already done
    close(fd);
}

} // namespace

bool SafeFile_Open(SafeFile* safe, const char* target_path) {
    safe->file = nullptr;
    safe->target_path.clear();
    safe->temp_path.clear();
    if (target_path == nullptr || target_path[0] == '\0') return false;
    try {
        safe->target_path = ResolveTarget(target_path);
        // An existing target that is not a regular file (a device such as /dev/null, a pipe)
        // has no content to keep and must not be replaced by a file: write to it directly.
        struct stat existing;
        if (stat(safe->target_path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
            safe->file = std::fopen(safe->target_path.c_str(), "wb");
            return safe->file != nullptr;
        }
        int fd = CreateTemporary(safe->target_path, &safe->temp_path);
        if (fd < 0) {
            safe->temp_path.clear();
            return false;
        }
        // Replacing a file keeps its permission bits.
        struct stat info;
        if (stat(safe->target_path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            fchmod(fd, info.st_mode & 07777);
        safe->file = fdopen(fd, "wb");
        if (safe->file == nullptr) {
            close(fd);
            unlink(safe->temp_path.c_str());
            safe->temp_path.clear();
            return false;
        }
    } catch (const std::exception&) { // allocation, or no random source
        SafeFile_Abort(safe);
        return false;
    }
    return true;
}

bool SafeFile_Commit(SafeFile* safe) {
    if (safe->file == nullptr) {
        SafeFile_Abort(safe);
        return false;
    }
    bool ok = std::fflush(safe->file) == 0 && !std::ferror(safe->file);
    if (safe->temp_path.empty()) {
        // Written directly to a device or pipe: nothing to sync or rename.
        ok = (std::fclose(safe->file) == 0) && ok;
        safe->file = nullptr;
        return ok;
    }
    ok = ok && fsync(fileno(safe->file)) == 0;
    ok = (std::fclose(safe->file) == 0) && ok;
    safe->file = nullptr;
    ok = ok && std::rename(safe->temp_path.c_str(), safe->target_path.c_str()) == 0;
    if (!ok) {
        SafeFile_Abort(safe);
        return false;
    }
    SyncFolder(safe->target_path);
    safe->temp_path.clear();
    return true;
}

void SafeFile_Abort(SafeFile* safe) {
    if (safe->file != nullptr) {
        std::fclose(safe->file);
        safe->file = nullptr;
    }
    if (!safe->temp_path.empty()) {
        unlink(safe->temp_path.c_str());
        safe->temp_path.clear();
    }
}
