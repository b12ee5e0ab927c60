// murmelnoise-cli: option parsing, messages and small parsers shared by the commands.
#include "cli/cli_common.h"

#include "engine/design/design_file.h"
#include "engine/design/design_json.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_design.h"
#include "engine/sources/file_cause.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

int Cli_UsageError(const std::string& message) {
    std::fprintf(stderr, "murmelnoise-cli: %s (see murmelnoise-cli --help)\n", message.c_str());
    return kCliExitUsage;
}

int Cli_Fail(const std::string& subject, const std::string& cause, const std::string& panel) {
    if (panel.empty())
        std::fprintf(stderr, "murmelnoise-cli: %s: %s\n", subject.c_str(), cause.c_str());
    else
        std::fprintf(stderr, "murmelnoise-cli: %s: %s (%s)\n", subject.c_str(), cause.c_str(),
                     panel.c_str());
    return kCliExitFailed;
}

int Cli_FinishOutput() {
    // errno is cleared first so that a value left over from an earlier call is not reported. When
    // the flush or the stream's error flag shows a failure without setting errno, EIO is reported
    // instead.
    errno = 0;
    // ferror also catches a write that failed earlier, even when this flush succeeds.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kCliExitOk;
    const int error = errno != 0 ? errno : EIO;
    return Cli_Fail("standard output", std::strerror(error), "");
}

int Cli_Help() {
    Cli_PrintUsage(stdout);
    return Cli_FinishOutput();
}

const char* Cli_PanelText(PreviewPanel panel) {
    switch (panel) {
    case PreviewPanel::kError:
        return "error";
    case PreviewPanel::kNewFormat:
        return "new format";
    case PreviewPanel::kEmpty:
    case PreviewPanel::kDescription:
        break;
    }
    return "";
}

int Cli_DescribeFailure(const std::string& path, ChooserKind kind, PreviewPanel panel,
                        const std::string& reader_cause) {
    // Causes are tried in a fixed order: a newer format first, then the reader's own cause, then
    // what FileCause_Read finds for the path.
    const char* words = Cli_PanelText(panel);
    if (panel == PreviewPanel::kNewFormat)
        return Cli_Fail(path, "written by a newer version", words);
    if (!reader_cause.empty()) return Cli_Fail(path, reader_cause, words);
    // Any kind other than WAV or VOICE is treated as a design.
    const char* content = kind == CHOOSER_WAV     ? kFileCauseNotWav
                          : kind == CHOOSER_VOICE ? kFileCauseNotVoice
                                                  : kFileCauseNotDesign;
    return Cli_Fail(path, FileCause_Read(path.c_str(), content), words);
}

int Cli_DescribeReadError(const std::string& path, ChooserKind kind, const FileError& error) {
    return Cli_DescribeFailure(path, kind, PreviewPanel_OfError(error), FileError_Text(error));
}

int Cli_ParseArgs(const CliArgs& args, const std::vector<CliOptionSpec>& known, CliParsed* parsed) {
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Words shorter than two characters are positional, including "-" alone and the empty
        // string. After "--", every word is positional, even "--help".
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            parsed->positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            parsed->help = true;
            continue;
        }
        // Only "-h" is accepted with a single dash, so "-x" and combined short flags are usage
        // errors.
        if (arg[1] != '-') return Cli_UsageError("unknown option " + arg);
        // The name is what comes before '=', so "--rate=48000" looks up "--rate". With no '=',
        // equals is npos and substr keeps the whole word.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto spec = std::find_if(known.begin(), known.end(),
                                       [&name](const CliOptionSpec& s) { return name == s.name; });
        if (spec == known.end()) return Cli_UsageError("unknown option " + name);
        std::string value;
        if (!spec->takes_value) {
            if (equals != std::string::npos) return Cli_UsageError(name + " takes no value");
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else {
            if (i + 1 >= args.size()) return Cli_UsageError("missing value after " + name);
            // The next word is taken as the value even when it starts with a dash. For example,
            // "--out-dir --help" sets the value to "--help".
            value = args[++i];
        }
        // A repeated option is kept each time, in the order given. Callers that apply the options
        // in order therefore end with the last value.
        parsed->options.emplace_back(name, value);
    }
    return kCliExitOk;
}

