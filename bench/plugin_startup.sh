#!/bin/sh
# Start-up cost of a plug-in package: runs build/bench/plugin_startup with examples/plugins
# installed in a temporary program folder, several times, and prints the median load time of
# the package (target: under 50 ms) with its ratio to the interpreter start of the same runs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bench/plugin_startup}
runs=${RUNS:-9}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r "$root/examples/plugins" "$dir/plugins"
export HOME="$dir/home"
mkdir -p "$HOME"
i=0
while [ "$i" -lt "$runs" ]; do
  "$bin" "$dir" 2>/dev/null | grep '^plugin_load_ms'
  i=$((i + 1))
done | /usr/bin/python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin]
load = statistics.median(float(r[1]) for r in rows)
interp = statistics.median(float(r[3]) for r in rows)
print("plugin package load: median %.1f ms over %d runs (target < 50 ms); "
      "interpreter start median %.1f ms; ratio %.3f" % (load, len(rows), interp, load / interp))
'
