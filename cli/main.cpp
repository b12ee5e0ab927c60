// murmelnoise-cli: builds designs into sound files, describes and plays sound files, and
// draws random designs, from the shell.
#include <cstdio>
#include <string>

#include "cli/cli_common.h"
#include "engine/shell/app_version.h"

namespace {

// One entry per command: main runs the command whose name equals the first argument, and
// Cli_PrintUsage prints its usage and help text.
struct CliCommand {
    const char* name;
    int (*run)(const CliArgs& args);
    const char* usage; // the argument lines, after the name, "\n" between forms
    const char* help;  // what it does, "\n" between lines
};

// Each command once, in the order --help lists them.
const CliCommand kCommands[] = {
    {"build", Cli_Build,
     "DESIGN.qvnoise OUT [--channels 1|2] [--rate 8000..192000] [--bits 8|16|32]\n"
     "--out-dir DIR DESIGN.qvnoise... [--channels 1|2] [--rate ...] [--bits 8|16|32]",
     "synthesise a design as the editor's Build does (default: stereo, 44100 Hz, 16 bits).\n"
     "Any rate from 8000 to 192000 Hz; --bits 32 writes float samples (WAV only). Rates and\n"
     "depths beyond the editor's are rendered as the library renders them.\n"
     "OUT's extension decides the file type: .wav or none WAV, .flac FLAC, .ogg or .oga\n"
     "Ogg Vorbis; any other extension is refused and nothing is written.\n"
     "--out-dir: every design into DIR/NAME.wav, on every core.\n"
     "A design may also be a .json design (see the json command)."},
    {"info", Cli_Info, "FILE",
     "describe a sound (.wav, .flac, .ogg, .oga), voice (.qvvoice) or design (.qvnoise,\n"
     ".json) file"},
    {"json", Cli_Json, "DESIGN.qvnoise", "print a design as JSON text"},
    {"match", Cli_Match,
     "TARGET OUT.qvnoise [--evaluations N] [--seconds S] [--seed K] [--start DESIGN]\n"
     "[--threads N]",
     "search for the design that sounds most like TARGET (.wav, .flac, .ogg of any rate,\n"
     "at most 10 seconds) and save it as OUT.qvnoise with its sound as OUT.wav beside it.\n"
     "The budget: --evaluations N designs tried, --seconds S (default 20 s without either).\n"
     "The same target, --evaluations and --seed give the same design on any number of\n"
     "cores (--threads, default every core). --start: search around this design first.\n"
     "Prints the final distance (dB); SIGINT saves the best design so far and exits 130."},
    {"play", Cli_Play,
     "FILE [--device 0|1] [--channels 1|2] [--rate 11025|22050|44100] [--bits 8|16]\n"
     "[--buffer SECONDS]",
     "play a sound, voice or design file as the file chooser previews it.\n"
     "--device 0: ALSA (\"wave mapper\" in the Config dialog);\n"
     "--device 1: SDL2 (\"direct sound\", the default)."},
    {"preset", Cli_Preset, "NAME OUT.qvnoise\n--list",
     "write a factory preset (the editor's File > Presets) as a design file, or as JSON\n"
     "when OUT ends in .json; --list prints the names, one a line"},
    {"random", Cli_Random, "[--seed N] OUT.qvnoise",
     "write a random design, the same for the same seed (without --seed: printed)"},
};

// Writes each line of `text` after `indent`.
void PrintLines(std::FILE* out, const char* indent, const char* text) {
    // Splits on '\n' and prints each piece after the indent. When no '\n' is left, find returns
    // npos and substr takes the rest, so the last line is printed too. For example, "a\nb" prints
    // "a" then "b". An empty text prints one line holding only the indent, and a trailing '\n'
    // adds such a line.
    const std::string all = text;
    size_t start = 0;
    for (;;) {
        const size_t end = all.find('\n', start);
        std::fprintf(out, "%s%s\n", indent, all.substr(start, end - start).c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

} // namespace

// Each command's first usage form follows "  murmelnoise-cli NAME ". Any further forms are
// indented by as many spaces as that lead, so the forms line up; the help lines follow, six spaces
// in. For "preset" the lead is 25 characters, so "--list" starts in column 26.
void Cli_PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: murmelnoise-cli COMMAND ARGUMENTS...\n"
                      "       murmelnoise-cli --help\n"
                      "       murmelnoise-cli --version\n\ncommands:\n");
    for (const CliCommand& command : kCommands) {
        const std::string lead = std::string("  murmelnoise-cli ") + command.name + " ";
        const std::string usage = command.usage;
        // With a one-line usage first_end is npos, so substr prints the whole usage and no further
        // lines follow.
        const size_t first_end = usage.find('\n');
        std::fprintf(out, "%s%s\n", lead.c_str(), usage.substr(0, first_end).c_str());
        if (first_end != std::string::npos)
            PrintLines(out, std::string(lead.size(), ' ').c_str(), usage.c_str() + first_end + 1);
        PrintLines(out, "      ", command.help);
    }
    std::fprintf(out, "\noptions: --name value or --name=value, before or after the files; -- ends "
                      "the options\n\n"
                      "exit codes:\n"
                      "  0    done\n"
                      "  1    failed: a file could not be read or written, or the sound output "
                      "failed;\n"
                      "       a file that failed is not written (an older one of its name is "
                      "kept)\n"
                      "  2    bad usage: unknown command or option, missing argument, bad value,\n"
                      "       unknown output type\n"
                      "  130  stopped by SIGINT (Ctrl+C), 143 stopped by SIGTERM\n");
}

// --help and --version are recognised only as the first argument. After a command name they go to
// that command's own parser.
int main(int argc, char** argv) {
    // Without any argument nothing can be dispatched, so this is reported as bad usage rather than
    // printing the help.
    if (argc < 2) return Cli_UsageError("missing command");
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") return Cli_Help();
    if (first == "--version" || first == "-V") {
        std::printf("%s\n", AppVersion_VersionLine("murmelnoise-cli").c_str());
        return Cli_FinishOutput();
    }
    for (const CliCommand& command : kCommands) {
        // The command receives only the arguments after its name; the program path and the command
        // word are dropped.
        if (first == command.name) return command.run(CliArgs(argv + 2, argv + argc));
    }
    // A leading '-' that is not one of the global options above is named as an unknown option.
    // Anything else, including an empty argument, is an unknown command.
    if (!first.empty() && first[0] == '-') return Cli_UsageError("unknown option " + first);
    return Cli_UsageError("unknown command " + first);
}
