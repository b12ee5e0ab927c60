// murmelnoise-cli info FILE: the information-panel text of a sound (.wav, .flac, .ogg, .oga),
// .qvvoice or .qvnoise file, or of a JSON design (its length as built, clamped to the longest
// sound). A sound file's header is read, not its sample data. A design's effect stages that
// are on follow, one line each.
#include <cstdio>
#include <string>

#include "cli/cli_common.h"
#include "engine/design/design_effects_text.h"
#include "engine/design/design_json.h"
#include "engine/design/noise_design.h"
#include "engine/sources/chooser/preview_loader.h"
#include "engine/sources/sound_file_info.h"

namespace {

void PrintEffects(const NoiseDesign& design) {
    for (const std::string& line : DesignEffects_Lines(design))
        std::printf("%s\n", line.c_str());
}

} // namespace

int Cli_Info(const CliArgs& args) {
    CliParsed parsed;
    if (int usage = Cli_ParseArgs(args, {}, &parsed); usage != kCliExitOk) return usage;
    if (parsed.help) return Cli_Help();
    if (parsed.positional.empty()) return Cli_UsageError("info needs FILE");
    if (parsed.positional.size() > 1)
        return Cli_UsageError("unexpected argument " + parsed.positional[1]);
    const std::string& path = parsed.positional[0];
    if (DesignJson_IsJsonPath(path)) {
        NoiseDesign design;
        CliFailure failure;
        if (!Cli_ReadDesign(path, &design, &failure))
            return Cli_Fail(failure.subject, failure.cause, failure.panel);
        // The length the design builds to: JSON text may hold any int, the build clamps it.
        NoiseDesign_Clamp(&design);
        std::printf(
            "%s\n",
            Cli_PlainNewlines(SoundFileInfo_DesignText(path.c_str(), design.sample_count)).c_str());
        PrintEffects(design);
        return Cli_FinishOutput();
    }
    const ChooserKind kind = Preview_KindOfFile(path.c_str(), kChooserKindsAll);
    std::string text;
    FileError error;
    bool ok;
    if (kind == CHOOSER_WAV)
        ok = SoundFileInfo_DescribeWav(path.c_str(), &text, &error);
    else if (kind == CHOOSER_DESIGN)
        ok = SoundFileInfo_DescribeDesign(path.c_str(), &text, &error);
    else if (kind == CHOOSER_VOICE)
        ok = SoundFileInfo_DescribeVoice(path.c_str(), &text, &error);
    else
        return Cli_UsageError(
            "unknown file type (expected .wav, .flac, .ogg, .oga, .qvvoice, .qvnoise or .json): " +
            path);
    if (!ok) return Cli_DescribeReadError(path, kind, error);
    std::printf("%s\n", Cli_PlainNewlines(text).c_str());
    if (kind == CHOOSER_DESIGN) {
        NoiseDesign design;
        CliFailure failure;
        if (Cli_ReadDesign(path, &design, &failure)) PrintEffects(design);
    }
    return Cli_FinishOutput();
}
