#!/usr/bin/env bash
# Builds the libFuzzer harnesses (shell/fuzz) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a while:
#   scripts/fuzz.sh [seconds per harness] [build folder]
# `make test` runs each briefly; `make fuzz FUZZ_SECONDS=600` runs longer.
# What the runs learn is kept in <build>/corpus/<harness>, so each run goes on
# from the last; an input that breaks a harness is written to <build>/crashes/
# and fails the run (it then becomes a unit test of the rule it broke).
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-12}
build=${2:-build-fuzz}
harnesses=(command_line base64 file_url assets args)

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "fuzz: clang is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S shell -B "$build" -G Ninja -DVLT_FUZZ=ON -DVLT_TESTS=OFF -DVLT_BENCH=OFF \
  -DVLT_E2E=OFF -DVLT_BUILD_FRONTEND=OFF >/dev/null || exit 1
cmake --build "$build" --target vlt_fuzz || exit 1

failed=()
mkdir -p "$build/crashes"
for h in "${harnesses[@]}"; do
  corpus="$build/corpus/$h"
  mkdir -p "$corpus"
  log="$build/$h.log"
  # A 10 s limit per input makes a hang a finding too.
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/${h}_fuzz" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$build/crashes/$h-" \
    "$corpus" "shell/fuzz/seeds/$h" >"$log" 2>&1; then
    echo "fuzz $h: $(grep -E '^Done [0-9]+ runs' "$log" | tail -1)"
  else
    tail -n 40 "$log"
    echo "fuzz $h: FAILED, input kept in $build/crashes/" >&2
    failed+=("$h")
  fi
done
((${#failed[@]} == 0))