bool Cli_ParseSeed(const std::string& text, uint64_t* seed) {
    // The longest uint64_t value has 20 decimal digits. Leading zeros count toward that length.
    if (text.empty() || text.size() > 20) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // This is checked before multiplying, because value*10+digit fits only if value <=
        // (UINT64_MAX-digit)/10. For value 1844674407370955161, digit 5 passes and gives
        // UINT64_MAX. Digit 6 fails, since (UINT64_MAX-6)/10 is 1844674407370955160.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *seed = value;
    return true;
}

bool Cli_ParseInt(const std::string& text, int* value) {
    // Nine digits keep the result at or below 999999999, under INT_MAX, so the loop needs no
    // overflow check. Ten-digit texts are refused.
    if (text.empty() || text.size() > 9) return false;
    int result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

bool Cli_ParseChoice(const std::string& text, const std::vector<int>& allowed, int* value) {
    int parsed = 0;
    // Cli_ParseInt is reused here, so signs and spaces are refused. *value is written only on
    // success, and a rejected option leaves the quality unchanged.
    if (!Cli_ParseInt(text, &parsed) ||
        std::find(allowed.begin(), allowed.end(), parsed) == allowed.end())
        return false;
    *value = parsed;
    return true;
}

int Cli_ParseBuildQualityOption(const std::string& name, const std::string& value,
                                BuildQuality* quality) {
    if (name == "--channels") {
        if (!Cli_ParseChoice(value, {1, 2}, &quality->channels))
            return Cli_UsageError("--channels must be 1 or 2, not '" + value + "'");
    } else if (name == "--rate") {
        int rate = 0;
        // The range check runs before the assignment, so samples_per_second changes only for an
        // accepted rate.
        if (!Cli_ParseInt(value, &rate) || rate < kNoiseRenderRateMin || rate > kNoiseRenderRateMax)
            return Cli_UsageError("--rate must be from " + std::to_string(kNoiseRenderRateMin) +
                                  " to " + std::to_string(kNoiseRenderRateMax) + " Hz, not '" +
                                  value + "'");
        quality->samples_per_second = rate;
    } else if (!Cli_ParseChoice(value, {8, 16, 32}, &quality->bits_per_sample)) {
        return Cli_UsageError("--bits must be 8, 16 or 32 (float), not '" + value + "'");
    }
    return kCliExitOk;
}

std::string Cli_PlainNewlines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR is kept. For example, "a\r\nb\rc"
        // becomes "a\nb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

int Cli_SaveQvnoise(const std::string& path, NoiseDesign* design) {
    FileError error;
    if (DesignFile_Save(path.c_str(), design, DesignFileFormat::kQvnoise, &error))
        return kCliExitOk;
    return Cli_Fail(path, std::strerror(error.error_number), "save qvnoise error");
}

bool Cli_ReadDesign(const std::string& path, NoiseDesign* design, CliFailure* failure) {
    FileError error;
    if (DesignFile_Read(path.c_str(), design, &error)) return true;
    failure->subject = path;
    failure->cause = FileError_Text(error);
    // A file from a newer version gets its own panel text, and every other read failure shares
    // one.
    failure->panel =
        error.kind == FileErrorKind::kNewerVersion ? "new format is.." : "load qvnoise error";
    return false;
}

bool Cli_CheckNotInput(const std::string& design_path, const std::string& output,
                       CliFailure* failure) {
    struct stat design_stat, output_stat;
    // If either stat fails, as for an output that does not exist yet, the paths count as
    // different. Comparing device and inode catches a hard link or a symbolic link to the input as
    // well as the same path.
    const bool same =
        stat(design_path.c_str(), &design_stat) == 0 && stat(output.c_str(), &output_stat) == 0 &&
        design_stat.st_dev == output_stat.st_dev && design_stat.st_ino == output_stat.st_ino;
    if (!same) return true;
    failure->subject = output;
    failure->cause = "is the input design; not overwritten";
    failure->panel = "save wav error";
    return false;
}
