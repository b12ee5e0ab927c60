#!/usr/bin/env bash
# Takes a screenshot of the plug-in's window under a virtual X server: the LV2 window from the
# build, opened by a small host (lv2_ui_shot.cpp) that sets the design file to
# resources/presets/laser.qvnoise as the DSP side would. Fails when no waveform was drawn.
#   plugin/tests/ui_screenshot.sh BUILD_DIR OUT.png
set -euo pipefail
build="$(cd "$1" && pwd)"
out="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
xvfb-run -a -s "-screen 0 560x340x24" "$build/bin/murmel_lv2_ui_shot" \
  "$build/lv2/murmelnoise.lv2" "$root/resources/presets/laser.qvnoise" "$out"
# The waveform's green must be there in quantity (the window drew the design).
green="$(convert "$out" -format %c histogram:info:- | awk '/#73D98C/ {print $1+0}')"
if [[ -z "$green" || "$green" -lt 2000 ]]; then
  echo "no waveform in $out" >&2
  exit 1
fi
echo "screenshot: $out"
