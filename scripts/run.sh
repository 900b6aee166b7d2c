#!/usr/bin/env bash
# Installs what the project needs, builds the service and runs it in the foreground from the
# repository root on its built-in defaults (data in ./data, logs in the working directory). Ctrl-C stops it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Only what the service needs: the executable and the pack tool, not the tests and benchmarks.
DOMIVO_TARGETS="domivo packDB" "$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$top"
mkdir -p data
exec "$top/build/domivo" Listener Listener "$top/ServiceLog.log"
