// murmelnoise-cli: builds designs into WAV files and describes sound files from the shell.
#include <cstdio>
#include <string>

#include "shell/app_version.h"
#include "shell/cli/cli_common.h"

namespace {

// One row of the command table: run gets the arguments after the command name and returns the exit
// code, while usage and summary feed the help text.
struct CliCommand {
    const char* name;
    int (*run)(const CliArgs& args);
    const char* usage; // arguments after the name
    const char* summary;
};

// One line per command.
const CliCommand kCommands[] = {
    {"build", Cli_Build,
     "DESIGN.qvnoise OUT.wav [--channels 1|2] [--rate 11025|22050|44100] [--bits 8|16]",
     "synthesise a design into a WAV file, or FLAC / Ogg Vorbis for OUT.flac / OUT.ogg "
     "(default: stereo, 44100 Hz, 16 bits)"},
    {"build", Cli_Build,
     "--out-dir DIR DESIGN.qvnoise... [--channels 1|2] [--rate 11025|22050|44100] [--bits 8|16]",
     "synthesise each design into DIR/NAME.wav, on every core"},
    {"info", Cli_Info, "FILE", "describe a .wav, .qvvoice, .qvnoise or .json design file"},
    {"json", Cli_Json, "DESIGN.qvnoise",
     "print a design as JSON text (any command reads DESIGN.json)"},
    {"play", Cli_Play,
     "FILE [--device 0|1] [--channels 1|2] [--rate 11025|22050|44100] [--bits 8|16] [--buffer "
     "SECONDS]",
     "play a .wav, .qvvoice or .qvnoise file as the file chooser previews it"},
    {"random", Cli_Random, "[--seed N] OUT.qvnoise",
     "write a random design, the same for the same seed (without --seed: printed)"},
};

} // namespace

// Walks the table twice, once for usage lines and once for name and summary columns, in table
// order, so each row appears in both lists.
void Cli_PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const CliCommand& command : kCommands)
        std::fprintf(out, "  murmelnoise-cli %s %s\n", command.name, command.usage);
    std::fprintf(out, "  murmelnoise-cli --help\n  murmelnoise-cli --version\n\noptions: --name "
                      "value or --name=value, before or "
                      "after the files; -- ends the options\n\ncommands:\n");
    for (const CliCommand& command : kCommands)
        std::fprintf(out, "  %-8s %s\n", command.name, command.summary);
}

// Without a command the usage error is printed and 2 returned; help and version are recognised
// only as the first argument.
int main(int argc, char** argv) {
    if (argc < 2) return Cli_UsageError("missing command");
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") return Cli_Help();
    if (first == "--version" || first == "-V") {
        std::printf("%s\n", AppVersion_VersionLine("murmelnoise-cli").c_str());
        return Cli_FinishOutput();
    }
    // The first row whose name equals the argument runs; the two build rows both call Cli_Build,
    // so the second only adds help lines.
    for (const CliCommand& command : kCommands) {
        if (first == command.name) return command.run(CliArgs(argv + 2, argv + argc));
    }
    // Anything else starting with "-" is named an unknown option, the rest an unknown command;
    // both end with exit code 2.
    if (!first.empty() && first[0] == '-') return Cli_UsageError("unknown option " + first);
    return Cli_UsageError("unknown command " + first);
}
