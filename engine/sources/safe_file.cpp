// Safe file replacement: write a temporary file in the target's folder (nameless where the
// file system allows it), sync it, then link or rename it into place.
//
//   ResolveTarget            symbolic links followed, also to a file that does not exist yet
//   CreateNamelessTemporary  O_TMPFILE in the target's folder
//   CreateNamedTemporary     ".<name>.XXXXXX", registered for removal on SIGINT / SIGTERM
//   SafeFile_Open / _OpenSettingsFile / _Commit / _Abort
//   SafeFile_OpenForReading  regular files only, looked at before they are opened
#include "engine/sources/safe_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <utility>

#include "engine/sources/test_point.h"

namespace {

bool g_force_named_temporary = false;

// The named temporary file that a signal handler removes; written only inside a Section,
// read by the handler once no Section runs.
char g_pending_temporary[PATH_MAX];
volatile sig_atomic_t g_pending_set = 0;

// SIGINT and SIGTERM end the process through RemoveTemporaryAndExit on whichever thread does
// not block them, so a Section (creating and registering, linking, renaming or removing a
// temporary file) must not be cut in half by a handler on its own thread nor on another one
// (a batch saves on one thread while others build). A Section blocks the two signals on its
// own thread and is counted; a handler waits until no Section runs, and a Section that would
// start once a handler has begun waits for the process to end instead. Sections make system
// calls only (no allocation, no lock), so whatever the handler's thread was doing cannot hold
// them up. Keeps errno.
std::atomic<int> g_sections{0};
std::atomic<int> g_exiting{0};

class Section {
  public:
    Section() {
        const int saved = errno;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
        g_sections.fetch_add(1);
        if (g_exiting.load() != 0) {
            g_sections.fetch_sub(1);
            for (;;)
                pause(); // the handler ends the process
        }
        errno = saved;
    }
    ~Section() {
        const int saved = errno;
        g_sections.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = saved;
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

  private:
    sigset_t previous_;
};

// Inside a Section.
void RegisterTemporary(const std::string& path) {
    if (path.size() >= sizeof g_pending_temporary) return;
    std::memcpy(g_pending_temporary, path.c_str(), path.size() + 1);
    g_pending_set = 1;
}

// Inside a Section.
void UnregisterTemporary() {
    g_pending_set = 0;
}

extern "C" void RemoveTemporaryAndExit(int signal_number) {
    g_exiting.store(1);
    while (g_sections.load() != 0) {
        const struct timespec pause = {0, 100000};
        nanosleep(&pause, nullptr);
    }
    if (g_pending_set != 0) unlink(g_pending_temporary);
    _exit(128 + signal_number);
}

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

// Saving through a symbolic link replaces the file it points to, not the link; a link to a
// file that does not exist yet creates that file, as a shell redirection does. A loop of
// links is left as it is, and opening it then fails with ELOOP.
std::string ResolveTarget(const char* target_path) {
    std::string current = target_path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char resolved[PATH_MAX];
        if (realpath(current.c_str(), resolved) != nullptr) return resolved;
        // A dangling link: follow one step by hand.
        char link[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
        if (length <= 0) return current;
        link[length] = '\0';
        current = link[0] == '/' ? std::string(link) : FolderOf(current) + "/" + link;
    }
    return current;
}

std::mt19937_64 MakeRandom() {
    std::random_device device;
    return std::mt19937_64(
        (static_cast<uint64_t>(device()) << 32) ^ static_cast<uint64_t>(getpid()) ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

// "<folder>/.<name>.XXXXXX", the name shortened where needed so the whole file name stays
// within the folder's name limit.
std::string TemporaryName(const std::string& target, std::mt19937_64* random) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string folder = FolderOf(target);
    long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (name_max <= 0 || name_max > NAME_MAX) name_max = NAME_MAX;
    std::string name = NameOf(target);
    const size_t room = static_cast<size_t>(name_max) - 8; // ".", ".", six letters
    if (name.size() > room) name.resize(room);
    std::string candidate = folder + "/." + name + ".";
    for (int i = 0; i < 6; ++i)
        candidate += kLetters[(*random)() % (sizeof kLetters - 1)];
    return candidate;
}

// Creates a new named file with the permissions a newly created file gets (0666 less the
// umask, applied by the kernel) and registers it for removal on a signal; returns its
// descriptor or -1.
int CreateNamedTemporary(const std::string& target, std::string* temp_path) {
    std::mt19937_64 random = MakeRandom();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = TemporaryName(target, &random);
        int fd;
        {
            Section section;
            fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                TestPoint("safe-file-named-temporary");
                RegisterTemporary(candidate);
            }
        }
        if (fd >= 0) {
            *temp_path = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// A nameless file in the target's folder, or -1 with errno. EOPNOTSUPP, EISDIR and EINVAL
// mean that the kernel or the file system has no O_TMPFILE.
int CreateNamelessTemporary(const std::string& target) {
    // The file is linked into place through /proc/self/fd, which must be there.
    if (access("/proc/self/fd", X_OK) != 0 || TestPoint("safe-file-nameless") != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the nameless file `fd` the target's name: directly when there is no target yet,
// otherwise under a temporary name that is then renamed over the target.
bool LinkIntoPlace(int fd, const std::string& target) {
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    {
        Section section;
        if (linkat(AT_FDCWD, proc_path, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) return false;
    }
    std::mt19937_64 random = MakeRandom();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = TemporaryName(target, &random);
        // The name exists from the link to the rename: no signal may end the process between.
        Section section;
        if (linkat(AT_FDCWD, proc_path, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (std::rename(temporary.c_str(), target.c_str()) == 0) return true;
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}

void SyncFolder(const std::string& path) {
    int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd); // best effort: the file is already in place
    close(fd);
}

// Opens a target that exists and is not a regular file (a device such as /dev/null, a
// pipe): it has no content to keep and must not be replaced by a file. The open itself never
// waits: a pipe that nobody reads fails at once with ENXIO instead of holding the caller (the
// window's interface thread) until a reader comes.
bool OpenDirect(SafeFile* safe) {
    const int fd = open(safe->target_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    safe->file = fdopen(fd, "wb");
    if (safe->file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    return true;
}

bool OpenTemporary(SafeFile* safe) {
    int fd = -1;
    if (!g_force_named_temporary) {
        fd = CreateNamelessTemporary(safe->target_path);
        if (fd >= 0)
            safe->nameless = true;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false; // the folder is missing or not writable: a named file fails too
    }
    if (fd < 0) {
        fd = CreateNamedTemporary(safe->target_path, &safe->temp_path);
        if (fd < 0) {
            safe->temp_path.clear();
            return false;
        }
    }
    // Replacing a file keeps its permission bits (a settings file's own, not those of a
    // file that a link of its name points to).
    struct stat info;
    const int found = safe->replace_name ? lstat(safe->target_path.c_str(), &info)
                                         : stat(safe->target_path.c_str(), &info);
    if (found == 0 && S_ISREG(info.st_mode)) fchmod(fd, info.st_mode & 07777);
    safe->file = fdopen(fd, "wb");
    if (safe->file == nullptr) {
        const int error = errno;
        close(fd);
        SafeFile_Abort(safe);
        errno = error;
        return false;
    }
    return true;
}

void ClearSafeFile(SafeFile* safe) {
    safe->file = nullptr;
    safe->target_path.clear();
    safe->temp_path.clear();
    safe->nameless = false;
    safe->replace_name = false;
}

// Looks at what `path` names without opening it (O_PATH opens neither a pipe's nor a
// device's driver): -1 with errno unless it is a regular file.
int CheckRegular(const char* path, ReadLinks links) {
    const int nofollow = links == ReadLinks::kRefuse ? O_NOFOLLOW : 0;
    const int fd = open(path, O_PATH | O_CLOEXEC | nofollow);
    if (fd < 0) return -1;
    struct stat info;
    const bool looked = fstat(fd, &info) == 0;
    const int error = errno;
    close(fd);
    if (!looked) {
        errno = error;
        return -1;
    }
    if (S_ISREG(info.st_mode)) return 0;
    errno = S_ISDIR(info.st_mode) ? EISDIR : kErrorNotRegularFile;
    return -1;
}

} // namespace

bool SafeFile_Open(SafeFile* safe, const char* target_path) {
    ClearSafeFile(safe);
    if (target_path == nullptr || target_path[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    try {
        safe->target_path = ResolveTarget(target_path);
        struct stat existing;
        if (stat(safe->target_path.c_str(), &existing) == 0) {
            if (!S_ISREG(existing.st_mode)) return OpenDirect(safe);
            // A file the user may not write is refused, although its folder would allow
            // replacing it.
            if (faccessat(AT_FDCWD, safe->target_path.c_str(), W_OK, AT_EACCESS) != 0) return false;
        } else if (errno != ENOENT) {
            return false;
        }
        return OpenTemporary(safe);
    } catch (const std::exception&) { // allocation, or no random source
        SafeFile_Abort(safe);
        errno = ENOMEM;
        return false;
    }
}

bool SafeFile_OpenSettingsFile(SafeFile* safe, const char* target_path) {
    ClearSafeFile(safe);
    if (target_path == nullptr || target_path[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    try {
        safe->target_path = target_path;
        safe->replace_name = true;
        struct stat existing;
        if (lstat(target_path, &existing) == 0) {
            if (S_ISDIR(existing.st_mode)) {
                errno = EISDIR;
                return false;
            }
            if (S_ISREG(existing.st_mode) &&
                faccessat(AT_FDCWD, target_path, W_OK, AT_EACCESS) != 0)
                return false;
        } else if (errno != ENOENT) {
            return false;
        }
        return OpenTemporary(safe);
    } catch (const std::exception&) {
        SafeFile_Abort(safe);
        errno = ENOMEM;
        return false;
    }
}

bool SafeFile_WriteSettingsFile(const char* target_path, const void* bytes, size_t size) {
    SafeFile safe;
    if (!SafeFile_OpenSettingsFile(&safe, target_path)) return false;
    if (size != 0 && std::fwrite(bytes, 1, size, safe.file) != size) {
        const int error = errno != 0 ? errno : EIO;
        SafeFile_Abort(&safe);
        errno = error;
        return false;
    }
    return SafeFile_Commit(&safe);
}

bool SafeFile_Commit(SafeFile* safe, FolderSync folder) {
    if (safe->file == nullptr) {
        SafeFile_Abort(safe);
        errno = EBADF;
        return false;
    }
    int error = 0;
    if (std::fflush(safe->file) != 0 || std::ferror(safe->file)) error = errno != 0 ? errno : EIO;
    if (!safe->nameless && safe->temp_path.empty()) {
        // Written directly to a device or pipe: nothing to sync or rename.
        if (std::fclose(safe->file) != 0 && error == 0) error = errno;
        safe->file = nullptr;
        errno = error;
        return error == 0;
    }
    if (error == 0 && fsync(fileno(safe->file)) != 0) error = errno;
    if (safe->nameless) {
        if (error == 0 && !LinkIntoPlace(fileno(safe->file), safe->target_path)) error = errno;
        if (std::fclose(safe->file) != 0 && error == 0) error = errno;
        safe->file = nullptr;
        safe->nameless = false;
    } else {
        if (std::fclose(safe->file) != 0 && error == 0) error = errno;
        safe->file = nullptr;
        if (error == 0) {
            Section section;
            if (std::rename(safe->temp_path.c_str(), safe->target_path.c_str()) == 0) {
                UnregisterTemporary();
                safe->temp_path.clear();
            } else {
                error = errno;
            }
        }
    }
    if (error != 0) {
        SafeFile_Abort(safe);
        errno = error;
        return false;
    }
    if (folder == FolderSync::kNow) SyncFolder(safe->target_path);
    return true;
}

void SafeFile_SyncFolderOf(const std::string& target_path) {
    SyncFolder(target_path);
}

SafeFile::SafeFile(SafeFile&& other) noexcept
    : file(std::exchange(other.file, nullptr)), target_path(std::move(other.target_path)),
      temp_path(std::move(other.temp_path)), nameless(std::exchange(other.nameless, false)),
      replace_name(std::exchange(other.replace_name, false)) {
    other.target_path.clear();
    other.temp_path.clear();
}

SafeFile& SafeFile::operator=(SafeFile&& other) noexcept {
    if (this != &other) {
        SafeFile_Abort(this);
        file = std::exchange(other.file, nullptr);
        target_path = std::move(other.target_path);
        temp_path = std::move(other.temp_path);
        nameless = std::exchange(other.nameless, false);
        replace_name = std::exchange(other.replace_name, false);
        other.target_path.clear();
        other.temp_path.clear();
    }
    return *this;
}

SafeFile::~SafeFile() {
    SafeFile_Abort(this);
}

void SafeFile_Abort(SafeFile* safe) {
    const int saved = errno;
    if (safe->file != nullptr) {
        std::fclose(safe->file); // a nameless file vanishes with its last descriptor
        safe->file = nullptr;
    }
    safe->nameless = false;
    if (!safe->temp_path.empty()) {
        Section section;
        unlink(safe->temp_path.c_str());
        UnregisterTemporary();
        safe->temp_path.clear();
    }
    errno = saved;
}

void SafeFile_RemoveTemporaryOnSignal() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTemporaryAndExit;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void SafeFile_UseNamedTemporaryForTests(bool named) {
    g_force_named_temporary = named;
}

int SafeFile_OpenForReading(const char* path, ReadLinks links) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    if (CheckRegular(path, links) != 0) return -1;
    // Non-blocking, in case the name was given to a pipe since it was looked at: such an open
    // returns at once and is refused below.
    const int nofollow = links == ReadLinks::kRefuse ? O_NOFOLLOW : 0;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | nofollow);
    if (fd < 0) return -1;
    struct stat info;
    int error = 0;
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : kErrorNotRegularFile;
    if (error == 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE* SafeFile_OpenStreamForReading(const char* path, ReadLinks links) {
    const int fd = SafeFile_OpenForReading(path, links);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

const char* SafeFile_ErrorText(int error) {
    if (error == kErrorNotRegularFile) return "not a regular file (a pipe, socket or device)";
    return std::strerror(error);
}

std::string SafeFile_ReadFailureCause(const char* path, ReadLinks links) {
    const int fd = SafeFile_OpenForReading(path, links);
    if (fd < 0) return SafeFile_ErrorText(errno);
    close(fd);
    return std::string();
}
