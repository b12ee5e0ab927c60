#!/usr/bin/env bash
# The determinism promise across compilers: builds the synthesis (the builder at every rate
# and depth, and the renderer of lib/tests/render_digest_main.cpp) a second time with clang++ -O3 and
# checks that it renders the starting design, seeded random designs and every design of the
# fuzz corpora to the same bytes as the build in BUILD_DIR (gcc).
#   scripts/check-clang-render.sh [BUILD_DIR]   (default build; needs its mn_render_digest)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="$build/clang-o3"
mkdir -p "$out"
corpora=(tests/fuzz/corpus/noise_file tests/fuzz/corpus/noise_build)
clang++ -std=c++20 -O3 -ffp-contract=off -fno-fast-math -w -I. -I"$build/generated" \
  engine/design/noise_builder.cpp engine/design/noise_builder_threads.cpp \
  engine/design/noise_design.cpp engine/design/noise_file.cpp \
  engine/design/design_random.cpp engine/design/design_file.cpp engine/design/design_json.cpp \
  engine/sources/data_descriptor.cpp engine/sources/safe_file.cpp engine/sources/file_error.cpp \
  lib/tests/render_digest_main.cpp -pthread -o "$out/mn_render_digest"
"$build/tests/mn_render_digest" "${corpora[@]}" >"$out/gcc.txt"
"$out/mn_render_digest" "${corpora[@]}" >"$out/clang.txt"
if ! diff -u "$out/gcc.txt" "$out/clang.txt" >"$out/diff.txt"; then
  echo "clang -O3 renders differ from the gcc build:"; head -20 "$out/diff.txt"; exit 1
fi
echo "clang -O3 and gcc give the same bytes: $(wc -l <"$out/gcc.txt") renders"
