#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test:
#   1. the normal build (build/): all tests, the fuzz corpus replays included;
#   2. the ASan+UBSan build (build/asan): all tests again;
#   3. the ThreadSanitizer build (build/tsan): the streaming stress tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"
bash scripts/build.sh build/asan -DMURMEL_SANITIZE=address -DMURMEL_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"
bash scripts/build.sh build/tsan -DMURMEL_SANITIZE=thread -DMURMEL_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build/tsan --output-on-failure -L stress -j "$jobs"
echo "all tests passed"
