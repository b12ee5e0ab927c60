#!/usr/bin/env bash
# Times whole processes side by side: `murmelnoise-cli build` of the ten-second four-unit
# design (stereo 16-bit 44100 Hz) against murmel_plain_build, the plain -O2 transcription of
# the same build (bench/plain_build_main.cpp), start-up and the WAV write included. Runs them
# alternately RUNS times each, prints the median wall time of each and the ratio, and checks
# that both wrote the same bytes.
#
#   scripts/time-cli.sh [BUILD_DIR] [RUNS]      (defaults: build, 40)
#
# Needs the targets murmelnoise-cli, murmel_plain_build and murmel_first_build.
set -euo pipefail
build=${1:-build}
runs=${2:-40}
bin="$build/bin"
for program in murmelnoise-cli murmel_plain_build murmel_first_build; do
  [ -x "$bin/$program" ] || { echo "time-cli.sh: $bin/$program is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/murmel_first_build" --write "$work/heavy.qvnoise"

# Microseconds of one run of the command. The clock is bash's own EPOCHREALTIME: reading it
# starts no process, so the figure holds the command alone.
elapsed() {
  local start end
  start=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null
  end=${EPOCHREALTIME/[.,]/}
  echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] / 1000 }'; }

: >"$work/cli.times"
: >"$work/plain.times"
for ((i = 0; i < runs; ++i)); do
  elapsed "$bin/murmelnoise-cli" build "$work/heavy.qvnoise" "$work/cli.wav" >>"$work/cli.times"
  elapsed "$bin/murmel_plain_build" "$work/heavy.qvnoise" "$work/plain.wav" >>"$work/plain.times"
done
cmp -s "$work/cli.wav" "$work/plain.wav" || { echo "time-cli.sh: outputs differ" >&2; exit 1; }
cli=$(median <"$work/cli.times")
plain=$(median <"$work/plain.times")
echo "murmelnoise-cli build   ${cli} ms (median of $runs processes)"
echo "murmel_plain_build      ${plain} ms"
awk -v c="$cli" -v p="$plain" 'BEGIN { printf "ratio plain / cli       %.2fx\n", p / c }'
