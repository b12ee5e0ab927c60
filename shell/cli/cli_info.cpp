// murmelnoise-cli info FILE: the information-panel text of a .wav or .qvnoise file.
#include <strings.h>

#include <cstdio>
#include <string>

#include "shell/cli/cli_common.h"
#include "sources/sound_file_info.h"

namespace {

// Looks only at the file-name part from its last dot, case-insensitively: "Rain.WAV" matches
// ".wav", "a.wav.bak" does not, and a name without a dot matches nothing.
bool HasExtension(const std::string& path, const char* extension) {
    const std::string name = SoundFileInfo_FileName(path.c_str());
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot, extension) == 0;
}

} // namespace

int Cli_Info(const CliArgs& args) {
    if (args.empty()) return Cli_UsageError("info needs FILE");
    if (args.size() > 1) return Cli_UsageError("unexpected argument " + args[1]);
    const std::string& path = args[0];
    // A single "-" passes as a path; any longer argument starting with "-" is taken as an option.
    if (!path.empty() && path[0] == '-' && path.size() > 1)
        return Cli_UsageError("unknown option " + path);
    std::string text;
    bool ok;
    if (HasExtension(path, ".wav"))
        ok = SoundFileInfo_DescribeWav(path.c_str(), &text);
    else if (HasExtension(path, ".qvnoise"))
        ok = SoundFileInfo_DescribeDesign(path.c_str(), &text);
    else if (HasExtension(path, ".qvvoice"))
        ok = SoundFileInfo_DescribeVoice(path.c_str(), &text);
    else
        return Cli_UsageError("unknown file type (expected .wav, .qvvoice or .qvnoise): " + path);
    // On failure the describe call's text is the message and goes to stderr unchanged; only
    // successful text has its CR LF turned into plain newlines.
    if (!ok) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return kCliExitFailed;
    }
    std::printf("%s\n", Cli_PlainNewlines(text).c_str());
    return kCliExitOk;
}
