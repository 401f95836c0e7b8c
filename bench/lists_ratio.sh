#!/usr/bin/env bash
# Runs the list benchmark once and prints, measured in the same run: the data view opened on a
# signal of 100 million samples and moved to its last row, against the same on 1000 samples
# (the ratio shows that nothing grows with the data), and one typed character in the signal
# list's search over 10,000 signals, against 1000 signals; each against its target.
# Usage: bench/lists_ratio.sh [build-dir]   (needs about 1 GB of memory)
set -euo pipefail
build="${1:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/lists_bench" \
  --benchmark_out="$out" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ms(name):
    b = runs[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
def line(label, value, target=None):
    verdict = "" if target is None else ("  target < %g ms: %s" % (target, "met" if value < target else "MISSED"))
    print(f"{label:50s} {value:10.3f} ms (wall){verdict}")
big = ms("BM_DataViewOpen/0/real_time")
small = ms("BM_DataViewOpen/1000/real_time")
line("data view, 1e8 samples, opened + last row", big, 50)
line("data view, 1000 samples, opened + last row", small)
print(f"{'ratio 1e8 / 1000 samples':50s} {big / small:10.2f} x")
f10k = ms("BM_ListFilter/10000/real_time")
f1k = ms("BM_ListFilter/1000/real_time")
line("signal list, 10,000 signals, one typed character", f10k, 50)
line("signal list, 1000 signals, one typed character", f1k)
print(f"{'ratio 10,000 / 1000 signals':50s} {f10k / f1k:10.2f} x")
PY
