// Runs murmelnoise-cli through the shell, as a user or a build script does, and keeps its exit
// code and what it printed.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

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

// The tool as a child process held at one of its test points (engine/sources/test_point.h) by the
// hook library tests/support/test_point_hook.c, loaded with LD_PRELOAD: the test waits until
// the point is reached, does what it wants to do there (send a signal), and lets it go on.
class HeldCli {
  public:
    // Starts `kCli arguments...` with the environment's `extra` variables added ("NAME=value").
    HeldCli(const std::vector<std::string>& arguments, const std::string& point,
            const std::vector<std::string>& extra = {}) {
        std::vector<std::string> environment = {"LD_PRELOAD=" MURMEL_TEST_POINT_HOOK,
                                                "MURMEL_TEST_POINT=" + point,
                                                "MURMEL_TEST_POINT_DIR=" + control_.path()};
        // An ASan build wants its runtime first in the list of libraries; the hook comes first.
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                              ":verify_asan_link_order=0");
        environment.insert(environment.end(), extra.begin(), extra.end());
        pid_ = fork();
        if (pid_ != 0) return;
        for (const std::string& variable : environment)
            putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> argv{const_cast<char*>(kCli.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(kCli.c_str(), argv.data());
        _exit(127);
    }
    ~HeldCli() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            Resume();
            Wait();
        }
    }
    HeldCli(const HeldCli&) = delete;
    HeldCli& operator=(const HeldCli&) = delete;

    pid_t pid() const { return pid_; }
    // True once the point is reached (within 30 s); false when the tool ended first.
    bool WaitReached() {
        for (int i = 0; i < 30000; ++i) {
            if (testfiles::FileExists(control_.File("reached"))) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                status_ = status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void Resume() { testfiles::WriteFile(control_.File("resume"), {}); }
    // True once the tool has ended while still held at its point (within 30 s): a signal that
    // ends it there takes effect without the tool going on past the point.
    bool WaitEndedWhileHeld() {
        for (int i = 0; i < 30000 && !ended_; ++i) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ended_;
    }
    // The exit code once the tool has ended (-1 when a signal killed it).
    int Wait() {
        if (!ended_) {
            waitpid(pid_, &status_, 0);
            ended_ = true;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

  private:
    testfiles::TempDir control_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

} // namespace clirun
