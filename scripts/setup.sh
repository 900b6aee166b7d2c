#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run, test and benchmark.
# Idempotent: apt-get skips what is already installed. Run as root (or through sudo).
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang clang-format libclang-rt-dev
  # libraries
  libsqlite3-dev sqlite3 libmsgpack-cxx-dev
  libboost-dev libboost-system-dev
  libcurl4-openssl-dev libpugixml-dev libstrophe-dev libsodium-dev libxml2-dev
  zlib1g-dev libical-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-aiosmtpd python3-cryptography python3-slixmpp prosody chromium wrk linux-perf
  python3-icalendar python3-dateutil python3-selenium chromium-driver nodejs python3-caldav
  # reads the QR code of the settings page in its browser test
  zbar-tools
  # date expressions for the calendar's date script
  perl libdate-manip-perl
  # the Debian package (scripts/package.sh) and its install test in a fresh Debian root
  dpkg-dev lintian debootstrap
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# axe-core, which the browser tests load into the pages, from the npm registry at the version the
# lock file names. npm comes with Debian's nodejs on some machines and separately on others.
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y --no-install-recommends npm
fi
top=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$top/testing/node_modules/axe-core/axe.min.js" ]; then
  (cd "$top/testing" && npm ci --no-audit --no-fund --loglevel=error)
fi
