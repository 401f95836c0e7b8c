#!/usr/bin/env bash
# Runs the measurement benchmark once and prints, measured in the same run: the cost of the
# measurements of 20 rows of 10 million samples per cursor move against the plain pass over
# each span, the next level crossing in 100 million samples against a plain scan, and the next
# edge among 10 million transitions, each against its target. Then the widget benchmark's
# cursor move in a focused graph cell with and without the Measurements panel open (offscreen,
# everything painted): the difference is the panel's GUI-thread time per cursor move.
# Usage: bench/measure_ratio.sh [build-dir]   (needs about 3 GB of memory)
set -euo pipefail
build="${1:-build}"
out="$(mktemp)"
gui="$(mktemp)"
trap 'rm -f "$out" "$gui"' EXIT
"$build/bench/measure_bench" --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null
"$build/bench/widgets_bench" --benchmark_filter='BM_CursorMove' --benchmark_min_time=2 \
  --benchmark_out="$gui" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$out" "$gui" <<'PY'
import json, sys
runs = {b["name"]: b for f in sys.argv[1:] for b in json.load(open(f))["benchmarks"]}
def ms(name):
    b = runs[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["cpu_time"] * scale
def line(label, value, target=None):
    verdict = "" if target is None else ("  target < %g ms: %s" % (target, "met" if value < target else "MISSED"))
    print(f"{label:46s} {value:10.4f} ms (CPU){verdict}")
fast20 = ms("BM_MeasureRowsSummary/20")
plain20 = ms("BM_MeasureRowsPlainPass/20/iterations:20")
line("20 analog rows, one cursor move (summaries)", fast20, 2)
line("10 analog + 10 binary rows, one cursor move", ms("BM_MeasureRowsSummary/10"), 2)
line("20 analog rows, plain pass over each span", plain20)
print(f"{'speed-up':46s} {plain20 / fast20:10.1f} x")
cross = ms("BM_NextCrossingSummary")
scan = ms("BM_NextCrossingPlainScan/iterations:5")
line("next crossing in 1e8 samples (summary)", cross, 10)
line("next crossing in 1e8 samples (plain scan)", scan)
print(f"{'speed-up':46s} {scan / cross:10.1f} x")
line("next edge among 1e7 transitions", ms("BM_NextEdge/0"), 1)
line("next rising edge among 1e7 transitions", ms("BM_NextEdge/1"), 1)
plain_move = ms("BM_CursorMove")
measured_move = ms("BM_CursorMoveMeasured")
line("cursor move, 20 rows painted, panel closed", plain_move)
line("cursor move, 20 rows painted, panel open", measured_move)
line("panel's share of a cursor move", measured_move - plain_move, 2)
line("sums of 1e7 samples, built once", ms("BM_SummaryBuild/0/iterations:3"))
line("summary of 1e7 transitions, built once", ms("BM_SummaryBuild/1/iterations:3"))
PY
