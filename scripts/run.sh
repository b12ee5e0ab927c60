#!/usr/bin/env bash
# Installs what is missing, builds and starts the desktop program murmelnoise. Arguments go to
# the program. Without a display the program says so in one line and ends.
#
# Only what it starts is built: the window and the command-line tool, without the tests, the
# benchmarks, the library's examples or the plug-in (scripts/test.sh builds everything).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DMURMEL_TESTS=OFF -DMURMEL_BENCH=OFF -DMURMEL_PLUGIN=OFF >/dev/null
cmake --build build -j "$(nproc)" --target murmelnoise murmelnoise-cli
exec build/bin/murmelnoise "$@"
