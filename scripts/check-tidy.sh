#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over our own sources, in parallel, from the
# compile commands of a configured build; fails on any finding.
#   scripts/check-tidy.sh [build directory, default build]
# The tests and the benchmarks are left out: what they exercise is checked.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build}"
case "$build_dir" in
  /*) ;;
  *) build_dir="$root/$build_dir" ;;
esac
jobs="${JOBS:-$(nproc)}"
tidy="$(command -v run-clang-tidy-14 || command -v run-clang-tidy)"

if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "check-tidy: no $build_dir/compile_commands.json: configure the build first" >&2
  exit 1
fi

# clang 14 cannot compile qpdf's JSON.hh against GCC 12's library (a vector
# of an incomplete type), so the files that include qpdf are left to GCC.
mapfile -t sources < <(cd "$root" && git ls-files -- 'Tarnwick/*.cpp' 'bridge/*.cpp' 'consolebridge/*.cpp' \
  'hostapp/*.cpp' 'hostcore/*.cpp' 'platform/posix/*.cpp' 'realhost/*.cpp' 'simhost/*.cpp' |
  xargs grep -L '#include <qpdf/' | sed "s|^|$root/|")

if ! "$tidy" -p "$build_dir" -j "$jobs" -quiet "${sources[@]}" > "$build_dir/clang-tidy.log" 2>&1; then
  grep -E '(warning|error):' "$build_dir/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
  echo "check-tidy: clang-tidy found the faults above (all of its output: $build_dir/clang-tidy.log)" >&2
  exit 1
fi
echo "check-tidy: ${#sources[@]} files, nothing found"
