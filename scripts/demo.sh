#!/usr/bin/env bash
# Separates the shipped sample flyer with the tarnwick host program into
# out/demo/ (emptied first) and prints the files it wrote.
#
# Usage: scripts/demo.sh [BUILD_DIR]   (default: build; it must be built)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
program="$build/tarnwick"
sample="$root/samples/Flyer.pdf"
output="$root/out/demo"

if [ ! -x "$program" ]; then
  echo "demo: $program is not built (run: make build)" >&2
  exit 1
fi

rm -rf "$output"
mkdir -p "$output"
echo "Separating $sample into $output"
status=0
"$program" separate "$sample" --out "$output" || status=$?
echo
echo "Files written:"
(cd "$output" && ls -1)
exit "$status"
