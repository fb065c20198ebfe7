#!/usr/bin/env bash
# Every test: C++ unit tests, the web application's unit and browser tests,
# the end-to-end tests of the built program under Xvfb, a short run of the
# fuzz harnesses, and the C++ unit and
# end-to-end tests once more under AddressSanitizer + UndefinedBehaviorSanitizer. Every suite
# runs even when an earlier one failed; the status tells whether all passed.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
asan=${2:-build-asan}
jobs=$(nproc)
failed=()

step() {
  local name=$1
  shift
  echo "== $name"
  "$@" || failed+=("$name")
}

# The same C++ tests and end-to-end tests once more, built with the sanitizers.
# Leaks are looked for in the unit tests; the program's GTK and WebKit keep
# memory to the end of the process, so not there.
sanitizers="UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
asan_build() {
  cmake -S shell -B "$asan" -G Ninja -DVLT_SANITIZE=ON -DVLT_BUILD_FRONTEND=OFF -DVLT_BENCH=OFF >/dev/null &&
    cmake --build "$asan"
}

step "C++ unit tests" ctest --test-dir "$build" --output-on-failure -j "$jobs"
step "web unit tests" bash -c "cd web && npm test --silent"
step "web browser tests" bash -c "cd web && npm run --silent test:browser"
step "end-to-end tests" env VLT_BUILD_DIR="$PWD/$build" \
  python3 -m unittest discover -s shell/tests/e2e -p 'test_*.py' -v
# The web view composites or not depending on the display's GL: the whole
# suite runs on the path chosen here, this subset on the other one.
other_path=(test_foundation.StartPage.test_start_page_policy_window_storage_and_close test_exports
  test_services.Drop test_services.Dialogs)
step "end-to-end subset on the other rendering path" env VLT_E2E_OTHER_PATH=1 PYTHONPATH=shell/tests/e2e \
  VLT_BUILD_DIR="$PWD/$build" python3 -m unittest -v "${other_path[@]}"
# The libFuzzer harnesses, a short run of each (a minute in all).
step "fuzz harnesses" scripts/fuzz.sh 12
step "sanitizer build" asan_build
step "C++ unit tests under ASan + UBSan" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "$sanitizers" \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs"
step "end-to-end tests under ASan + UBSan" env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$sanitizers" \
  VLT_BUILD_DIR="$PWD/$asan" python3 -m unittest discover -s shell/tests/e2e -p 'test_*.py'

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all test suites passed"
