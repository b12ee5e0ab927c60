#!/usr/bin/env bash
# Times a batch build against the same work done by separate plain processes:
# `murmelnoise-cli build --out-dir` of COUNT copies of the ten-second four-unit design in one
# process, beside COUNT runs of murmel_plain_build (bench/plain_build_main.cpp, the plain -O2
# transcription of the build) one after another. Each run writes into a fresh folder below
# DIR, so the file system under DIR is what is measured: a real disk (the build folder) or a
# tmpfs (/dev/shm). Runs them alternately RUNS times each, prints the median wall time of each
# and the ratio, and checks that both wrote the same bytes.
#
#   scripts/time-batch.sh [BUILD_DIR] [DIR] [COUNT] [RUNS]    (defaults: build, BUILD_DIR, 20, 7)
#
# Needs the targets murmelnoise-cli, murmel_plain_build and murmel_first_build.
set -euo pipefail
build=${1:-build}
dir=${2:-$build}
count=${3:-20}
runs=${4:-7}
bin="$build/bin"
for program in murmelnoise-cli murmel_plain_build murmel_first_build; do
  [ -x "$bin/$program" ] || { echo "time-batch.sh: $bin/$program is missing" >&2; exit 1; }
done
work=$(mktemp -d "$dir/time-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/designs"
"$bin/murmel_first_build" --write "$work/heavy.qvnoise"
for ((i = 1; i <= count; ++i)); do
  cp "$work/heavy.qvnoise" "$work/designs/$(printf 'd%03d' "$i").qvnoise"
done

now() { echo "${EPOCHREALTIME/[.,]/}"; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }'; }

batch() {
  rm -rf "$work/batch" && mkdir "$work/batch" && sync
  local start end
  start=$(now)
  "$bin/murmelnoise-cli" build --out-dir "$work/batch" "$work"/designs/*.qvnoise
  end=$(now)
  echo $((end - start)) >>"$work/batch.times"
}
plain() {
  rm -rf "$work/plain" && mkdir "$work/plain" && sync
  local start end design
  start=$(now)
  for design in "$work"/designs/*.qvnoise; do
    "$bin/murmel_plain_build" "$design" "$work/plain/$(basename "$design" .qvnoise).wav" >/dev/null
  done
  end=$(now)
  echo $((end - start)) >>"$work/plain.times"
}

: >"$work/batch.times"
: >"$work/plain.times"
for ((i = 0; i < runs; ++i)); do
  batch
  plain
done
diff -r "$work/batch" "$work/plain" >/dev/null || { echo "time-batch.sh: outputs differ" >&2; exit 1; }
b=$(median <"$work/batch.times")
p=$(median <"$work/plain.times")
fs=$(df -T "$work" | awk 'NR == 2 { print $2 }')
echo "batch of $count in one process   ${b} ms (median of $runs, $fs at $dir)"
echo "$count plain processes            ${p} ms"
awk -v b="$b" -v p="$p" 'BEGIN { printf "ratio plain / batch           %.2fx\n", p / b }'
