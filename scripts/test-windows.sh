#!/usr/bin/env bash
# Cross-builds Tarnwick for 32-bit Windows and runs its tests under Wine.
#   scripts/test-windows.sh [build directory, default build-win32]
# Fails when configuring, building or any test fails.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build-win32}"
case "$build_dir" in
  /*) ;;
  *) build_dir="$root/$build_dir" ;;
esac
jobs="${JOBS:-$(nproc)}"

# Wine needs no display for the tests; never let it open windows on one.
unset DISPLAY WAYLAND_DISPLAY

cmake -S "$root" -B "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_BUILD_MANAGED=OFF \
  -DTARNWICK_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" -j "$jobs"
# Wine 8 now and then ends a finished program with a segmentation fault of its
# own as the process exits (seen about once in a thousand runs): a test that
# fails is run once more, and only a second failure counts.
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --repeat until-pass:2
