#!/usr/bin/env bash
# Fails when an include crosses the layers the wrong way:
#   engine/  (Qt-free, shared by every front end) includes Qt, a Designer header ("ui_*.h"),
#            the Qt layer gui/, a front end (window/, cli/, lib/, python/, plugin/) or tests/;
#   cli/     includes Qt, gui/ or window/;
#   gui/     includes a front end or tests/.
#   scripts/check-layers.sh [ROOT]   (default: the repository this script is in)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
inc='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
qt="${inc}(<(Q|Qt|q[a-z_]*\\.h)|\"ui_)"
front='(window|cli|lib|python|plugin)/'
fail=0
# check FOLDER WHAT PATTERN: every C or C++ file below FOLDER must not match PATTERN.
check() {
    [ -d "$1" ] || return 0
    local hits
    hits="$(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' \
        "$3" "$1" || true)"
    if [ -n "$hits" ]; then
        echo "$1 must not include $2:"
        echo "$hits"
        fail=1
    fi
}
check engine "Qt" "$qt"
check engine "gui/, a front end or tests/" "${inc}[<\"](gui/|tests/|${front})"
check cli "Qt" "$qt"
check cli "gui/ or window/" "${inc}[<\"](gui|window)/"
check gui "a front end or tests/" "${inc}[<\"](tests/|${front})"
if [ "$fail" -ne 0 ]; then
    exit 1
fi
echo "layers: OK"
