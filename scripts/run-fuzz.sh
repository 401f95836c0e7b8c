#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a while.
#   scripts/run-fuzz.sh [seconds per target, default 300] [target ...]
# Targets: csv_fuzz, csv_stream_fuzz, piscope_fuzz, hdf5_fuzz, vcd_fuzz (all by default). Each
# one's corpus grows in build-fuzz/corpus-<kind>; its seeds are fuzz/corpus/<kind> (the HDF5
# seeds are made by fuzz/make_hdf5_seeds.py into build-fuzz/seeds-hdf5). Findings are written as
# crash-*, leak-*, oom-* or timeout-* files into build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-300}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(csv_fuzz csv_stream_fuzz piscope_fuzz hdf5_fuzz vcd_fuzz); fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython3_EXECUTABLE=/usr/bin/python3 -DORV_BUILD_FUZZ=ON -DORV_BUILD_TESTS=OFF \
  -DORV_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j2 --target "${targets[@]}"

for t in "${targets[@]}"; do
  kind="${t%_fuzz}"
  work="build-fuzz/corpus-$kind"
  mkdir -p "$work"
  seeds=()
  if [ -d "fuzz/corpus/$kind" ]; then seeds+=("fuzz/corpus/$kind"); fi
  if [ "$kind" = hdf5 ]; then
    /usr/bin/python3 fuzz/make_hdf5_seeds.py build-fuzz/seeds-hdf5
    seeds+=(build-fuzz/seeds-hdf5)
  fi
  options=()
  if [ -f "fuzz/$kind.dict" ]; then options+=(-dict="fuzz/$kind.dict"); fi
  # The stream's target starts from the CSV seeds and words as well.
  if [ "$kind" = csv_stream ]; then seeds+=(fuzz/corpus/csv); options+=(-dict=fuzz/csv.dict); fi
  sanitizers=()
  if [ "$kind" = hdf5 ]; then
    # The HDF5 library is not instrumented: it takes sizes from the file and counts on malloc
    # failing for absurd ones (as it does outside the sanitizer), and its error paths leak small
    # blocks (fuzz/hdf5.supp). Real memory use stays bounded by -rss_limit_mb. Some damaged
    # global heaps make the library's own attribute read loop for good: such inputs are kept as
    # timeout-* files while fuzzing goes on in a fresh process (-fork); others make it copy a
    # global heap object of a length the file claims (H5HG_read): crash-* files, to be looked at
    # one by one, as fuzzing goes on past them (-ignore_crashes).
    sanitizers=(ASAN_OPTIONS=allocator_may_return_null=1 LSAN_OPTIONS=suppressions=fuzz/hdf5.supp)
    options+=(-malloc_limit_mb=1048576 -fork=1 -ignore_timeouts=1 -ignore_crashes=1)
  fi
  echo "== $t for ${secs}s"
  env "${sanitizers[@]}" "build-fuzz/fuzz/$t" "${options[@]}" -max_total_time="$secs" \
    -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/ "$work" "${seeds[@]}"
done
