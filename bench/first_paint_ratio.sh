#!/usr/bin/env bash
# Opens long recordings in the main window (offscreen) and prints, measured in the same run: the
# time to the first painted rows of a file of 1e7 and of 1e9 samples (uncompressed and gzip 1)
# and their ratio (target <= 1.5, each < 0.5 s), the same for 1e7 samples read whole before the
# paint (as before), and the rate of the background read that follows (target >= 3 GB/s for
# uncompressed samples). The files are made in a private folder and removed afterwards (1e9
# samples take 8 GB of disk uncompressed); LARGE=4000000000 tries 4e9 samples (32 GB). The
# first paints are the medians of RUNS (5) opens of each file, interleaved. Then the long file
# without a stored summary and a CSV file of CSV_ROWS (5e7, 1.2 GB) rows of the same samples:
# their first paint (target < 0.5 s) and background read (target >= 3 GB/s for the HDF5 file).
# Usage: bench/first_paint_ratio.sh [build-dir]
set -euo pipefail
build="${1:-build}"
small=10000000
large="${LARGE:-1000000000}"
dir="$(mktemp -d "${TMPDIR:-/var/tmp}/orv-first-paint.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
tool="$build/bench/first_paint"
# The program's settings and temporary sample files stay in the private folder.
export HOME="$dir/home" XDG_CACHE_HOME="$dir/home/.cache" XDG_CONFIG_HOME="$dir/home/.config"
mkdir -p "$HOME"
field() { grep "^$1=" | cut -d= -f2; }
for kind in plain gzip; do
  opt=(); [ "$kind" = gzip ] && opt=(--gzip 1)
  "$tool" make "$dir/small-$kind.hdf5" "$small" "${opt[@]}"
  "$tool" make "$dir/large-$kind.hdf5" "$large" "${opt[@]}"
  sync
  # The first paints alone, RUNS times each, interleaved: their medians give the ratio (one
  # open varies by a fifth and more on a shared machine). Then one whole run of the long file
  # for the background read and the steps after it.
  paints=""
  for _ in $(seq "${RUNS:-5}"); do
    for f in small large; do
      t="$(ORV_FIRST_PAINT_ONLY=1 "$tool" open "$dir/$f-$kind.hdf5" | field first_paint_s)"
      paints="$paints $f=$t"
    done
  done
  l_out="$("$tool" open "$dir/large-$kind.hdf5")"
  f_out="$("$tool" open "$dir/small-$kind.hdf5" --full)"
  /usr/bin/python3 - "$kind" "$small" "$large" "$paints" "$l_out" "$f_out" <<'PY'
import statistics, sys
kind, small, large = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def parse(text):
    return {k: float(v) for k, v in (l.split("=") for l in text.splitlines() if "=" in l)}
runs = {"small": [], "large": []}
for item in sys.argv[4].split():
    name, value = item.split("=")
    runs[name].append(float(value))
s = {"first_paint_s": statistics.median(runs["small"])}
l, f = parse(sys.argv[5]), parse(sys.argv[6])
l["first_paint_s"] = statistics.median(runs["large"])
ratio = l["first_paint_s"] / s["first_paint_s"]
def verdict(ok): return "met" if ok else "MISSED"
print(f"[{kind}] first paint (median of {len(runs['small'])} runs) {small:.0e} samples: "
      f"{s['first_paint_s']*1000:8.1f} ms   "
      f"{large:.0e} samples: {l['first_paint_s']*1000:8.1f} ms   ratio {ratio:5.2f} "
      f"(target <= 1.5: {verdict(ratio <= 1.5)}; < 500 ms: {verdict(l['first_paint_s'] < 0.5)})")
print(f"[{kind}] reference, {small:.0e} samples read whole before the paint: "
      f"{f['first_paint_s']*1000:8.1f} ms")
rate = l["read_gb_s"]
target = f"target >= 3 GB/s: {verdict(rate >= 3)}" if kind == "plain" else "no target"
print(f"[{kind}] background read of {large:.0e} samples: {l['read_s']:7.2f} s = {rate:5.2f} GB/s "
      f"({target}); peak resident {l['peak_rss_mb']:.0f} MB (file pages included), own memory "
      f"at most {l['peak_anon_mb']:.0f} MB")
print(f"[{kind}] zoom and scroll steps on {large:.0e} samples afterwards: worst repaint "
      f"{l['repaint_max_ms']:.1f} ms, mean {l['repaint_mean_ms']:.1f} ms "
      f"(target < 100 ms: {verdict(l['repaint_max_ms'] < 100)})")
PY
  rm -f "$dir"/*.hdf5
done
# Without a stored summary (as other programs write files) and as text: the first paint (the
# median of RUNS), marked incomplete, and the background read that makes it exact.
"$tool" make "$dir/nosum.hdf5" "$large" --no-summary
"$tool" make-csv "$dir/text.csv" "${CSV_ROWS:-50000000}"
sync
for f in nosum.hdf5 text.csv; do
  paints=""
  for _ in $(seq "${RUNS:-5}"); do
    paints="$paints $(ORV_FIRST_PAINT_ONLY=1 "$tool" open "$dir/$f" | field first_paint_s)"
  done
  whole="$("$tool" open "$dir/$f" --full | field first_paint_s)"
  out="$("$tool" open "$dir/$f")"
  /usr/bin/python3 - "$f" "$(stat -c %s "$dir/$f")" "$paints" "$whole" "$out" <<'PY'
import statistics, sys
name, size, paints, whole = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(), float(sys.argv[4])
out = {k: float(v) for k, v in (l.split("=") for l in sys.argv[5].splitlines() if "=" in l)}
first = statistics.median(float(p) for p in paints)
def verdict(ok): return "met" if ok else "MISSED"
print(f"[{name}] {size / 1e9:.2f} GB: first paint (median of {len(paints)} runs, marked incomplete) "
      f"{first * 1000:7.1f} ms (target < 500 ms: {verdict(first < 0.5)}); read whole before the "
      f"paint: {whole * 1000:7.1f} ms")
rate = size / out["read_s"] / 1e9
target = f"target >= 3 GB/s: {verdict(rate >= 3)}" if name.endswith(".hdf5") else "no target"
print(f"[{name}] background read: {out['read_s']:7.2f} s = {rate:5.2f} GB/s of the file ({target}); "
      f"worst repaint afterwards {out['repaint_max_ms']:.1f} ms")
PY
  rm -f "$dir/$f"
done
