#!/usr/bin/env bash
# Installs the Debian packages Orvalis needs to build, test and run.
# Only missing packages are installed, so a second run is quick and needs no network.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  # Qt 5
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qt5-image-formats-plugins
  # file formats and maths
  libhdf5-dev libdeflate-dev libyaml-cpp-dev libfftw3-dev libboost-dev libgmp-dev
  # logging and formatting
  libspdlog-dev libfmt-dev
  # plotting and the script editor
  libqcustomplot-dev libqscintilla2-qt5-dev
  # embedded Python and the tests that read and write files as outside tools do
  pybind11-dev python3-dev python3-numpy python3-h5py python3-pandas
  # tests and benchmarks; Icarus Verilog writes the value change dumps the tests read, poppler's
  # pdftoppm draws the printed pages the tests look at
  libgtest-dev libgmock-dev libbenchmark-dev iverilog poppler-utils
  # icons compiled into the program, and a font for the images drawn at build time
  oxygen-icon-theme fonts-dejavu-core
  # running the GUI without a display
  xvfb xauth
)

# Optional: the outside tools the format benchmarks compare against: R's CSV reader, and
# GTKWave's vcd2fst for value change dumps. Installed only with `scripts/install-deps.sh --bench`.
BENCH_PACKAGES=(r-cran-data.table gtkwave)
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=("${BENCH_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
