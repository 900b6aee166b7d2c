#!/usr/bin/env bash
# Installs what the project needs, then builds and runs every test: the formatting check, the release
# build (unit, fuzz-seed replay and integration tests), the clang build of the fuzz targets and of
# every library and program (the compiler checks the lock rules there), the address+undefined
# sanitizer build (unit tests), and the thread sanitizer build (the threaded units). The sanitizer
# and clang trees build only what they use.
# Warnings are errors in every tree (DOMIVO_WERROR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

echo "== formatting"
(cd "$top" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

echo "== release build"
"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOMIVO_WERROR=ON
(cd "$top/build" && ctest -j2 --output-on-failure -LE threads)

# Built only: the release tree replays the fuzz seeds and runs the tests. Every library and program is
# compiled here with clang, so -Wthread-safety (an error here) checks every REQUIRES and GUARDED_BY of
# the project's code, not only of what the fuzz targets link.
echo "== clang: fuzz targets, libraries and programs, and the lock rules"
CC=clang CXX=clang++ \
  DOMIVO_TARGETS="domivo_fuzz_targets domivo_libraries domivo domivo_dev domivo_pack packDB domivo_store_seed" \
  "$top/scripts/build.sh" build-fuzz \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOMIVO_FUZZ=ON -DDOMIVO_BENCH=OFF -DDOMIVO_WERROR=ON

echo "== address + undefined sanitizers"
DOMIVO_TARGETS=domivo_unit_tests "$top/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DDOMIVO_SANITIZE=address,undefined -DDOMIVO_BENCH=OFF -DDOMIVO_WERROR=ON
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -j2 --output-on-failure -L unit)

echo "== thread sanitizer"
DOMIVO_TARGETS=domivo_threaded_tests "$top/scripts/build.sh" build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOMIVO_SANITIZE=thread -DDOMIVO_BENCH=OFF -DDOMIVO_WERROR=ON
(cd "$top/build-tsan" && TSAN_OPTIONS=halt_on_error=1 ctest -j2 --output-on-failure -L threads)
echo "== all tests passed"
