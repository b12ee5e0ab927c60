// Causes of failed reads and writes, in words.
#include "sources/file_cause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string FileCause_Open(const char* path) {
    if (path == nullptr || path[0] == '\0') return std::strerror(ENOENT);
    // Not blocking: a named pipe must not hold the caller up.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    struct stat info;
    const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    close(fd);
    return folder ? std::strerror(EISDIR) : "";
}

std::string FileCause_Read(const char* path, const char* content) {
    std::string cause = FileCause_Open(path);
    if (cause.empty()) cause = content != nullptr ? content : "";
    return cause;
}

std::string FileCause_Error(int error, const char* fallback) {
    if (error == 0) return fallback != nullptr ? fallback : "";
    return std::strerror(error);
}
