#!/usr/bin/env bash
# Installs everything VELDO+ needs on Debian 12 and builds it. Safe to run again.
#   scripts/setup.sh            release build in build/
#   BUILD_DIR=... BUILD_TYPE=... [BUILD_TARGETS="a b"] scripts/setup.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < scripts/packages.txt
# Node.js and npm (Debian's, unless the machine already has its own), only once the
# project pins npm packages
if [ -f package-lock.json ] && ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  # a name that installs under another name (a virtual package) would be "missing" at
  # every run and bring apt back each time: refuse it here
  still=()
  for pkg in "${missing[@]}"; do
    case "$pkg" in nodejs|npm) continue ;; esac
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || still+=("$pkg")
  done
  if [ ${#still[@]} -gt 0 ]; then
    echo "scripts/packages.txt names packages that are still not installed (virtual or misspelled): ${still[*]}" >&2
    exit 1
  fi
fi

# npm ci only when node_modules was not installed from this package-lock.json (and
# package.json): the checksum of both is kept in node_modules after a successful npm ci
if [ -f package-lock.json ]; then
  npm_stamp=node_modules/.veldo-lock-sha256
  npm_sum="$(cat package.json package-lock.json | sha256sum | cut -d' ' -f1)"
  if [ "$(cat "$npm_stamp" 2>/dev/null)" != "$npm_sum" ]; then
    rm -f "$npm_stamp"
    npm ci --no-audit --no-fund
    echo "$npm_sum" >"$npm_stamp"
  fi
fi

build_dir="${BUILD_DIR:-build}"
build_type="${BUILD_TYPE:-RelWithDebInfo}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" ${CMAKE_ARGS:-}
# BUILD_TARGETS: only these targets (default: everything)
cmake --build "$build_dir" -j2 ${BUILD_TARGETS:+--target $BUILD_TARGETS}
