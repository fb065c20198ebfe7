#!/usr/bin/env bash
# Every test: C++ unit tests, the web application's unit and browser tests,
# the end-to-end tests of the built program under Xvfb, and the C++ unit tests
# once more under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
asan=${2:-build-asan}
jobs=$(nproc)

echo "== C++ unit tests"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "== web unit tests"
(cd web && npm test --silent)

echo "== web browser tests"
(cd web && npm run --silent test:browser)

echo "== end-to-end tests"
VLT_BUILD_DIR="$PWD/$build" python3 -m unittest discover -s shell/tests/e2e -p 'test_*.py' -v

echo "== C++ unit tests under ASan + UBSan"
cmake -S shell -B "$asan" -G Ninja -DVLT_SANITIZE=ON -DVLT_BUILD_FRONTEND=OFF -DVLT_BENCH=OFF >/dev/null
cmake --build "$asan"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs"
