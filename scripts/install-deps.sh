#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tarnwick needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root (apt-get needs it)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# 32-bit Wine runs the cross-built Windows deliverables.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

packages=(
  # native build and tests
  build-essential cmake pkg-config python3 googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # managed runtime for the dialog bridge and the plate dialog
  mono-devel libmono-2.0-dev libmono-system-windows-forms4.0-cil libgdiplus xvfb xauth x11-apps x11-utils imagemagick
  fonts-ipafont-gothic  # a Japanese font for the plate dialog's labels
  # Windows cross build, run under Wine
  g++-mingw-w64-i686 mingw-w64-tools wine wine32:i386
  # the real host: PDF and PostScript libraries
  libmupdf-dev libgs-dev libqpdf-dev liblcms2-dev qpdf ghostscript icc-profiles-free poppler-utils
  libgs-common  # the default working CMYK profile, default_cmyk.icc
  libjpeg-dev libopenjp2-7-dev libjbig2dec0-dev libfreetype-dev libharfbuzz-dev libgumbo-dev libmujs-dev zlib1g-dev
)

stamp=/var/lib/tarnwick-deps.stamp
wanted="$(printf '%s\n' "${packages[@]}" | sort | tr '\n' ' ')"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  exit 0
fi

apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
echo "$wanted" > "$stamp"
