#!/usr/bin/env bash
# Runs a command under xvfb-run on a display of its own. Many tests start at
# once: each begins its search for a free display at a random number, since
# two xvfb-run searches from the same number can meet on one display.
exec xvfb-run --server-num=$((100 + RANDOM % 30000)) --auto-servernum \
  --server-args="-screen 0 1024x768x24" "$@"
