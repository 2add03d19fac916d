#!/usr/bin/env bash
# Runs a command on an X display of its own. Many tests start servers at
# once, here and in other checkouts on the machine: the server picks a free
# display number itself (-displayfd), as it binds it, so no two runs can meet
# on one display; a cookie of its own keeps every other run's clients out. It
# listens on the abstract socket only, which a server probing for a free
# number cannot take from another as it can a socket file. It never resets:
# Mono's Windows Forms opens a connection and closes it before its own, and
# a connection that arrives while the server resets is dropped.
set -uo pipefail

work="$(mktemp -d)"
server=""
finish() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT

cookie="$(mcookie)"
touch "$work/server" "$work/client"
# The server takes every cookie of its file, whatever display it names.
xauth -q -f "$work/server" add :0 . "$cookie"
Xvfb -displayfd 3 -auth "$work/server" -nolisten tcp -nolisten unix -noreset -screen 0 1024x768x24 3>"$work/display" 2>"$work/log" &
server=$!
# The number comes, ending in a new line, once the server takes connections.
until [ "$(tail -c 1 "$work/display" 2>/dev/null | od -An -c | tr -d ' ')" = '\n' ]; do
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$work/log" >&2
    echo "with-display: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.05
done
display=":$(tr -d '\n' < "$work/display")"
xauth -q -f "$work/client" add "$display" . "$cookie"
DISPLAY="$display" XAUTHORITY="$work/client" "$@"
