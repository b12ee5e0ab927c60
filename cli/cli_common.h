// murmelnoise-cli: the command functions and the small helpers they share.
//
// A command receives the arguments after its name and returns the process exit code:
//   0 done, 1 the work failed (nothing written), 2 bad usage (unknown option, missing
//   argument, bad value), 128 + the signal number when SIGINT or SIGTERM ended it.
// Messages go to stderr as one line; errors name the file and the cause, followed by the
// program's own panel text in parentheses ("murmelnoise-cli: OUT.wav: Permission denied
// (save wav error)").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/sources/chooser/preview_loader.h"

constexpr int kCliExitOk = 0;
constexpr int kCliExitFailed = 1;
constexpr int kCliExitUsage = 2;

using CliArgs = std::vector<std::string>;

int Cli_Build(const CliArgs& args);
// build --out-dir DIR DESIGN...: every design into DIR (cli_build_batch.cpp).
int Cli_BuildBatch(const CliArgs& args);
int Cli_Info(const CliArgs& args);
// json DESIGN: the design as JSON text on stdout (cli_json.cpp).
int Cli_Json(const CliArgs& args);
// match TARGET OUT.qvnoise: the design that sounds like a recording (cli_match.cpp).
int Cli_Match(const CliArgs& args);
int Cli_Play(const CliArgs& args);
int Cli_Random(const CliArgs& args);
// preset NAME OUT / preset --list: the factory presets (cli_preset.cpp).
int Cli_Preset(const CliArgs& args);

// Prints the usage of every command, each once, the devices and the exit codes (main.cpp
// owns the command table).
void Cli_PrintUsage(std::FILE* out);
// Prints the usage on stdout; 0, or 1 when standard output cannot be written.
int Cli_Help();

// Prints "murmelnoise-cli: <message> (see murmelnoise-cli --help)" on stderr and returns
// kCliExitUsage.
int Cli_UsageError(const std::string& message);
// Prints "murmelnoise-cli: <subject>: <cause> (<panel>)" on stderr (without the parentheses
// when the panel text is empty) and returns kCliExitFailed.
int Cli_Fail(const std::string& subject, const std::string& cause, const std::string& panel);
// Flushes stdout; on a failed write reports "standard output" and its cause. Returns 0 or
// kCliExitFailed.
int Cli_FinishOutput();

// The words of the chooser's panel for kError and kNewFormat ("error", "new format"), which
// follow a failure in parentheses; empty for the other panels.
const char* Cli_PanelText(PreviewPanel panel);
// Reports a file that could not be read: "written by a newer version" for kNewFormat, `cause`
// when the reader gave one, the reason it does not open, or that its content is not of its
// kind; the panel's words follow.
int Cli_DescribeFailure(const std::string& path, ChooserKind kind, PreviewPanel panel,
                        const std::string& cause = "");
// The same for a reader's error.
int Cli_DescribeReadError(const std::string& path, ChooserKind kind, const FileError& error);

// One option parser for every command: "--name value" and "--name=value" for options that
// take a value, "--" ends the options, "-" alone is an argument, "-h" and "--help" ask for the
// usage, and any other word that starts with "-" is a usage error.
struct CliOptionSpec {
    const char* name; // with its dashes: "--rate"
    bool takes_value;
};
struct CliParsed {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options; // in the order given
    bool help = false;
};
// Returns kCliExitOk, or kCliExitUsage after reporting the problem.
int Cli_ParseArgs(const CliArgs& args, const std::vector<CliOptionSpec>& known, CliParsed* parsed);

// A decimal number made of digits only, within int range.
bool Cli_ParseInt(const std::string& text, int* value);
// A decimal number of digits only that fits 64 bits (the seeds of random and match).
bool Cli_ParseSeed(const std::string& text, uint64_t* seed);
// The value when it is one of `allowed`; false otherwise.
bool Cli_ParseChoice(const std::string& text, const std::vector<int>& allowed, int* value);
struct BuildQuality;
struct NoiseDesign;

// Why a design was not built: the file to name, the cause, and the window's panel text. A
// message rather than a file error: the batch build keeps it until every design is done, and
// most of its causes (a name clash, a failed build, an output over its input) are no file's.
struct CliFailure {
    std::string subject, cause, panel;
};
// Reads a design file of either kind as it is stored (the builder skips disabled units, so the
// result equals the editor's Build of the same file).
// On failure fills *failure and returns false.
bool Cli_ReadDesign(const std::string& path, NoiseDesign* design, CliFailure* failure);
// Clamps the design and saves it as a .qvnoise file; kCliExitOk, or kCliExitFailed after
// reporting "<path>: <cause> (save qvnoise error)". The previous file survives a failed save.
int Cli_SaveQvnoise(const std::string& path, NoiseDesign* design);
// Refuses to write `output` over the design it is built from (also through links).
bool Cli_CheckNotInput(const std::string& design_path, const std::string& output,
                       CliFailure* failure);
// One of build's format options (--channels 1|2, --rate 8000..192000 or --bits 8|16|32; any
// other name is taken as --bits) into *quality. Returns kCliExitOk, or kCliExitUsage after
// reporting a bad value.
int Cli_ParseBuildQualityOption(const std::string& name, const std::string& value,
                                BuildQuality* quality);

// "a\r\nb" -> "a\nb": the panel texts use CR LF, the terminal plain newlines.
std::string Cli_PlainNewlines(const std::string& text);
