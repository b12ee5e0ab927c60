// Runs murmelnoise-cli through the shell, as a user or a build script does, and keeps its exit
// code and what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace clirun {

inline const std::string kCli = MURMEL_BIN_DIR "/murmelnoise-cli";

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Quotes a path for the shell (the test paths hold no single quotes).
inline std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Runs the tool with `arguments` already quoted for the shell; `prefix` runs first in the same
// shell (limits, traps, another user).
inline RunResult RunCli(const std::string& arguments, const std::string& prefix = "") {
    testfiles::TempDir capture;
    const std::string out = capture.File("out.txt");
    const std::string err = capture.File("err.txt");
    const std::string command =
        prefix + Quote(kCli) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err);
    RunResult result;
    const int status = std::system(command.c_str());
    if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    std::vector<uint8_t> bytes = testfiles::ReadFile(out);
    result.out.assign(bytes.begin(), bytes.end());
    bytes = testfiles::ReadFile(err);
    result.err.assign(bytes.begin(), bytes.end());
    return result;
}

} // namespace clirun
