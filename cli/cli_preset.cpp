// murmelnoise-cli preset NAME OUT.qvnoise | preset --list
//
// Writes one of the factory presets (design/design_presets.h: the editor's File > Presets) as a
// design file: the preset's own .qvnoise bytes, or its JSON form when OUT ends in ".json". The
// file replaces OUT safely, as the editor's Save does. --list prints the names, one a line, in
// the menu's order.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_common.h"
#include "engine/design/design_file.h"
#include "engine/design/design_json.h"
#include "engine/design/design_presets.h"
#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"
#include "engine/sources/safe_file.h"

namespace {

int ListPresets() {
    for (int32_t i = 0; i < kDesignPresetCount; ++i)
        std::printf("%s\n", DesignPreset_Key(i).c_str());
    return Cli_FinishOutput();
}

// Writes `size` bytes to `path` through a temporary file that replaces it when complete.
int WriteFile(const std::string& path, const void* data, size_t size) {
    SafeFile_RemoveTemporaryOnSignal();
    FileError error;
    if (!DesignFile_SaveBytes(path.c_str(), data, size, &error))
        return Cli_Fail(path, std::strerror(error.error_number), "save qvnoise error");
    return kCliExitOk;
}

int WriteJson(const std::string& path, const uint8_t* bytes, int32_t size) {
    DataDescriptor descriptor;
    NoiseDesign design;
    bool newer_format = false;
    const bool read = DataDescriptor_OpenBlock(&descriptor, bytes, size) &&
                      NoiseFile_Read(&descriptor, &design, &newer_format);
    DataDescriptor_Close(&descriptor);
    std::string text;
    if (!read || !DesignJson_Write(design, &text))
        return Cli_Fail(path, "the preset could not be converted", "save qvnoise error");
    return WriteFile(path, text.data(), text.size());
}

} // namespace

int Cli_Preset(const CliArgs& args) {
    CliParsed parsed;
    if (int usage = Cli_ParseArgs(args, {{"--list", false}}, &parsed); usage != kCliExitOk)
        return usage;
    if (parsed.help) return Cli_Help();
    if (!parsed.options.empty()) {
        if (!parsed.positional.empty())
            return Cli_UsageError("unexpected argument " + parsed.positional[0]);
        return ListPresets();
    }
    if (parsed.positional.size() < 2) return Cli_UsageError("preset needs NAME and OUT.qvnoise");
    if (parsed.positional.size() > 2)
        return Cli_UsageError("unexpected argument " + parsed.positional[2]);
    const std::string& name = parsed.positional[0];
    const std::string& path = parsed.positional[1];
    const int32_t index = DesignPreset_Find(name);
    if (index < 0)
        return Cli_UsageError("unknown preset '" + name + "' (preset --list names them)");
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!DesignPreset_Bytes(index, &bytes, &size))
        return Cli_Fail(name, "this build holds no file for the preset", "load qvnoise error");
    if (DesignJson_IsJsonPath(path)) return WriteJson(path, bytes, size);
    return WriteFile(path, bytes, static_cast<size_t>(size));
}
