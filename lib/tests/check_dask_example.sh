#!/usr/bin/env bash
# The dask example renders a small bank on a LocalCluster of two worker processes: every WAV is
# written, and the cluster's results equal those of one process (--compare fails otherwise).
# Skipped (77) where dask.distributed is not installed.
#   check_dask_example.sh SOURCE_DIR PYTHON
set -euo pipefail
source="$1" python="$2"
"$python" -c "import dask.distributed" 2>/dev/null || { echo "no dask.distributed: skipped"; exit 77; }
out="$(mktemp -d /tmp/mn_dask_XXXXXX)"
trap 'rm -rf "$out"' EXIT
"$python" "$source/lib/examples/dask_bank.py" "$source/lib/tests/data/rich.qvnoise" \
  --count 120 --chunk 30 --workers 2 --compare --out "$out/bank" >"$out/log.txt" 2>"$out/err.txt" ||
  { cat "$out/log.txt" "$out/err.txt"; exit 1; }
cat "$out/log.txt"
grep -q "^cluster: 120 variations" "$out/log.txt"
count="$(find "$out/bank" -name 'variation_*.wav' -size +44c | wc -l)"
[ "$count" -eq 120 ] || { echo "$count WAV files, not 120"; exit 1; }
cmp -s "$out/bank/variation_000001.wav" "$out/bank/variation_000002.wav" &&
  { echo "variations 1 and 2 are equal"; exit 1; }
echo "the dask example rendered 120 variations on two workers, as one process does"
