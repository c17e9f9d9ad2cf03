#!/usr/bin/env bash
# Sets up, builds (warnings are errors) and runs every test: once in a debug build, once
# more with AddressSanitizer and UndefinedBehaviorSanitizer (screens and services dropped
# mid-request must neither crash nor leak), then runs every fuzz target over its seed
# corpus for a short fixed number of runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

BUILD_DIR=build-test BUILD_TYPE=Debug CMAKE_ARGS="-DVELDO_WERROR=ON ${CMAKE_ARGS:-}" scripts/setup.sh
ctest --test-dir build-test --output-on-failure -j2 --timeout 600
# run.sh on that build: headless with the demo services, and what it leaves behind
BUILD_DIR=build-test BUILD_TYPE=Debug CMAKE_ARGS="-DVELDO_WERROR=ON ${CMAKE_ARGS:-}" tests/scripts/test_run_sh.sh

BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_ARGS="-DVELDO_WERROR=ON -DVELDO_ASAN=ON -DVELDO_UBSAN=ON ${CMAKE_ARGS:-}" scripts/setup.sh
# QtWebEngine's own Chromium code frees some objects through a base of another size, which
# AddressSanitizer's interposed operator delete reports; that check is left to Chromium
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}new_delete_type_mismatch=0"
# LeakSanitizer needs to stop the process's threads; where the sandbox forbids that,
# keep the address checks and say that leak checks are off
probe_log="$(mktemp)"
if ! QT_QPA_PLATFORM=offscreen build-asan/bin/test_movie_records >/dev/null 2>"$probe_log" \
   && grep -q "LeakSanitizer has encountered a fatal error" "$probe_log"; then
  echo "LeakSanitizer cannot run on this machine: leak checks are off for this run"
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
rm -f "$probe_log"
ctest --test-dir build-asan --output-on-failure -j2 --timeout 600

scripts/windows-host.sh
scripts/fuzz.sh -runs=20000
