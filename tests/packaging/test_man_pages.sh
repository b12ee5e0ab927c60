#!/usr/bin/env bash
# The manual pages render without a warning from man and groff, and murmelnoise-cli's page
# names every command and option that `murmelnoise-cli --help` shows and every exit code.
#
#   test_man_pages.sh SOURCE_DIR MURMELNOISE_CLI
set -uo pipefail
source_dir=$1
cli=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for page in murmelnoise.1 murmelnoise-cli.1; do
  file="$source_dir/doc/$page"
  [ -r "$file" ] || { fail "$file is missing"; continue; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$file" 2>/dev/null | col -b)
  [ -n "$text" ] || fail "$page renders empty"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "$page has no section $section"
  done
  printf -v "text_${page//[.-]/_}" '%s' "$text"
done

# murmelnoise-cli: what --help shows is in the page.
usage=$("$cli" --help) || fail "$cli --help failed"
for word in $(grep -o -- '--[a-z-]*' <<<"$usage" | sort -u) \
  $(sed -n 's/^  murmelnoise-cli \([a-z][a-z]*\) .*$/\1/p' <<<"$usage" | sort -u); do
  grep -q -- "$word" <<<"$text_murmelnoise_cli_1" || fail "murmelnoise-cli.1 does not name $word"
done
status=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$text_murmelnoise_cli_1")
for code in 0 1 2 130 143; do
  grep -qE "^ +$code( |$)" <<<"$status" || fail "murmelnoise-cli.1 does not give exit code $code"
done
# murmelnoise: its command-line forms and the files of its data folder.
for word in --version -V qvn_temp config.bin main.rect wav.path fold.trg noise_design.rect \
  noise_design.trigger qvnoise.lastpath noise_design.work auto_build.trg japanese.ico; do
  grep -q -- "$word" <<<"$text_murmelnoise_1" || fail "murmelnoise.1 does not name $word"
done

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "manual pages render cleanly and are complete"
