#!/usr/bin/env bash
# Sets up, builds (warnings are errors) and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-build-test}"
export BUILD_TYPE="${BUILD_TYPE:-Debug}"
export CMAKE_ARGS="-DVELDO_WERROR=ON ${CMAKE_ARGS:-}"
"$root/scripts/setup.sh"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
cd "$root"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout 600
