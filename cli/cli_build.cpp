// murmelnoise-cli build DESIGN.qvnoise OUT.wav [--channels 1|2] [--rate ...] [--bits 8|16]
//
// The design is built into the current sample exactly as the editor's Build does, and saved
// as the editor's Save does (the version tag, a safe replacement of OUT.wav). An output named
// .flac or .ogg (in any case) is written as FLAC or Ogg Vorbis instead (sources/sound_export.h).

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/cli_common.h"
#include "engine/design/noise_builder.h"
#include "engine/shell/app_version.h"
#include "engine/sources/pcm_buffer.h"
#include "engine/sources/safe_file.h"
#include "engine/sources/sound_export.h"
#include "engine/view/current_sample.h"

namespace {

struct BuildOptions {
    std::string design_path;
    std::string wav_path;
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
    return kCliExitOk;
}

// Writes the current sample as FLAC or Ogg Vorbis and releases it.
int SaveExport(const std::string& path, SoundFileType type) {
    std::string cause;
    const bool saved = SoundExport_Save(path.c_str(), CurrentSample_Pcm(), type,
                                        AppVersion_WavTag().c_str(), &cause);
    const int error = errno;
    CurrentSample_Release();
    if (saved) return kCliExitOk;
    if (error == ELIBACC)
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

    PitchTable_Initialize();
    CurrentSample_Initialize();
    const BuildQuality& q = options.quality;
    PcmBuffer* pcm = CurrentSample_Pcm();
    pcm->channels = q.channels;
    pcm->samples_per_second = q.samples_per_second;
    pcm->bits_per_sample = q.bits_per_sample;
    pcm->head_count = 0;
    pcm->body_count = NoiseBuilder_FrameCount(design.sample_count, q.samples_per_second);
    pcm->tail_count = 0;
    if (!NoiseBuilder_Build(&pcm->data, &design, q.channels, q.samples_per_second,
                            q.bits_per_sample)) {
        CurrentSample_Release();
        return Cli_Fail(design_path, "cannot be built", "build error");
    }
    const SoundFileType type =
        SoundExport_TypeOfName(options.wav_path.c_str(), SoundFileType::kWav);
    if (type != SoundFileType::kWav) return SaveExport(options.wav_path, type);
    const bool saved = CurrentSample_SaveWav(options.wav_path.c_str());
    const int error = errno;
    CurrentSample_Release();
    if (!saved) return Cli_Fail(options.wav_path, std::strerror(error), "save wav error");
    return kCliExitOk;
}
