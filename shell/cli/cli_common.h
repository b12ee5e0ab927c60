// murmelnoise-cli: the command functions and the small helpers they share.
//
// A command receives the arguments after its name and returns the process exit code:
//   0 done, 1 the work failed (nothing written), 2 bad usage (unknown option, missing
//   argument, bad value). Messages go to stderr as one line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

constexpr int kCliExitOk = 0;
constexpr int kCliExitFailed = 1;
constexpr int kCliExitUsage = 2;

using CliArgs = std::vector<std::string>;

int Cli_Build(const CliArgs& args);
int Cli_Info(const CliArgs& args);
int Cli_Play(const CliArgs& args);

// Prints the usage of every command (main.cpp owns the command table).
void Cli_PrintUsage(std::FILE* out);

// Prints "murmelnoise-cli: <message>" on stderr and returns kCliExitUsage.
inline int Cli_UsageError(const std::string& message) {
    std::fprintf(stderr, "murmelnoise-cli: %s (see murmelnoise-cli --help)\n", message.c_str());
    return kCliExitUsage;
}

inline bool Cli_IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// A decimal number made of digits only, within int range.
inline bool Cli_ParseInt(const std::string& text, int* value) {
    if (text.empty() || text.size() > 9) return false;
    int result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

// "a\r\nb" -> "a\nb": the panel texts use CR LF, the terminal plain newlines.
inline std::string Cli_PlainNewlines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}
