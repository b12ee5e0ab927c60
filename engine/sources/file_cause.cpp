// Causes of failed reads and writes, in words.
#include "engine/sources/file_cause.h"

#include "engine/sources/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string FileCause_Read(const char* path, const char* content) {
    // The readers' own open: never blocking, and only regular files count as opening.
    std::string cause = SafeFile_ReadFailureCause(path, ReadLinks::kFollow);
    if (cause.empty()) cause = content != nullptr ? content : "";
    return cause;
}

std::string FileCause_Error(int error, const char* fallback) {
    if (error == 0) return fallback != nullptr ? fallback : "";
    return std::strerror(error);
}
