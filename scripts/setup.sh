#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs what is missing on a Debian 12
# machine, then configures and builds the project (in build/ unless the
# caller sets BUILD_DIR).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${ROOT}/build"
BUILD_TYPE=Release
CMAKE_OPTIONS=()

PACKAGES=(
  g++ cmake make ninja-build pkg-config
  # Compiles are cached (ccache) and the test programs linked with lld when these are there.
  ccache lld
  qt6-base-dev qt6-image-formats-plugins
  librsvg2-bin desktop-file-utils appstream
  libvips-dev liblcms2-dev libexif-dev libtiff-dev
  libturbojpeg0-dev libjpeg-turbo-progs
  libxcb1-dev
  libbenchmark-dev
  fonts-noto-color-emoji
  xvfb xauth
  # The print tests read the PDFs they print back with pdfimages and pdftoppm.
  poppler-utils
  dbus-daemon
)

# Only the fuzzer needs clang and its libFuzzer runtime.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# Only the benchmarks need Pillow: their yardstick for resampling and GIF saving.
BENCH_PACKAGES=(python3-pil)

# Installs PACKAGES and any further packages given as arguments.
install_missing_packages() {
  local missing=()
  for package in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Arguments go to the build step (for example --target quorvane).
configure_and_build() {
  # Ninja keeps every core busy across the targets; a build folder made
  # before keeps the generator it was made with.
  local generator=()
  [ -f "$BUILD_DIR/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake "${generator[@]}" -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${CMAKE_OPTIONS[@]}" >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)" "$@"
}
