#!/usr/bin/env bash
# Sets up, builds and runs VELDO+. Without a settings file of your own (VELDO_SETTINGS,
# settings.ini beside the program, or ~/.config/VELDO+/settings.ini) it starts the local
# demo services and points the app at them, so everything works offline.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# the app alone: tests and benchmarks are built by scripts/test.sh
export CMAKE_ARGS="${CMAKE_ARGS:--DVELDO_TESTS=OFF}"
"$root/scripts/setup.sh"
bin="$root/${BUILD_DIR:-build}/bin"

demo_pid=""
cleanup() { [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true; }
trap cleanup EXIT

user_settings="${XDG_CONFIG_HOME:-$HOME/.config}/VELDO+/settings.ini"
if [ -z "${VELDO_SETTINGS:-}" ] && [ ! -f "$bin/settings.ini" ] && [ ! -f "$user_settings" ]; then
  state="${XDG_RUNTIME_DIR:-/tmp}/veldo-demo-$$"
  mkdir -p "$state"
  "$bin/veldo-demo-services" --port 0 --write-settings "$state/settings.ini" &
  demo_pid=$!
  for _ in $(seq 1 100); do [ -s "$state/settings.ini" ] && break; sleep 0.1; done
  export VELDO_SETTINGS="$state/settings.ini"
  echo "Using the demo services (settings: $VELDO_SETTINGS)"
fi

# Chromium (inside the web view) refuses its sandbox when run as root
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; running under xvfb-run"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$bin/VELDO+" "$@"
fi
"$bin/VELDO+" "$@"
