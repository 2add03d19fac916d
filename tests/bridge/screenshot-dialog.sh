#!/usr/bin/env bash
# Shows the real plate dialog under Xvfb and saves a screenshot of its window:
#   tests/bridge/screenshot-dialog.sh <build directory> <png file> [en|ja]
# Needs Xvfb, xauth, xwininfo and ImageMagick's import. The display is found as
# the tests find theirs, so it never meets one of a test run.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"

build_dir="$(cd "$1" && pwd)"
png="$(realpath -m "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The dialog fills in its answers at once and stays on screen for the delay.
export TARNPANEL_ANSWER=cancel
export TARNPANEL_DELAY_MS=6000
export TARNPANEL_PLATES="Cyan|Magenta|Black|PANTONE 185 C|特色 金赤 DIC 156 (パッケージ用 高濃度インキ・ニス下地)"
export TARNPANEL_OUT_FOLDER="/srv/prepress/Flyer/Separations"
export XDG_CACHE_HOME="$work/cache"
export TARNPANEL_LANGUAGE="${3:-en}"

"$here/with-display.sh" bash -c '
  "$1/tests/bridge/show_plate_dialog" "$1/plug_ins" Cyan Magenta Yellow Black "PANTONE 185 C" "PANTONE 7406 C" \
    "特色 金赤 DIC 156 (パッケージ用 高濃度インキ・ニス下地)" &
  dialog=$!
  window=""
  for _ in $(seq 50); do
    sleep 0.2
    window="$(xwininfo -root -tree | awk "/\"Tarnlet - / { print \$1; exit }")"
    [ -n "$window" ] && break
  done
  if [ -z "$window" ]; then echo "screenshot-dialog: the dialog did not appear" >&2; kill "$dialog"; exit 1; fi
  sleep 1
  import -window "$window" "$2"
  wait "$dialog"
' screenshot "$build_dir" "$png"
echo "saved $png"
