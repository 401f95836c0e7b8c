#!/usr/bin/env bash
# Builds every test with GCC's address and undefined-behaviour sanitizers in build-asan/ and
# runs the whole test suite there (leaks checked too, with scripts/lsan.supp for the libraries
# that never tear down). The Python tests load the instrumented module into the system's
# interpreter, which needs the sanitizers' runtimes preloaded.
#   scripts/run-sanitizers.sh [ctest arguments ...]
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython3_EXECUTABLE=/usr/bin/python3 -DORV_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
# The build runs programs of its own (the images it draws); Qt leaves objects at their exit.
ASAN_OPTIONS=detect_leaks=0 cmake --build build-asan -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-asan
status=0
ctest -j "$(nproc)" --timeout 900 --output-on-failure -E '^python\.' "$@" || status=1
LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" \
  ctest -j "$(nproc)" --timeout 900 --output-on-failure -R '^python\.' "$@" || status=1
exit $status
