#!/usr/bin/env bash
# Runs the decimation benchmark once and prints how many times faster the summary-based
# decimation is than the plain single pass over the window (both measured in the same run).
# Usage: bench/decimation_ratio.sh [build-dir]
set -euo pipefail
build="${1:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/bench/decimation_bench" --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json --benchmark_min_time=1 >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ms(name):
    b = runs[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["cpu_time"] * scale
plain = ms("BM_GetSlicesPlainPass")
fast = ms("BM_GetSlicesSummary")
build = runs["BM_SummaryBuild"]
print(f"plain pass      {plain:10.3f} ms (CPU)")
print(f"with summary    {fast:10.3f} ms (CPU)")
print(f"speed-up        {plain / fast:10.1f} x")
print(f"summary build   {ms('BM_SummaryBuild'):10.3f} ms (CPU), memory {build['memory_percent']:.2f} % of the samples")
PY
