#!/bin/sh
# Runs a Windows program under Wine, as the cross build's test emulator:
#   wine-run.sh program.exe [arguments...]
# with WINEPREFIX and the rest of Wine's environment already set.
#
# The Wine server and Wine's system processes are started first, apart from
# the program's output: started by the program itself, they would inherit its
# output and hold it open until the server ends, seconds after the program,
# and CTest (like any caller reading the output) waits for that.
set -e
wine="${TARNWICK_WINE:-wine}"
wineserver="${TARNWICK_WINESERVER:-wineserver}"
# Starting a server fails at once when the prefix has one already. It stays
# ten seconds after its last program, for the next test.
if "$wineserver" -p10 </dev/null >/dev/null 2>&1; then
  "$wine" wineboot.exe </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
