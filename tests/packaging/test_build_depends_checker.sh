#!/usr/bin/env bash
# The package test's Build-Depends check (check_build_depends.py) over this build: a package
# that Build-Depends lists is never reported, and with it taken out of Build-Depends the files
# the build took from it are, by name and package, with exit code 1.
#
#   test_build_depends_checker.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$2
checker="$source_dir/tests/packaging/check_build_depends.py"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

full=$(python3 "$checker" "$source_dir/debian/control" "$build_dir" "$source_dir")
grep -E "from (libsdl2-dev|nlohmann-json3-dev|libsndfile1-dev)," <<<"$full" &&
  fail "packages of Build-Depends were reported"

sed '/^ *libsdl2-dev,$/d; /^ *nlohmann-json3-dev,$/d' "$source_dir/debian/control" >"$work/control"
cmp -s "$work/control" "$source_dir/debian/control" && fail "the test's Build-Depends were not cut"
cut=$(python3 "$checker" "$work/control" "$build_dir" "$source_dir")
status=$?
((status == 1)) || fail "exit code $status with libsdl2-dev left out"
grep -q "/SDL.h: from libsdl2-dev, which Build-Depends does not bring" <<<"$cut" ||
  fail "SDL.h not reported: $cut"
grep -q "/nlohmann/json.hpp: from nlohmann-json3-dev," <<<"$cut" || fail "json.hpp not reported: $cut"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "the Build-Depends check names what Build-Depends lacks"
