#!/usr/bin/env bash
# The shared library exports only mn_* functions and carries the SONAME libmurmelnoise.so.1.
#   check_exports.sh LIBRARY
set -euo pipefail
lib="$1"
symbols="$(nm -D --defined-only "$lib" | awk '{print $NF}')"
[ -n "$symbols" ] || { echo "no exported symbols in $lib"; exit 1; }
others="$(grep -v '^mn_' <<<"$symbols" || true)"
if [ -n "$others" ]; then
  echo "exported besides mn_*:"; echo "$others"; exit 1
fi
for name in mn_version mn_design_new mn_design_load mn_design_from_memory mn_design_save \
  mn_design_random mn_design_mutate mn_design_to_json mn_design_from_json mn_string_free \
  mn_design_free mn_render_frames mn_render mn_version_number mn_strerror mn_design_open \
  mn_design_open_memory mn_design_parse_json mn_design_write mn_design_set_workers \
  mn_design_workers mn_design_transpose mn_voice_new mn_voice_render mn_voice_restart \
  mn_voice_frames_left mn_voice_free mn_preset_name mn_design_preset mn_match_options_init mn_match mn_match_file; do
  grep -qx "$name" <<<"$symbols" || { echo "missing export $name"; exit 1; }
done
soname="$(objdump -p "$lib" | awk '$1 == "SONAME" {print $2}')"
[ "$soname" = "libmurmelnoise.so.1" ] || { echo "SONAME is '$soname'"; exit 1; }
echo "$(wc -l <<<"$symbols") symbols, all mn_*; SONAME $soname"
