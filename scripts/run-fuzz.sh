#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a while.
#   scripts/run-fuzz.sh [seconds per target, default 300] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-300}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(csv_fuzz piscope_fuzz); fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython3_EXECUTABLE=/usr/bin/python3 -DORV_BUILD_FUZZ=ON -DORV_BUILD_TESTS=OFF \
  -DORV_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j2 --target "${targets[@]}"

for t in "${targets[@]}"; do
  kind="${t%_fuzz}"
  work="build-fuzz/corpus-$kind"
  mkdir -p "$work"
  dict=()
  if [ -f "fuzz/$kind.dict" ]; then dict=(-dict="fuzz/$kind.dict"); fi
  echo "== $t for ${secs}s"
  "build-fuzz/fuzz/$t" "${dict[@]}" -max_total_time="$secs" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$work" "fuzz/corpus/$kind"
done
