#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tarnwick needs.
# Safe to run again: when every package is installed it does nothing, and
# then needs no root either; apt-get (as root) only when some are missing.
set -euo pipefail

packages=(
  # native build and tests
  build-essential cmake pkg-config python3 googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  # managed runtime for the dialog bridge and the plate dialog
  mono-devel libmono-2.0-dev libmono-system-windows-forms4.0-cil libgdiplus xvfb xauth x11-apps x11-utils imagemagick
  fonts-ipafont-gothic  # a Japanese font for the plate dialog's labels
  # Windows cross build, run under Wine
  g++-mingw-w64-i686 mingw-w64-tools wine wine32:i386
  # the real host: PDF and PostScript libraries
  libmupdf-dev libgs-dev libqpdf-dev liblcms2-dev qpdf ghostscript icc-profiles-free poppler-utils
  libgs-common  # the default working CMYK profile, default_cmyk.icc
  fonts-urw-base35 fonts-dejavu-core  # font programs the fixtures of text embed
  libjpeg-dev libopenjp2-7-dev libjbig2dec0-dev libfreetype-dev libharfbuzz-dev libgumbo-dev libmujs-dev zlib1g-dev
  nlohmann-json3-dev  # the JSON of the report and of the ink listing
  # the installed manual page, read by its test
  man-db groff-base
)

missing=()
for package in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)"
  [ "$status" = installed ] || missing+=("$package")
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing: ${missing[*]}" >&2
  echo "install-deps: install them as root: sudo bash scripts/install-deps.sh (or sudo make deps)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# 32-bit Wine runs the cross-built Windows deliverables.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
