#!/usr/bin/env bash
# Installs what is missing, builds and starts the desktop program murmelnoise. Arguments go to
# the program. Without a display the program says so in one line and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
exec build/bin/murmelnoise "$@"
