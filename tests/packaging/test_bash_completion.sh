#!/usr/bin/env bash
# Drives the bash completion of murmelnoise-cli as bash does on Tab (COMP_WORDS split at
# blanks and at "=", COMP_CWORD the word under the cursor) and checks what it offers:
# commands, options, option values and file names filtered by type. Every option that
# `murmelnoise-cli --help` shows for a command must be offered for it.
#
#   test_bash_completion.sh COMPLETION_FILE MURMELNOISE_CLI
set -uo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")
# shellcheck source=completion_harness.sh
source "$(dirname "$(realpath "$0")")/completion_harness.sh"
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || { echo "bash-completion is not installed (scripts/install-deps.sh)"; exit 1; }
# shellcheck disable=SC1090
source "$bash_completion"
# shellcheck disable=SC1090
source "$completion"

# The completion asks the program for the preset names: the one under test.
PATH="$(dirname "$cli"):$PATH"
presets=$("$cli" preset --list | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
completion_fixture_files

# Prints the candidates for the command line up to the cursor, sorted, on one line.
offered() {
  local line=$1 word
  COMP_WORDS=()
  for word in $line; do
    if [[ $word == --*=* ]]; then
      COMP_WORDS+=("${word%%=*}" "=" "${word#*=}")
    else
      COMP_WORDS+=("$word")
    fi
  done
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _murmelnoise_cli murmelnoise-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

# line up to the cursor                               expected, sorted
check "murmelnoise-cli "                              "build info json match play preset random"
check "murmelnoise-cli b"                             "build"
check "murmelnoise-cli -"                             "--help --version -V -h"
check "murmelnoise-cli build --ra"                    "--rate"
check "murmelnoise-cli build --rate "                 "11025 16000 192000 22050 32000 44100 48000 8000 88200 96000"
check "murmelnoise-cli build --rate=2"                "22050"
check "murmelnoise-cli build --rate="                 "11025 16000 192000 22050 32000 44100 48000 8000 88200 96000"
check "murmelnoise-cli build --channels "             "1 2"
check "murmelnoise-cli build a.qvnoise --bits "       "16 32 8"
check "murmelnoise-cli play --bits "                  "16 8"
check "murmelnoise-cli play c.wav --device "          "0 1"
check "murmelnoise-cli play --channels=1 --rate "     "11025 22050 44100"
check "murmelnoise-cli random --seed "                ""
check "murmelnoise-cli play -"                        "-- --bits --buffer --channels --device --help --rate"
check "murmelnoise-cli random -"                      "-- --help --seed"
# Files: designs first, then a sound file to write; folders to descend into.
check "murmelnoise-cli build "                        "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli build sub/"                    "sub/k.qvnoise"
check "murmelnoise-cli build a.qvnoise "              "H.WAV c.wav d.flac e.ogg i.oga sub"
check "murmelnoise-cli build --rate 22050 a.qvnoise " "H.WAV c.wav d.flac e.ogg i.oga sub"
check "murmelnoise-cli build a.qvnoise c.wav "        ""
check "murmelnoise-cli build --out-dir "              "sub"
check "murmelnoise-cli build --out-dir sub a.qvnoise " "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli build --out-dir=sub b.json "   "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli info "                         "-x.qvnoise H.WAV J.Json a.qvnoise b.json c.wav d.flac e.ogg f.qvvoice i.oga sub"
check "murmelnoise-cli play "                         "-x.qvnoise H.WAV J.Json a.qvnoise b.json c.wav d.flac e.ogg f.qvvoice i.oga sub"
check "murmelnoise-cli info c.wav "                   ""
check "murmelnoise-cli json "                         "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli random "                       "-x.qvnoise a.qvnoise sub"
check "murmelnoise-cli random -- -"                   "-x.qvnoise"
check "murmelnoise-cli random -- "                    "-x.qvnoise a.qvnoise sub"
check "murmelnoise-cli match "                        "H.WAV c.wav d.flac e.ogg i.oga sub"
check "murmelnoise-cli match c.wav "                  "-x.qvnoise a.qvnoise sub"
check "murmelnoise-cli match --seed 3 c.wav "         "-x.qvnoise a.qvnoise sub"
check "murmelnoise-cli match c.wav a.qvnoise "        ""
check "murmelnoise-cli nonsense "                     ""
# Presets: the program's names, then a design file to write.
check "murmelnoise-cli preset "                       "$presets"
check "murmelnoise-cli preset las"                    "laser"
check "murmelnoise-cli preset laser "                 "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli preset laser a.qvnoise "       ""
check "murmelnoise-cli preset --list "                ""
check "murmelnoise-cli preset -"                      "-- --help --list"
[[ " $presets " == *" laser "* ]] || { echo "FAIL: no preset laser in [$presets]"; failures=$((failures + 1)); }

check_usage_options "$cli"
finish_checks
