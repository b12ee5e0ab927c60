// murmelnoise-cli build DESIGN.qvnoise OUT.wav [--channels 1|2] [--rate 8000..192000]
//                                              [--bits 8|16|32]
//
// The design is built as the editor's Build builds it (design/design_build.h: at any other rate
// or as float samples, as the library renders it) and saved as the
// main window's Save saves the sound (sources/sound_save.h: the version tag, a safe replacement
// of OUT.wav). The output's extension decides its type (in any case): .wav or none WAV, .flac
// FLAC, .ogg or .oga Ogg Vorbis (sources/sound_export.h); any other extension is a usage error
// and nothing is read or written.

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/cli_common.h"
#include "engine/design/design_build.h"
#include "engine/design/noise_builder.h"
#include "engine/shell/app_version.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sound_export.h"
#include "engine/sources/sound_save.h"

namespace {

struct BuildOptions {
    std::string design_path;
    std::string wav_path;
    SoundFileType type = SoundFileType::kWav; // by wav_path's extension
    BuildQuality quality;
};

// Returns 0 or the usage exit code; sets *help for --help.
int ParseBuildOptions(const CliArgs& args, BuildOptions* options, bool* help) {
    BuildQuality_SetDefaults(&options->quality);
    CliParsed parsed;
    const int usage =
        Cli_ParseArgs(args, {{"--channels", true}, {"--rate", true}, {"--bits", true}}, &parsed);
    if (usage != kCliExitOk) return usage;
    *help = parsed.help;
    if (parsed.help) return kCliExitOk;
    for (const auto& [name, value] : parsed.options) {
        const int result = Cli_ParseBuildQualityOption(name, value, &options->quality);
        if (result != kCliExitOk) return result;
    }
    if (parsed.positional.size() < 2)
        return Cli_UsageError("build needs DESIGN.qvnoise and OUT.wav");
    if (parsed.positional.size() > 2)
        return Cli_UsageError("unexpected argument " + parsed.positional[2]);
    options->design_path = parsed.positional[0];
    options->wav_path = parsed.positional[1];
    if (!SoundExport_TypeOfOutputName(options->wav_path.c_str(), &options->type))
        return Cli_UsageError(options->wav_path +
                              ": unknown output type (expected .wav, .flac, .ogg, .oga or no "
                              "extension); nothing written");
    // Float samples have a WAV form only: FLAC holds integers, and the Ogg Vorbis encoder is
    // given the 8 or 16-bit samples that every other output gets.
    if (options->quality.bits_per_sample == 32 && options->type != SoundFileType::kWav)
        return Cli_UsageError(options->wav_path +
                              ": --bits 32 (float) is written as WAV only; nothing written");
    return kCliExitOk;
}

// Writes the sound as its file's type names it; the exit code.
int SaveSound(const std::string& path, const PcmBuffer& pcm, SoundFileType type) {
    FileError error;
    if (SoundSave_Write(path.c_str(), &pcm, type, AppVersion_WavTag().c_str(), &error))
        return kCliExitOk;
    if (type == SoundFileType::kWav)
        return Cli_Fail(path, std::strerror(error.error_number), "save wav error");
    std::string cause = error.detail;
    if (SoundSave_NeedsLibrary(error))
        cause = "FLAC and Ogg Vorbis files need libsndfile, which could not be loaded: " + cause;
    return Cli_Fail(path, cause,
                    type == SoundFileType::kFlac ? "save flac error" : "save ogg error");
}

} // namespace

int Cli_Build(const CliArgs& args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--out-dir" || arg.rfind("--out-dir=", 0) == 0) return Cli_BuildBatch(args);
    }
    BuildOptions options;
    bool help = false;
    if (int usage = ParseBuildOptions(args, &options, &help); usage != kCliExitOk) return usage;
    if (help) return Cli_Help();
    // Interrupted while OUT.wav is written, the temporary file goes with the process.
    SafeFile_RemoveTemporaryOnSignal();

    const std::string& design_path = options.design_path;
    NoiseDesign design;
    CliFailure failure;
    if (!Cli_ReadDesign(design_path, &design, &failure) ||
        !Cli_CheckNotInput(design_path, options.wav_path, &failure))
        return Cli_Fail(failure.subject, failure.cause, failure.panel);

    PcmBuffer pcm;
    if (!DesignBuild_Pcm(&design, options.quality, &pcm))
        return Cli_Fail(design_path, "cannot be built", "build error");
    return SaveSound(options.wav_path, pcm, options.type);
}
