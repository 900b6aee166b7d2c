#!/usr/bin/env bash
# Configures and builds one build tree with Ninja. Usage: scripts/build.sh <build dir> [cmake options...]
# Set DOMIVO_TARGETS to build only those targets (space-separated) instead of everything.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
# The compiler cache keys on paths relative to the checkout, so a fresh clone elsewhere reuses it.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"
cmake -G Ninja -S "$top" -B "$top/$dir" "$@" >/dev/null
# shellcheck disable=SC2086
cmake --build "$top/$dir" -j2 ${DOMIVO_TARGETS:+--target $DOMIVO_TARGETS}
