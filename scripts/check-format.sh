#!/usr/bin/env bash
# Fails, naming each file, when a C++ file git tracks is not formatted as
# .clang-format says; `clang-format -i FILE` formats one.
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${#unformatted[@]}" -ne 0 ]; then
  printf 'check-format: not formatted (clang-format -i FILE formats it):\n' >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: every C++ file is formatted"
