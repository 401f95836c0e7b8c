#!/usr/bin/env bash
# Runs the stored-summary benchmark once and prints, measured in the same run: the time to save
# 100 million samples (four signals) as HDF5 with the min/max summaries against without them,
# uncompressed and with gzip level 1 (target: under 5 % more), the time to read such a file with
# the summaries checked and adopted against with them unread, and the parts of the summary's
# work against the checksum alone.
# Usage: bench/summary_save_ratio.sh [build-dir]
#   (about 2 GB of memory and 2 GB under the temporary folder, removed afterwards)
set -euo pipefail
build="${1:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/bench/summary_bench" --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def pair(prefix, gzip, stat):
    for name, b in runs.items():
        if name.startswith(f"{prefix}/gzip:{gzip}/"):
            return b[f"with_{stat}_s"], b[f"without_{stat}_s"]
    raise KeyError(prefix)
# The least time of each variant shows the cost of the work itself; the median what a save
# beside other work on the machine takes.
for gzip, label in ((0, "uncompressed"), (1, "gzip 1")):
    for stat in ("min", "median"):
        w, wo = pair("BM_Save", gzip, stat)
        extra = (w / wo - 1) * 100
        verdict = "met" if extra < 5 else "MISSED"
        print(f"save 1e8 samples, {label:12s} {stat:6s} {w:7.3f} s with summary, {wo:7.3f} s "
              f"without: {w / wo:5.3f} x ({extra:+5.1f} %)  target < +5 %: {verdict}")
for gzip, label in ((0, "uncompressed"), (1, "gzip 1")):
    for stat in ("min", "median"):
        w, wo = pair("BM_Read", gzip, stat)
        print(f"read 1e8 samples, {label:12s} {stat:6s} {w:7.3f} s checked,      {wo:7.3f} s "
              f"unread:  {w / wo:5.3f} x ({(w / wo - 1) * 100:+5.1f} %)")
def ms(prefix):
    for name, b in runs.items():
        if name.startswith(prefix):
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            return b["real_time"] * scale
    raise KeyError(prefix)
crc = ms("BM_ChecksumOnly")
for label, prefix in (("summary from samples (levels + CRC)", "BM_SummaryFromSamples"),
                      ("CRC-32 alone (worker threads)", "BM_ChecksumOnly"),
                      ("levels alone (one thread)", "BM_LevelsOnlyOneThread")):
    t = ms(prefix)
    print(f"{label:40s} {t:8.1f} ms for 1e8 samples  {t / crc:5.2f} x CRC alone")
PY
