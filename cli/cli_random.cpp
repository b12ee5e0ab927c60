// murmelnoise-cli random [--seed N] OUT.qvnoise
//
// Writes a design drawn as the editor's Randomize draws it. The same seed always gives the
// same file; without --seed a seed is taken from the clock and printed ("seed N"), so that a
// result worth keeping can be made again. The file is saved as the editor's Save does (a safe
// replacement of OUT.qvnoise).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/cli_common.h"
#include "engine/design/design_random.h"
#include "engine/design/noise_file.h"
#include "engine/sources/safe_file.h"

int Cli_Random(const CliArgs& args) {
    CliParsed parsed;
    const int usage = Cli_ParseArgs(args, {{"--seed", true}}, &parsed);
    if (usage != kCliExitOk) return usage;
    if (parsed.help) return Cli_Help();
    bool seeded = false;
    uint64_t seed = 0;
    for (const auto& [name, value] : parsed.options) {
        if (!Cli_ParseSeed(value, &seed))
            return Cli_UsageError("--seed must be a whole number from 0 to " +
                                  std::to_string(UINT64_MAX) + ", not '" + value + "'");
        seeded = true;
    }
    if (parsed.positional.empty()) return Cli_UsageError("random needs OUT.qvnoise");
    if (parsed.positional.size() > 1)
        return Cli_UsageError("unexpected argument " + parsed.positional[1]);
    const std::string& path = parsed.positional[0];
    if (!seeded) {
        seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                     std::chrono::system_clock::now().time_since_epoch().count());
    }

    DesignRandom random;
    DesignRandom_Seed(&random, seed);
    NoiseDesign design;
    if (!DesignRandom_Randomize(&random, &design))
        return Cli_Fail(path, "out of memory", "allocate design");
    // Interrupted while OUT.qvnoise is written, the temporary file goes with the process.
    SafeFile_RemoveTemporaryOnSignal();
    if (int failed = Cli_SaveQvnoise(path, &design); failed != kCliExitOk) return failed;
    if (!seeded) std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
    return Cli_FinishOutput();
}
