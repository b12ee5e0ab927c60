#!/usr/bin/env bash
# The manual pages render without a warning from man and groff, and murmelnoise-cli's page
# names every command and option that `murmelnoise-cli --help` shows and every exit code.
# The library's pages (section 3, one a function group) render as cleanly, and together name
# every function of the public header in their NAME sections.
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

# Section 3: the library.
names3=""
for file in "$source_dir"/doc/man3/*.3; do
  page=$(basename "$file")
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$file" 2>/dev/null | col -b)
  for section in NAME LIBRARY SYNOPSIS DESCRIPTION "RETURN VALUE" "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "$page has no section $section"
  done
  name=$(sed -n '/^NAME$/,/^[A-Z]/p' <<<"$text" | sed '1d;$d' | tr '\n' ' ' | sed 's/ - .*//')
  grep -qw -- "${page%.3}" <<<"$name" || fail "$page does not name ${page%.3}"
  names3+=" ${name//,/ } "
  # Every page it refers to (in its roff source: the rendering may hyphenate) exists.
  for ref in $(sed -n 's/^\.BR \([a-z_\\-]*\) (\([13]\)).*/\1.\2/p' "$file" | sed 's/\\-/-/g' | sort -u); do
    case $ref in
      *.1) [ -f "$source_dir/doc/$ref" ] || fail "$page refers to a missing ${ref%.1}(1)" ;;
      *) [ -f "$source_dir/doc/man3/$ref" ] || grep -qw -- "${ref%.3}" <(sed -n '/^\.SH NAME/,/^\.SH/p' "$source_dir"/doc/man3/*.3) ||
        fail "$page refers to a missing ${ref%.3}(3)" ;;
    esac
  done
done
functions=$(grep -o '^MN_API [^(]*(' "$source_dir/lib/include/murmelnoise/murmelnoise.h" |
  sed 's/.*[ *]\(mn_[a-z0-9_]*\)($/\1/' | sort -u)
[ -n "$functions" ] || fail "no functions found in murmelnoise.h"
for function in $functions; do
  grep -qw -- "$function" <<<"$names3" || fail "no section-3 page names $function"
done

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "manual pages render cleanly and are complete"
