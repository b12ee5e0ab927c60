#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source tree (dpkg-buildpackage -b -us -uc),
# checks that Build-Depends is installed (dpkg-checkbuilddeps) and that the build used nothing
# else (check_build_depends.py: every header, outside source and library of the build belongs
# to Build-Depends' closure), checks them with lintian (no errors), looks at what each holds and
# needs, unpacks them into a throwaway root (no container, nothing installed on the machine) and
# runs what they installed there: both programs' --version, the command-line tool on a design
# and the preset files, the C library through its header and pkg-config file (plain /usr
# paths), the manual pages and examples of the library, and the Python module.
#
# The plug-in package (murmelnoise-plugins) is expected exactly when the tree has plugin/.
#
#   test_debian_package.sh SOURCE_DIR     (MURMEL_KEEP_PACKAGES=1 keeps the work folder)
set -euo pipefail
source_dir=$(cd "$1" && pwd)
for tool in dpkg-buildpackage dpkg-checkbuilddeps dh lintian ninja python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)"; exit 1; }
done
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/murmel-deb.XXXXXX")
if [ "${MURMEL_KEEP_PACKAGES:-}" = 1 ]; then
  trap 'echo "kept: $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
mkdir "$work/src"
# The tracked files and the new ones (not the build folders); the copy is what a clean
# checkout holds.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -I{} sh -c '[ -e "{}" ] && printf "%s\0" "{}"' | tar --null -T - -cf -) |
    tar -xf - -C "$work/src"
else
  tar -C "$source_dir" --exclude='./build' --exclude='./build-*' -cf - . | tar -xf - -C "$work/src"
fi

# Cheap and parallel: no tests, no debug symbols packages, no debug information at all.
export DEB_BUILD_OPTIONS="nocheck noautodbgsym parallel=$(nproc)"
export DEB_CFLAGS_APPEND=-g0 DEB_CXXFLAGS_APPEND=-g0
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$work/src"
fi
if ! (cd "$work/src" && dpkg-checkbuilddeps) >"$work/builddeps.log" 2>&1; then
  cat "$work/builddeps.log"
  echo "FAIL: dpkg-checkbuilddeps: Build-Depends is not installed (scripts/install-deps.sh)"
  exit 1
fi
echo "building the packages in $work"
if ! (cd "$work/src" && dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1); then
  tail -n 60 "$work/build.log"
  echo "FAIL: dpkg-buildpackage"
  exit 1
fi
grep -E "dpkg-gensymbols: warning" "$work/build.log" && fail "the symbols file differs from the library"
# The build took nothing that Build-Depends does not bring, and built the same parts whatever
# else this machine has: no JACK program even where JACK's headers are installed.
obj="$work/src/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
python3 "$source_dir/tests/packaging/check_build_depends.py" "$work/src/debian/control" "$obj" "$work/src" ||
  fail "the build used files that Build-Depends does not bring"
find "$obj" -name 'murmelnoise-jack' -type f | grep -q . && fail "the package build made the JACK program"

