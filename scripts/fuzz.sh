#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, starting from the
# corpus kept in fuzz/corpus/<name>/. New inputs go to a scratch copy; a
# finding stops the run, and its input is left beside the build as crash-*.
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)

status=0
for corpus in "$root"/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  target="$build_dir/fuzz/${name}_fuzz"
  [ -x "$target" ] || { echo "fuzz: $target is not built" >&2; status=1; continue; }
  scratch="$build_dir/fuzz-corpus/$name"
  mkdir -p "$scratch"
  cp -n "$corpus"* "$scratch"/ 2>/dev/null || true
  echo "== $name: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$build_dir/crash-$name-" \
        "$scratch" 2>"$build_dir/fuzz-$name.log"; then
    echo "fuzz: $name found a failure; see $build_dir/fuzz-$name.log" >&2
    status=1
  fi
  grep -E '^Done [0-9]+ runs' "$build_dir/fuzz-$name.log" || tail -3 "$build_dir/fuzz-$name.log"
done
exit $status
