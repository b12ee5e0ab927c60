#!/usr/bin/env bash
# Installs the library component into a temporary prefix and checks what a user of it gets:
# a pkg-config file of plain paths of the prefix given (and of /usr under DESTDIR);
# the C example built through the installed pkg-config file renders a WAV at 48000 Hz, and
# the Python example, with the installed module, renders a bank of variations; the voice
# example plays a design at three pitches.
#   check_install.sh BUILD_DIR SOURCE_DIR PYTHON C_COMPILER
set -euo pipefail
build="$1" source="$2" python="$3" cc="$4"
prefix="$(mktemp -d /tmp/mn_install_XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
# The prefix as a person may type it (doubled and trailing slashes, a "." step): the
# pkg-config file gives it plain.
cmake --install "$build" --component library --prefix "$prefix//./" >/dev/null
pc="$(find "$prefix" -name murmelnoise.pc)"
[ -n "$pc" ] || { echo "no murmelnoise.pc installed"; exit 1; }
[ -f "$prefix/include/murmelnoise/murmelnoise.h" ] || { echo "no header installed"; exit 1; }
export PKG_CONFIG_PATH="$(dirname "$pc")"
[ "$(pkg-config --modversion murmelnoise)" = "1.1.0" ]
libdir="$(pkg-config --variable=libdir murmelnoise)"
[ -e "$libdir/libmurmelnoise.so.1" ] || { echo "libdir $libdir has no libmurmelnoise.so.1"; exit 1; }
[ "$(pkg-config --variable=prefix murmelnoise)" = "$prefix" ] ||
  { echo "prefix is $(pkg-config --variable=prefix murmelnoise), not $prefix"; exit 1; }
[ "$(pkg-config --cflags murmelnoise | xargs)" = "-I$prefix/include" ] ||
  { echo "cflags are '$(pkg-config --cflags murmelnoise)', not -I$prefix/include"; exit 1; }
[ "$(pkg-config --libs murmelnoise | xargs)" = "-L$libdir -lmurmelnoise" ] ||
  { echo "libs are '$(pkg-config --libs murmelnoise)'"; exit 1; }
[[ $libdir == "$prefix/lib"* && $libdir != *..* && $libdir != *//* ]] ||
  { echo "libdir $libdir is not a plain path below $prefix"; exit 1; }

# The C example, strict C99, against the installed files only.
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -pedantic "$source/lib/examples/render_wav.c" \
  $(pkg-config --cflags --libs murmelnoise) -o "$prefix/render_wav"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -pedantic "$source/lib/examples/voice_pitches.c" \
  $(pkg-config --cflags --libs murmelnoise) -o "$prefix/voice_pitches"
# The header is also plain C++.
echo '#include <murmelnoise/murmelnoise.h>
int main() { mn_design_free(mn_design_new()); return 0; }' >"$prefix/cxx.cpp"
c++ -std=c++11 -Wall -Werror "$prefix/cxx.cpp" $(pkg-config --cflags --libs murmelnoise) -o "$prefix/cxx"
LD_LIBRARY_PATH="$libdir" "$prefix/cxx"
LD_LIBRARY_PATH="$libdir" "$prefix/render_wav" "$source/lib/tests/data/rich.qvnoise" \
  "$prefix/rich.wav" 48000
size="$(stat -c %s "$prefix/rich.wav")"
frames=$(( (size - 44) / 4 ))
# rich.qvnoise holds 123456 samples at 44100 Hz: 134373 frames at 48000 Hz.
[ "$frames" -eq 134373 ] || { echo "rich.wav has $frames frames, not 134373"; exit 1; }
head -c 4 "$prefix/rich.wav" | grep -q RIFF
if LD_LIBRARY_PATH="$libdir" "$prefix/render_wav" "$prefix/missing.qvnoise" "$prefix/x.wav" \
  2>"$prefix/err.txt"; then
  echo "a missing design was reported as rendered"; exit 1
fi
grep -q "missing.qvnoise: No such file or directory" "$prefix/err.txt"
# The voice example: a voice at any pitch keeps the design's length (134373 frames at 48000 Hz);
# a missing design is told by its status (exit code 3).
LD_LIBRARY_PATH="$libdir" "$prefix/voice_pitches" "$source/lib/tests/data/rich.qvnoise" 48000 \
  -12 0 7 >"$prefix/voices.txt"
if [ "$(grep -c ": 134373 frames, peak " "$prefix/voices.txt")" -ne 3 ] ||
  grep -q "peak 0\.0000" "$prefix/voices.txt"; then
  echo "voice_pitches:"; cat "$prefix/voices.txt"; exit 1
fi
status=0
LD_LIBRARY_PATH="$libdir" "$prefix/voice_pitches" "$prefix/missing.qvnoise" 48000 0 2>/dev/null ||
  status=$?
[ "$status" -eq 3 ] || { echo "voice_pitches gave $status for a missing design, not 3"; exit 1; }

# The Python example with the installed module (found beside the library, not on a path).
module="$(dirname "$(find "$prefix" -path '*/murmelnoise/__init__.py')")"
[ -f "$module/py.typed" ] || { echo "the module is installed without py.typed"; exit 1; }
PYTHONPATH="$(dirname "$module")" "$python" "$source/lib/examples/variations.py" \
  "$source/lib/tests/data/rich.qvnoise" "$prefix/bank" --count 3 --rate 48000 >/dev/null
for seed in 001 002 003; do
  [ -s "$prefix/bank/rich_$seed.wav" ] && [ -s "$prefix/bank/rich_$seed.json" ] ||
    { echo "bank misses rich_$seed"; exit 1; }
done
cmp -s "$prefix/bank/rich_001.wav" "$prefix/bank/rich_002.wav" && { echo "variations 1 and 2 are equal"; exit 1; }
# Installed again under another prefix, through DESTDIR as packages are: the paths are the
# prefix's, without DESTDIR.
DESTDIR="$prefix/stage" cmake --install "$build" --component library --prefix /usr >/dev/null
staged="$(find "$prefix/stage" -name murmelnoise.pc)"
grep -qx 'prefix=/usr' "$staged" || { echo "staged murmelnoise.pc:"; cat "$staged"; exit 1; }
[ "$(PKG_CONFIG_SYSROOT_DIR= PKG_CONFIG_PATH="$(dirname "$staged")" pkg-config --variable=includedir murmelnoise)" = /usr/include ] ||
  { echo "staged includedir is not /usr/include"; exit 1; }
echo "installed library, header, pkg-config file, C and Python examples work"
