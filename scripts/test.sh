#!/usr/bin/env bash
# Installs what the project needs, then builds and runs every test: the release build (unit, fuzz-seed
# replay and integration tests), the address+undefined sanitizer build (unit tests), and the thread
# sanitizer build (the threaded units). The sanitizer trees build only the tests they run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

echo "== release build"
"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$top/build" && ctest -j2 --output-on-failure -LE threads)

echo "== address + undefined sanitizers"
DOMIVO_TARGETS=domivo_unit_tests "$top/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DDOMIVO_SANITIZE=address,undefined -DDOMIVO_BENCH=OFF
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -j2 --output-on-failure -L unit)

echo "== thread sanitizer"
DOMIVO_TARGETS=domivo_threaded_tests "$top/scripts/build.sh" build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOMIVO_SANITIZE=thread -DDOMIVO_BENCH=OFF
(cd "$top/build-tsan" && TSAN_OPTIONS=halt_on_error=1 ctest -j2 --output-on-failure -L threads)
echo "== all tests passed"
