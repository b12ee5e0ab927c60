// --version and -V of both programs: one line on stdout naming the program, its version and
// the version of the library it was built with, exit code 0, no display needed. The numbers
// are checked against what the shared library itself reports (mn_version()).
#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/cli_run.h"
#include "tests/support/test_files.h"

namespace {

// Runs the command-line and window programs with --version and -V and compares what they print
// with a line built from the shared library's own mn_version() text. LibraryVersions loads the
// library at run time and splits that text into the library and program numbers. Expected formats
// those numbers into the line each program should print. The window test skips when that program
// was not built, and a separate test sends the output to /dev/full and expects exit code 1.
const std::string kGui = MURMEL_BIN_DIR "/murmelnoise";
const char* const kLibrary = MURMEL_BIN_DIR "/../lib/libmurmelnoise.so.1";

// "1.1.0 (murmel Noise 0.7.1.2)" from the built library, split into its two numbers.
bool LibraryVersions(std::string* library, std::string* program) {
    // RTLD_NOW binds every symbol at load, so a library that cannot be fully resolved fails here
    // and not at the call.
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    using VersionFunction = const char* (*)();
    auto version = reinterpret_cast<VersionFunction>(dlsym(handle, "mn_version"));
    // A missing symbol leaves an empty text, which the marker search below rejects before
    // text.back() is reached.
    const std::string text = version != nullptr ? version() : "";
    dlclose(handle);
    const std::string marker = " (murmel Noise ";
    const size_t at = text.find(marker);
    // Traced: with library text "1.1.0" the marker is at 5, so the program number starts at 5 + 15
    // = 20 and runs to one character before the closing parenthesis.
    if (at == std::string::npos || text.back() != ')') return false;
    *library = text.substr(0, at);
    *program = text.substr(at + marker.size(), text.size() - at - marker.size() - 1);
    return true;
}

std::string Expected(const std::string& name) {
    std::string library, program;
    // The failure text has no newline, so it can never equal a program's output, and the failed
    // comparison shows the library path.
    if (!LibraryVersions(&library, &program)) return "(no mn_version in " + std::string(kLibrary);
    return name + " " + program + " (libmurmelnoise " + library + ")\n";
}

TEST(Version, CliPrintsItsAndTheLibrarysVersion) {
    for (const char* flag : {"--version", "-V"}) {
        const clirun::RunResult result = clirun::RunCli(flag);
        EXPECT_EQ(result.exit_code, 0) << flag << ": " << result.err;
        EXPECT_EQ(result.out, Expected("murmelnoise-cli")) << flag;
        EXPECT_EQ(result.err, "") << flag;
    }
}

TEST(Version, CliReportsAFailedWrite) {
    // Every write to /dev/full fails, so the expected exit code 1 shows the failed write of the
    // version line is detected.
    const std::string command = clirun::Quote(clirun::kCli) + " --version >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(Version, WindowProgramPrintsItWithoutADisplay) {
    if (!testfiles::FileExists(kGui)) GTEST_SKIP() << "built without the window (MURMEL_GUI=OFF)";
    testfiles::TempDir capture;
    for (const char* flag : {"--version", "-V"}) {
        const std::string out = capture.File("out.txt");
        // With the display variables removed, a program that needed a display would fail. Because
        // 2>&1 captures stderr too, any warning it printed would also spoil the match.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                    clirun::Quote(kGui) + " " + flag + " >" + clirun::Quote(out) +
                                    " 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << flag;
        const std::vector<uint8_t> bytes = testfiles::ReadFile(out);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Expected("murmelnoise")) << flag;
    }
}

} // namespace
