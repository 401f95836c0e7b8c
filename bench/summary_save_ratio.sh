#!/usr/bin/env bash
# Runs the stored-summary benchmark once and prints, measured in the same run: the time to save
# 100 million samples (four signals) as HDF5 with the min/max summaries against without them,
# uncompressed and with gzip level 1 (target: under 5 % more), the time to read such a file with
# the summaries checked and adopted against with them unread, and the parts of the summary's
# work against the checksum alone. The saves include the sync to the disk that every save ends
# with, so their figures depend on the disk as much as on the processor.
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
def run(prefix, gzip):
    for name, b in runs.items():
        if name.startswith(f"{prefix}/gzip:{gzip}/"):
            return b
    raise KeyError(prefix)
# Each iteration runs both variants back to back; the median of their ratios is the figure (other
# work on the machine slows both runs of an iteration alike). The least and the median time of
# each variant are shown beside it.
def line(what, label, b, with_label, without_label, target=None):
    ratio = b["ratio_median"]
    verdict = ""
    if target is not None:
        verdict = f"  target < +{target} %: " + ("met" if (ratio - 1) * 100 < target else "MISSED")
    print(f"{what} 1e8 samples, {label:12s} {ratio:5.3f} x ({(ratio - 1) * 100:+5.1f} %){verdict}")
    for stat in ("min", "median"):
        print(f"    {stat:6s} {b[f'with_{stat}_s']:7.3f} s {with_label}, "
              f"{b[f'without_{stat}_s']:7.3f} s {without_label}")
for gzip, label in ((0, "uncompressed"), (1, "gzip 1")):
    line("save", label, run("BM_Save", gzip), "with summary", "without", 5)
for gzip, label in ((0, "uncompressed"), (1, "gzip 1")):
    line("read", label, run("BM_Read", gzip), "checked", "unread")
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
