#!/usr/bin/env bash
# Runs the signal editor benchmark once and prints, measured in the same run: each operation
# over 100 million samples (a Make after an Undo, with its undo snapshot and the summary rebuild)
# and Undo against a plain copy of the samples into fresh memory (what the first Make on a signal
# pays for its snapshot) and against the 0.5 s target, the snapshot's size against the span's,
# and colouring 5,000 script lines against the 100 ms target and against laying the text out.
# Usage: bench/editor_ratio.sh [build-dir]   (needs about 2 GB of memory)
set -euo pipefail
build="${1:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/bench/editor_bench" --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ms(name, kind="real_time"):
    b = runs[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b[kind] * scale
# Wall time against the target; CPU time beside it shows how much of the wall time the machine
# gave the benchmark (on a busy machine the two part).
def line(label, name, ref, target):
    value = ms(name)
    verdict = "met" if value < target else "MISSED"
    print(f"{label:40s} {value:9.1f} ms ({ms(name, 'cpu_time'):7.1f} CPU)  "
          f"{value / ref:5.2f} x copy  target < {target:g} ms: {verdict}")
copy_name = "BM_PlainCopy/iterations:5/real_time"
copy = ms(copy_name)
print(f"{'plain copy of 1e8 samples (reference)':40s} {copy:9.1f} ms ({ms(copy_name, 'cpu_time'):7.1f} CPU)")
for i, op in enumerate(["Constant", "Offset", "Multiply", "Ramp"]):
    name = f"BM_EditMake/op:{i}/iterations:5/real_time"
    line(f"{op} over 1e8 samples", name, copy, 500)
    print(f"{'  snapshot / span size':40s} {runs[name]['snapshot_per_span']:9.2f}")
line("Undo over 1e8 samples", "BM_EditUndo/iterations:5/real_time", copy, 500)
hl = ms("BM_Highlight5000Lines/real_time")
plain = ms("BM_PlainText5000Lines/real_time")
verdict = "met" if hl < 100 else "MISSED"
hl_cpu = ms("BM_Highlight5000Lines/real_time", "cpu_time")
print(f"{'highlight 5000 lines':40s} {hl:9.1f} ms ({hl_cpu:7.1f} CPU)  {hl / plain:5.2f} x plain text  "
      f"target < 100 ms: {verdict}")
PY
