#!/usr/bin/env bash
# Sets up, builds (warnings are errors) and runs every test: once in a debug build, once
# more with AddressSanitizer and UndefinedBehaviorSanitizer (screens and services dropped
# mid-request must neither crash nor leak), then the Windows host's programs under Wine,
# then every fuzz target over its seed corpus for a short fixed number of runs. A test
# that skips fails the run unless tests/allowed_skips.txt names it with its reason. First of
# all, no coroutine may await a temporary (scripts/check-coroutines.py, checked itself);
# after the first build, the C++ files changed since the style was set must be formatted as
# .clang-format says (scripts/check-format.sh, checked itself).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
started=$SECONDS
step() { echo "== $1 ($((SECONDS - started)) s so far)"; }

# the benchmark programs are built by scripts/bench.sh in a release build of their own
test_args="-DVELDO_WERROR=ON -DVELDO_BENCHMARKS=OFF ${CMAKE_ARGS:-}"

step "coroutine check"
tests/scripts/test_check_coroutines.sh
python3 scripts/check-coroutines.py
step "debug build"
BUILD_DIR=build-test BUILD_TYPE=Debug CMAKE_ARGS="$test_args" scripts/setup.sh
# (clang-format comes with the packages the build step installs)
step "format check"
tests/scripts/test_check_format.sh
scripts/check-format.sh
step "debug tests"
ctest --test-dir build-test --output-on-failure -j2 --timeout 600
scripts/check-skips.sh build-test
# run.sh on that build: headless with the demo services, and what it leaves behind
BUILD_DIR=build-test BUILD_TYPE=Debug CMAKE_ARGS="$test_args" tests/scripts/test_run_sh.sh

# The sanitizer build is optimised a little (-O1, see CMakeLists.txt). A test program that
# needs a sanitizer option switched off says so itself (its __asan_default_options), for
# its own engine only.
step "sanitizer build"
BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_ARGS="$test_args -DVELDO_ASAN=ON -DVELDO_UBSAN=ON" scripts/setup.sh
# LeakSanitizer needs to stop the process's threads; where the sandbox forbids that,
# keep the address checks and say that leak checks are off
probe_log="$(mktemp)"
if ! QT_QPA_PLATFORM=offscreen build-asan/bin/test_movie_records >/dev/null 2>"$probe_log" \
   && grep -q "LeakSanitizer has encountered a fatal error" "$probe_log"; then
  echo "LeakSanitizer cannot run on this machine: leak checks are off for this run"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi
rm -f "$probe_log"
step "sanitizer tests"
ctest --test-dir build-asan --output-on-failure -j2 --timeout 600
scripts/check-skips.sh build-asan

step "Windows host"
scripts/windows-host.sh
step "fuzz targets"
scripts/fuzz.sh -runs=20000
step "done"
