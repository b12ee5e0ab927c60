#!/usr/bin/env bash
# Drives the fish completion of murmelnoise-cli as fish does on Tab (`complete -C LINE`, the
# completion file loaded from fish's completion path as an installed one is, with the program
# on PATH) and checks what it offers: commands, options, option values and file names filtered
# by type. Every option that `murmelnoise-cli --help` shows for a command must be offered for it.
#
#   test_fish_completion.sh COMPLETION_FILE MURMELNOISE_CLI
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")
# shellcheck source=completion_harness.sh
source "$(dirname "$(realpath "$0")")/completion_harness.sh"
command -v fish >/dev/null || { echo "fish is not installed (scripts/install-deps.sh)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/completions" "$work/bin" "$work/files"
cp "$completion" "$work/completions/murmelnoise-cli.fish"
ln -s "$cli" "$work/bin/murmelnoise-cli"
cd "$work/files" || exit 1
completion_fixture_files
presets=$("$cli" preset --list | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')

# Prints the candidates for the command line up to the cursor (without their descriptions),
# sorted, on one line.
offered() {
  PATH="$work/bin:$PATH" fish --no-config -c 'set -g fish_complete_path $argv[1]; complete -C $argv[2]' \
    "$work/completions" "$1" | cut -f1 | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

# line up to the cursor                               expected, sorted
check "murmelnoise-cli "                              "build info json match play preset random"
check "murmelnoise-cli b"                             "build"
check "murmelnoise-cli -"                             "--help --version -V -h"
check "murmelnoise-cli build --ra"                    "--rate"
check "murmelnoise-cli build --rate "                 "11025 16000 192000 22050 32000 44100 48000 8000 88200 96000"
check "murmelnoise-cli build --rate=2"                "--rate=22050"
check "murmelnoise-cli build --rate="                 "--rate=11025 --rate=16000 --rate=192000 --rate=22050 --rate=32000 --rate=44100 --rate=48000 --rate=8000 --rate=88200 --rate=96000"
check "murmelnoise-cli build --channels "             "1 2"
check "murmelnoise-cli build a.qvnoise --bits "       "16 32 8"
check "murmelnoise-cli play --bits "                  "16 8"
check "murmelnoise-cli play c.wav --device "          "0 1"
check "murmelnoise-cli play --channels=1 --rate "     "11025 22050 44100"
check "murmelnoise-cli random --seed "                ""
check "murmelnoise-cli play --buffer "                ""
check "murmelnoise-cli play -"                        "--bits --buffer --channels --device --help --rate"
check "murmelnoise-cli random -"                      "--help --seed"
check "murmelnoise-cli build -"                       "--bits --channels --help --out-dir --rate"
# Files: designs first, then a sound file to write; folders to descend into.
check "murmelnoise-cli build "                        "-x.qvnoise J.Json a.qvnoise b.json sub/"
check "murmelnoise-cli build sub/"                    "sub/k.qvnoise"
check "murmelnoise-cli build a.qvnoise "              "H.WAV c.wav d.flac e.ogg i.oga sub/"
check "murmelnoise-cli build --rate 22050 a.qvnoise " "H.WAV c.wav d.flac e.ogg i.oga sub/"
check "murmelnoise-cli build a.qvnoise c.wav "        ""
check "murmelnoise-cli build --out-dir "              "sub/"
check "murmelnoise-cli build --out-dir sub a.qvnoise " "-x.qvnoise J.Json a.qvnoise b.json sub/"
check "murmelnoise-cli build --out-dir=sub b.json "   "-x.qvnoise J.Json a.qvnoise b.json sub/"
check "murmelnoise-cli info "                         "-x.qvnoise H.WAV J.Json a.qvnoise b.json c.wav d.flac e.ogg f.qvvoice i.oga sub/"
check "murmelnoise-cli play "                         "-x.qvnoise H.WAV J.Json a.qvnoise b.json c.wav d.flac e.ogg f.qvvoice i.oga sub/"
check "murmelnoise-cli info c.wav "                   ""
check "murmelnoise-cli json "                         "-x.qvnoise J.Json a.qvnoise b.json sub/"
check "murmelnoise-cli random "                       "-x.qvnoise a.qvnoise sub/"
check "murmelnoise-cli random -- -"                   "-x.qvnoise"
check "murmelnoise-cli random -- "                    "-x.qvnoise a.qvnoise sub/"
check "murmelnoise-cli match "                        "H.WAV c.wav d.flac e.ogg i.oga sub/"
check "murmelnoise-cli match c.wav "                  "-x.qvnoise a.qvnoise sub/"
check "murmelnoise-cli match --seed 3 c.wav "         "-x.qvnoise a.qvnoise sub/"
check "murmelnoise-cli match c.wav a.qvnoise "        ""
check "murmelnoise-cli nonsense "                     ""
# Presets: the program's names, then a design file to write.
check "murmelnoise-cli preset "                       "$presets"
check "murmelnoise-cli preset las"                    "laser"
check "murmelnoise-cli preset laser "                 "-x.qvnoise J.Json a.qvnoise b.json sub/"
check "murmelnoise-cli preset laser a.qvnoise "       ""
check "murmelnoise-cli preset --list "                ""
check "murmelnoise-cli preset -"                      "--help --list"
[[ " $presets " == *" laser "* ]] || { echo "FAIL: no preset laser in [$presets]"; failures=$((failures + 1)); }

check_usage_options "$cli"
finish_checks
