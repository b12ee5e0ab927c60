#!/usr/bin/env bash
# scripts/check-layers.sh on small trees: a clean one passes, each tree with one wrong include
# fails and names the file.
#   check_layers_test.sh CHECK_SCRIPT
set -euo pipefail
check="$1"
tmp="$(mktemp -d /tmp/check_layers_XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
tree() {
    rm -rf "$tmp/t"
    mkdir -p "$tmp/t/engine/design" "$tmp/t/gui/shell" "$tmp/t/cli"
    echo '#include "engine/design/noise_design.h"' >"$tmp/t/engine/design/a.cpp"
    echo '#include <QWidget>' >"$tmp/t/gui/shell/b.cpp"
    echo '#include "engine/shell/app_config.h"' >"$tmp/t/cli/c.cpp"
}
tree
bash "$check" "$tmp/t" >/dev/null || { echo "a clean tree failed"; exit 1; }
while IFS='|' read -r file line; do
    tree
    mkdir -p "$(dirname "$tmp/t/$file")"
    echo "$line" >>"$tmp/t/$file"
    if out="$(bash "$check" "$tmp/t" 2>&1)"; then
        echo "passed: $file with $line"; exit 1
    fi
    grep -q "$file" <<<"$out" || { echo "not named: $file"; echo "$out"; exit 1; }
done <<'CASES'
engine/design/a.cpp|#include <QString>
engine/design/a.h|  #  include <QtCore/QFile>
engine/design/a.cpp|#include "ui_DLG_ABOUT.h"
engine/output/x.cpp|#include "gui/draw/draw.h"
engine/view/y.h|#include "cli/cli_common.h"
cli/c.cpp|#include "gui/shell/main_window.h"
cli/c.cpp|#include "window/x.h"
gui/shell/b.cpp|#include "plugin/x.h"
CASES
echo "check-layers: every case as expected"
