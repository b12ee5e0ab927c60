#!/usr/bin/env bash
# Installs what is missing, builds and starts the program. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
if [ "$#" -eq 0 ]; then set -- --help; fi
exec build/bin/murmelnoise-cli "$@"
