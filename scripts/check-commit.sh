#!/usr/bin/env bash
# Builds and tests HEAD plus the working-tree state of the given paths, in a fresh clone, so
# that a commit of exactly those paths is known to keep main green.
#   scripts/check-commit.sh PATH...
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d /tmp/murmel-check.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
git -C "$repo" rev-parse HEAD >/dev/null 2>&1 && git clone -q "$repo" "$tmp/src" || mkdir -p "$tmp/src"
for p in "$@"; do
  if [ -e "$repo/$p" ]; then
    mkdir -p "$tmp/src/$(dirname "$p")"
    cp -a "$repo/$p" "$tmp/src/$(dirname "$p")/"
  else
    rm -rf "$tmp/src/$p"
  fi
done
cd "$tmp/src"
cmake -S . -B build -G Ninja -DMURMEL_BENCH=ON >/dev/null
cmake --build build -j 2
ctest --test-dir build --output-on-failure -j 2
echo "check-commit: OK"