changes=$(ls "$work"/*.changes)
if ! lintian --fail-on error --tag-display-limit 0 "$changes" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian reports errors"
else
  sed 's/^/lintian: /' "$work/lintian.log"
fi

version=$(cd "$work/src" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages=(murmelnoise libmurmelnoise1 libmurmelnoise-dev python3-murmelnoise)
[ -d "$source_dir/plugin" ] && packages+=(murmelnoise-plugins)
for package in "${packages[@]}"; do
  [ -f "$work/${package}_${version}_$arch.deb" ] || fail "${package}_${version}_$arch.deb was not built"
done
if [ ! -d "$source_dir/plugin" ] && ls "$work"/murmelnoise-plugins_*.deb >/dev/null 2>&1; then
  fail "murmelnoise-plugins built without a plug-in"
fi
((failures == 0)) || { echo "$failures failed"; exit 1; }

# What each package holds: `holds PACKAGE PATH...`, and `holds_doc` for documents, which
# dh_compress may have compressed (PATH or PATH.gz).
holds_as() { # suffix-pattern package path...
  local suffix=$1 package=$2 listing
  shift 2
  listing=$(dpkg-deb -c "$work/${package}_${version}_$arch.deb" | awk '{ print $6 }')
  for path in "$@"; do
    grep -qxE -- "\./${path//./\\.}$suffix" <<<"$listing" || fail "$package does not hold /$path"
  done
}
holds() { holds_as "" "$@"; }
holds_doc() { holds_as "(\.gz)?" "$@"; }
holds murmelnoise usr/bin/murmelnoise usr/bin/murmelnoise-cli \
  usr/share/man/man1/murmelnoise.1.gz usr/share/man/man1/murmelnoise-cli.1.gz \
  usr/share/bash-completion/completions/murmelnoise-cli \
  usr/share/zsh/site-functions/_murmelnoise-cli \
  usr/share/fish/vendor_completions.d/murmelnoise-cli.fish \
  usr/share/mime/packages/murmelnoise.xml usr/share/icons/hicolor/256x256/apps/murmelnoise.png \
  usr/share/murmelnoise/presets/laser.qvnoise
holds_doc murmelnoise usr/share/doc/murmelnoise/README.md
listing=$(dpkg-deb -c "$work/murmelnoise_${version}_$arch.deb")
grep -qE '\./usr/share/metainfo/[^/]+\.metainfo\.xml$' <<<"$listing" || fail "murmelnoise holds no metainfo"
grep -qE '\./usr/share/applications/[^/]+\.desktop$' <<<"$listing" || fail "murmelnoise holds no desktop entry"
grep -qE '\./usr/share/doc/murmelnoise/user-guide\.md(\.gz)?$' <<<"$listing" ||
  fail "murmelnoise holds no user guide"
holds libmurmelnoise1 "usr/lib/$multiarch/libmurmelnoise.so.1.1.0" "usr/lib/$multiarch/libmurmelnoise.so.1"
holds libmurmelnoise-dev usr/include/murmelnoise/murmelnoise.h "usr/lib/$multiarch/libmurmelnoise.so" \
  "usr/lib/$multiarch/pkgconfig/murmelnoise.pc" usr/share/man/man3/murmelnoise.3.gz \
  usr/share/man/man3/mn_render.3.gz usr/share/man/man3/mn_render_size.3.gz \
  usr/share/man/man3/mn_design_preset.3.gz \
  usr/share/doc/libmurmelnoise-dev/examples/render_wav.c
holds_doc libmurmelnoise-dev usr/share/doc/libmurmelnoise-dev/examples/variations.py
# The user guide: every file of doc/ but the manual pages.
for file in $(cd "$source_dir/doc" && find . -type f ! -name '*.[13]' | sed 's|^\./||'); do
  holds_doc murmelnoise "usr/share/doc/murmelnoise/$file"
done
holds python3-murmelnoise usr/lib/python3/dist-packages/murmelnoise/__init__.py
if [ -d "$source_dir/plugin" ]; then
  listing=$(dpkg-deb -c "$work/murmelnoise-plugins_${version}_$arch.deb")
  for format in lv2 clap vst3; do
    grep -q "\./usr/lib/$format/." <<<"$listing" || fail "murmelnoise-plugins holds nothing in /usr/lib/$format"
  done
fi

# What they need: the libraries found by dpkg-shlibdeps, the library at this version.
depends() { dpkg-deb -f "$work/${1}_${version}_$arch.deb" Depends; }
grep -q "libqt6widgets6" <<<"$(depends murmelnoise)" || fail "murmelnoise does not depend on Qt 6 Widgets: $(depends murmelnoise)"
grep -q "libc6" <<<"$(depends libmurmelnoise1)" || fail "libmurmelnoise1 has no shared-library dependencies: $(depends libmurmelnoise1)"
grep -q "libmurmelnoise1 (= $version)" <<<"$(depends libmurmelnoise-dev)" || fail "libmurmelnoise-dev does not need libmurmelnoise1 (= $version)"
control=$(dpkg-deb --ctrl-tarfile "$work/libmurmelnoise1_${version}_$arch.deb" | tar -tf -)
grep -q '^\./symbols$' <<<"$control" || fail "libmurmelnoise1 has no symbols file"

# Unpacked into a throwaway root, the installed programs and library run.
root="$work/root"
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$root"; done
export LD_LIBRARY_PATH="$root/usr/lib/$multiarch"
cli="$root/usr/bin/murmelnoise-cli"
"$cli" --version | grep -qx "murmelnoise-cli ${version%%-*} (libmurmelnoise [0-9.]*)" || fail "murmelnoise-cli --version: $("$cli" --version)"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/murmelnoise" --version | grep -qx "murmelnoise ${version%%-*} (libmurmelnoise [0-9.]*)" ||
  fail "murmelnoise --version"
cd "$work"
"$cli" random --seed 7 seven.qvnoise || fail "murmelnoise-cli random"
"$cli" build seven.qvnoise seven.wav --rate 22050 || fail "murmelnoise-cli build"
"$cli" info seven.wav | grep -q "22050" || fail "murmelnoise-cli info: $("$cli" info seven.wav)"
mkdir bank
"$cli" build --out-dir bank seven.qvnoise || fail "murmelnoise-cli build --out-dir"
cmp -s seven.wav bank/seven.wav && fail "a 44100 Hz batch build equals the 22050 Hz one"
"$cli" build seven.qvnoise seven-44100.wav && cmp bank/seven.wav seven-44100.wav || fail "batch and single builds differ"

# The preset files are the tool's presets, one for each name.
names=$("$cli" preset --list) || fail "murmelnoise-cli preset --list"
installed=$(find "$root/usr/share/murmelnoise/presets" -type f -printf '%f\n' | sed 's/\.qvnoise$//' | sort)
[ "$installed" = "$(sort <<<"$names")" ] || fail "the preset files are not the presets: $installed"
for name in $names; do
  "$cli" preset "$name" "preset-$name.qvnoise" &&
    cmp -s "preset-$name.qvnoise" "$root/usr/share/murmelnoise/presets/$name.qvnoise" ||
    fail "the installed preset $name is not the tool's"
done

# The library's manual pages render cleanly, the grouped functions through their .so links.
for page in murmelnoise mn_render mn_render_size mn_design_preset; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPATH="$root/usr/share/man" man --warnings -E UTF-8 3 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man 3 $page: $warnings"
  LC_ALL=C.UTF-8 MANPATH="$root/usr/share/man" man 3 "$page" 2>/dev/null | grep -q "$page" || fail "man 3 $page shows nothing"
done

# The C library from the installed header and pkg-config file: plain /usr paths, read under
# the throwaway root as a sysroot.
pc="$root/usr/lib/$multiarch/pkgconfig/murmelnoise.pc"
# shellcheck disable=SC2016
grep -qx 'prefix=/usr' "$pc" && grep -qx 'includedir=${prefix}/include' "$pc" &&
  grep -qx "libdir=\${prefix}/lib/$multiarch" "$pc" || { cat "$pc"; fail "murmelnoise.pc does not give plain /usr paths"; }
export PKG_CONFIG_PATH="$root/usr/lib/$multiarch/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root"
export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
[ "$(pkg-config --cflags murmelnoise | xargs)" = "-I$root/usr/include" ] || fail "pkg-config --cflags: $(pkg-config --cflags murmelnoise)"
# shellcheck disable=SC2046
if cc -o render_wav "$root/usr/share/doc/libmurmelnoise-dev/examples/render_wav.c" $(pkg-config --cflags --libs murmelnoise); then
  ./render_wav seven.qvnoise seven-48000.wav 48000 >/dev/null || fail "render_wav through the installed library"
  [ -s seven-48000.wav ] || fail "render_wav wrote nothing"
else
  fail "the example does not build against the installed header and library"
fi
PYTHONPATH="$root/usr/lib/python3/dist-packages" python3 -c '
import murmelnoise, sys
pcm = murmelnoise.Design.load("seven.qvnoise").render(channels=2, rate=22050, bits=16)
sys.exit(0 if len(pcm) > 0 else 1)' || fail "the Python module through the installed library"
PYTHONPATH="$root/usr/lib/python3/dist-packages" python3 -c '
import murmelnoise, sys
sys.exit(0 if "/usr/share/doc/murmelnoise" in murmelnoise.__doc__ and "laser" in murmelnoise.presets() else 1)' ||
  fail "the Python module does not say where the guide is, or has no presets"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "packages built, clean for lintian, and run from a throwaway root"
