// murmelnoise-cli build DESIGN.qvnoise OUT.wav [--channels 1|2] [--rate ...] [--bits 8|16]
#include <cstdio>
#include <string>

#include "design/noise_builder.h"
#include "design/noise_file.h"
#include "murmel_version.h"
#include "shell/cli/cli_common.h"
#include "sources/data_descriptor.h"
#include "sources/pcm_buffer.h"

namespace {

// Collects what build needs: the two positional paths and the output format, which starts at the
// BuildQuality defaults and is changed only by the options given.
struct BuildOptions {
    std::string design_path;
    std::string wav_path;
    BuildQuality quality;
};

// Parses "--name value" and "--name=value"; returns 0 or the usage exit code.
int ParseBuildOptions(const CliArgs& args, BuildOptions* options) {
    BuildQuality_SetDefaults(&options->quality);
    // Any argument not starting with "--" is positional, so "-" and "-x" are taken as file paths;
    // exactly two must remain after the loop.
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::string value;
        const size_t equals = arg.find('=');
        // With "=" the value is whatever follows it: "--rate=22050" gives name "--rate" and value
        // "22050", while "--rate=" fails the number check below and is reported with value ''.
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else if (name == "--channels" || name == "--rate" || name == "--bits") {
            // Only the three known options take the next argument; any other "--name" keeps an
            // empty value and ends at the unknown-option error.
            if (i + 1 >= args.size()) return Cli_UsageError("missing value after " + name);
            value = args[++i];
        }
        // Cli_ParseInt accepts one to nine decimal digits only, so signs, spaces and hex fail;
        // each option then checks its fixed list, e.g. "--rate 48000" returns exit code 2.
        int number = 0;
        const bool numeric = Cli_ParseInt(value, &number);
        if (name == "--channels") {
            if (!numeric || (number != 1 && number != 2))
                return Cli_UsageError("--channels must be 1 or 2, not '" + value + "'");
            options->quality.channels = number;
        } else if (name == "--rate") {
            if (!numeric || (number != 11025 && number != 22050 && number != 44100))
                return Cli_UsageError("--rate must be 11025, 22050 or 44100, not '" + value + "'");
            options->quality.samples_per_second = number;
        } else if (name == "--bits") {
            if (!numeric || (number != 8 && number != 16))
                return Cli_UsageError("--bits must be 8 or 16, not '" + value + "'");
            options->quality.bits_per_sample = number;
        } else {
            return Cli_UsageError("unknown option " + name);
        }
    }
    // Paths are counted only after every option is parsed, so options may come before or after the
    // files.
    if (positional.size() < 2) return Cli_UsageError("build needs DESIGN.qvnoise and OUT.wav");
    if (positional.size() > 2) return Cli_UsageError("unexpected argument " + positional[2]);
    options->design_path = positional[0];
    options->wav_path = positional[1];
    return 0;
}

} // namespace

int Cli_Build(const CliArgs& args) {
    BuildOptions options;
    if (int usage = ParseBuildOptions(args, &options); usage != 0) return usage;

    // The design is read as it is stored; the builder ignores disabled units, so the result
    // equals the editor's Build of the same file.
    NoiseDesign design;
    bool newer_format = false;
    DataDescriptor descriptor;
    // The read runs only when the file opened; the descriptor is closed either way, and
    // newer_format selects the message for a file of a later format.
    bool loaded = DataDescriptor_OpenFile(&descriptor, options.design_path.c_str()) &&
                  NoiseFile_Read(&descriptor, &design, &newer_format);
    DataDescriptor_Close(&descriptor);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", newer_format ? "new format is.." : "load qvnoise error");
        return kCliExitFailed;
    }

    PitchTable_Initialize();
    const BuildQuality& q = options.quality;
    PcmBuffer pcm;
    if (!NoiseBuilder_Build(&pcm.data, &design, q.channels, q.samples_per_second,
                            q.bits_per_sample)) {
        std::fprintf(stderr, "build error\n");
        return kCliExitFailed;
    }
    // The builder fills only the sample data; the format fields come from the same quality, with
    // every frame counted as body and no head or tail.
    pcm.channels = q.channels;
    pcm.samples_per_second = q.samples_per_second;
    pcm.bits_per_sample = q.bits_per_sample;
    pcm.head_count = 0;
    pcm.body_count = NoiseBuilder_FrameCount(design.sample_count, q.samples_per_second);
    pcm.tail_count = 0;

    // Each part is weighted as one decimal digit: 1, 2, 3, 4 gives 1234, and %04d writes 0, 9, 1,
    // 0 as v0910.
    const int version = MURMEL_VERSION_MAJOR * 1000 + MURMEL_VERSION_MINOR * 100 +
                        MURMEL_VERSION_BUILD * 10 + MURMEL_VERSION_REVISION;
    char tag[32];
    std::snprintf(tag, sizeof tag, "qvNoise v%04d ", version);
    if (!PcmBuffer_WriteWav(options.wav_path.c_str(), &pcm, tag)) {
        std::fprintf(stderr, "save wav error\n");
        return kCliExitFailed;
    }
    return kCliExitOk;
}
