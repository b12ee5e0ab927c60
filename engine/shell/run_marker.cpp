// Run markers in the data folder: one empty file per running instance.
#include "engine/shell/run_marker.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/shell/app_config.h"

namespace {

std::string g_marker; // this run's marker file; empty when there is none
bool g_ended_uncleanly = false;
bool g_notice = false; // not yet told

// The process id of a marker's file name, or 0 when the name is no marker's.
int32_t MarkerProcess(const std::string& name) {
    constexpr const char* kPrefix = "run_";
    constexpr const char* kSuffix = ".trg";
    const size_t prefix = std::strlen(kPrefix);
    const size_t suffix = std::strlen(kSuffix);
    if (name.size() <= prefix + suffix || name.size() > prefix + suffix + 10) return 0;
    if (name.compare(0, prefix, kPrefix) != 0) return 0;
    if (name.compare(name.size() - suffix, suffix, kSuffix) != 0) return 0;
    int64_t id = 0;
    for (size_t i = prefix; i < name.size() - suffix; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        id = id * 10 + (name[i] - '0');
    }
    return id > 0 && id <= INT32_MAX ? static_cast<int32_t>(id) : 0;
}

// The program file of a process, "" when it cannot be read.
std::string ProgramOf(const std::string& process) {
    std::error_code error;
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/" + process + "/exe", error);
    return error ? "" : program.string();
}

// A run of this program with that id still goes on. A process that runs another program got
// the id of an ended run (after a restart of the machine); one whose program cannot be seen
// (another user's) counts as running.
bool ProcessRuns(int32_t id) {
    if (kill(static_cast<pid_t>(id), 0) != 0 && errno != EPERM) return false;
    const std::string program = ProgramOf(std::to_string(id));
    return program.empty() || program == ProgramOf("self");
}

} // namespace

std::string RunMarker_Name(int32_t process_id) {
    return "run_" + std::to_string(process_id) + ".trg";
}

bool RunMarker_Begin(const char* folder, int32_t process_id) {
    g_ended_uncleanly = false;
    g_notice = false;
    g_marker.clear();
    if (folder == nullptr || folder[0] == '\0') return false;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const int32_t id = MarkerProcess(it->path().filename().string());
        if (id == 0 || id == process_id || ProcessRuns(id)) continue;
        g_ended_uncleanly = true;
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
    g_notice = g_ended_uncleanly;
    char path[kPathMax];
    if (FormatPath(path, "%s/%s", folder, RunMarker_Name(process_id).c_str()) &&
        SettingsFile_Write(path, nullptr, 0))
        g_marker = path;
    return g_ended_uncleanly;
}

void RunMarker_End() {
    if (!g_marker.empty()) unlink(g_marker.c_str());
    g_marker.clear();
}

bool RunMarker_LastRunEndedUncleanly() {
    return g_ended_uncleanly;
}

bool RunMarker_TakeNotice() {
    const bool notice = g_notice;
    g_notice = false;
    return notice;
}
