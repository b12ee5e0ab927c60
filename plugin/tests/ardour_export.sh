#!/usr/bin/env bash
# Ardour as a host, headless: ardour7-lua builds a session on Ardour's Dummy back-end with the
# instrument on a MIDI track, plays two notes into it (A4, then E5; ardour/murmel_test_notes.lua)
# and exports a second of CD audio (ardour/export_session.lua). Three sessions: the LV2 build
# with its starting design (a 440 Hz sine: A4 must measure 440 Hz), then the LV2 and the VST3
# builds with the factory preset "Laser" (their exports must agree). Ardour's settings and
# caches go to a throwaway home.
#
# A check to run by hand (Debian's `ardour` package), not part of scripts/test.sh: Ardour 7.3's
# ardour7-lua aborts with a corrupted heap ("free(): invalid next size") in about three runs of
# ten after a finished export, also in a session without any plug-in, and now and then fails
# to register a track's port or does not finish (a session gets 300 s). An abort after the
# export is reported and the export is still checked; any other failure fails.
#   plugin/tests/ardour_export.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.config/ardour7/scripts"
cp "$here/ardour/murmel_test_notes.lua" "$HOME/.config/ardour7/scripts/"
export LV2_PATH="$build/lv2"
export VST3_PATH="$build/vst3"
# Ardour finds VST3 plug-ins in its cache, which its scanner writes.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f \
  "$build/vst3/murmelnoise.vst3" 2>/dev/null
vst3_id="$(grep -ho 'uid="[0-9A-F]*"' "$HOME"/.cache/ardour7/vst/*.v3i | head -1 | cut -d'"' -f2)"
[ -n "$vst3_id" ] || { echo "Ardour's scanner found no VST3 plug-in" >&2; exit 1; }
# export NAME TYPE ID PRESET
export_session() {
  mkdir -p "$work/$1"
  local status=0
  MURMEL_PLUGIN_TYPE="$2" MURMEL_PLUGIN_ID="$3" MURMEL_PRESET="$4" MURMEL_SESSION="$work/s-$1" \
    MURMEL_EXPORT_DIR="$work/$1" timeout 300 ardour7-lua "$here/ardour/export_session.lua" \
    >"$work/$1.log" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ]; then
    if grep -q "^exported " "$work/$1.log" && [ -s "$work/$1/murmel.wav" ]; then
      echo "$1: ardour7-lua ended with status $status after the export (Ardour's own fault)"
    else
      cat "$work/$1.log"
      echo "$1: ardour7-lua failed with status $status" >&2
      exit 1
    fi
  fi
}
export_session lv2 LV2 urn:murmelnoise:instrument ""
export_session lv2-laser LV2 urn:murmelnoise:instrument Laser
export_session vst3-laser VST3 "$vst3_id" Laser
python3 - "$work" <<'PY'
import struct, sys, wave
def left(name):
    with wave.open("%s/%s/murmel.wav" % (sys.argv[1], name)) as w:
        assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (44100, 2, 2), name
        frames = w.getnframes()
        assert frames == 44100, (name, frames)
        return struct.unpack("<%dh" % (frames * 2), w.readframes(frames))[::2]
sine, lv2, vst3 = left("lv2"), left("lv2-laser"), left("vst3-laser")
# A4 alone until E5 joins at half a second: 2 * 440 * 21800 / 44100 = 435 crossings.
a4 = sum(1 for i in range(201, 22000) if (sine[i - 1] < 0) != (sine[i] < 0))
assert abs(a4 - 435) <= 4, ("A4 crossings", a4)
assert max(abs(x) for x in sine[:22000]) > 8000, "silent"
assert max(abs(x) for x in lv2) > 1000, "the LV2 preset is silent"
assert lv2 != sine, "the preset did not load"
worst = max(abs(a - b) for a, b in zip(lv2, vst3))
assert worst <= 2, ("LV2 and VST3 differ by", worst)
print("Ardour: A4 at 440 Hz (%d crossings); LV2 and VST3 play Laser alike (within %d)" % (a4, worst))
PY
