#!/usr/bin/env bash
# The AppStream metadata as installed: `appstreamcli validate --pedantic` finds nothing to say
# (no error, warning, hint or remark), the newest release is this version, the launchable is
# the desktop entry of the same id, and every screenshot URL names a PNG kept in the
# repository under the homepage's path.
#
#   test_metainfo.sh METAINFO_FILE SOURCE_DIR HOMEPAGE APP_ID VERSION
set -uo pipefail
metainfo=$1
source_dir=$2
homepage=$3
app_id=$4
version=$5
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

command -v appstreamcli >/dev/null || { echo "appstreamcli is needed (appstream, scripts/install-deps.sh)"; exit 1; }
[ "$(basename "$metainfo")" = "$app_id.metainfo.xml" ] || fail "file name $(basename "$metainfo") is not $app_id.metainfo.xml"
out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1)
code=$?
[ $code -eq 0 ] || fail "appstreamcli validate exited with $code"
grep -qE '^[EWIP]: ' <<<"$out" && fail "appstreamcli validate --pedantic: $out"

grep -q "<id>$app_id</id>" "$metainfo" || fail "the id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the launchable is not $app_id.desktop"
first_release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1)
[ "$first_release" = "<release version=\"$version\"" ] || fail "newest release is $first_release, not $version"

shots=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo" | sed 's/<[^>]*>//g')
[ -n "$shots" ] || fail "no screenshots"
for url in $shots; do
  case $url in
    "$homepage"/*) ;;
    *) fail "screenshot $url is not below $homepage"; continue ;;
  esac
  file="$source_dir/${url#"$homepage"/}"
  if [ ! -f "$file" ]; then
    fail "screenshot $url: $file is not in the repository"
  elif [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
    fail "screenshot $file is not a PNG"
  fi
done

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "metainfo valid"
