// murmelnoise-cli json DESIGN: prints the design as JSON text (the library's JSON form, for
// version control and diffs). DESIGN is a .qvnoise file, or a .json design (read and written
// again, which checks it).
#include <cstdio>
#include <string>

#include "cli/cli_common.h"
#include "engine/design/design_json.h"
#include "engine/design/noise_design.h"

int Cli_Json(const CliArgs& args) {
    CliParsed parsed;
    if (int usage = Cli_ParseArgs(args, {}, &parsed); usage != kCliExitOk) return usage;
    if (parsed.help) return Cli_Help();
    if (parsed.positional.empty()) return Cli_UsageError("json needs DESIGN.qvnoise");
    if (parsed.positional.size() > 1)
        return Cli_UsageError("unexpected argument " + parsed.positional[1]);
    const std::string& path = parsed.positional[0];
    NoiseDesign design;
    CliFailure failure;
    if (!Cli_ReadDesign(path, &design, &failure))
        return Cli_Fail(failure.subject, failure.cause, failure.panel);
    std::string text;
    if (!DesignJson_Write(design, &text)) return Cli_Fail(path, "out of memory", "");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return Cli_FinishOutput();
}
