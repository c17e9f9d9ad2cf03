#!/usr/bin/env bash
# Sets up, builds and runs VELDO+. Without a settings file of your own (VELDO_SETTINGS,
# settings.ini beside the program, or ~/.config/VELDO+/settings.ini) it starts the local
# demo services and points the app at them, so everything works offline. Without a
# display it runs the app under xvfb-run.
#   scripts/run.sh [app arguments]
#   BUILD_DIR, BUILD_TYPE, CMAKE_ARGS, BUILD_TARGETS   passed to scripts/setup.sh
#                       (CMAKE_ARGS defaults to -DVELDO_TESTS=OFF: the app alone)
#   VELDO_SKIP_SETUP=1  no setup.sh (no apt, npm or build): run what BUILD_DIR holds
#   VELDO_DEMO_ARGS     more options for the demo services, e.g. "--update offer" (the
#                       update server then offers a newer version; by default it answers
#                       "up to date")
# The exit status is the app's. When the app ends, or run.sh is ended by a signal, the
# app, its X server and the demo services are stopped before run.sh returns. When the
# demo services do not write their settings file in time, run.sh stops them and fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# the app alone: tests and benchmarks are built by scripts/test.sh
export CMAKE_ARGS="${CMAKE_ARGS--DVELDO_TESTS=OFF}"
build_dir="${BUILD_DIR:-build}"
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac
bin="$build_dir/bin"

if [ "${VELDO_SKIP_SETUP:-0}" = 1 ]; then
  if [ ! -x "$bin/VELDO+" ]; then
    echo "run.sh: VELDO_SKIP_SETUP=1 but there is no $bin/VELDO+ (run once without it to build)" >&2
    exit 1
  fi
else
  "$root/scripts/setup.sh"
fi

demo_pid="" demo_log="" demo_settings="" demo_ok=0 app_pid="" app_ended=0 use_xvfb=0

# Ends the process group led by $1 (started with setsid): SIGTERM goes first to $2
# (the processes that should end first; none when the leader has already ended and
# been waited for), then to whatever is left in the group. Waits until the group is
# empty, up to 10 s, then kills what remains.
stop_group() {
  local leader="$1" first="$2" left
  if [ -n "$first" ]; then
    # shellcheck disable=SC2086 # a list of ids
    kill -TERM $first 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$leader" 2>/dev/null || break; sleep 0.1; done
    wait "$leader" 2>/dev/null || true
  fi
  kill -TERM -- "-$leader" 2>/dev/null || true
  for _ in $(seq 1 50); do
    left="$(ps -e -o pgid=,pid= | awk -v g="$leader" '$1 == g { print $2 }')"
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  kill -KILL -- "-$leader" 2>/dev/null || true
}

cleanup() {
  trap - EXIT INT TERM HUP
  if [ -n "$app_pid" ]; then
    # under xvfb-run: end the app and Xvfb, its children, so that xvfb-run removes its
    # own files; without: end the app. Once the app has ended, only what is left in its
    # group (an X server going down).
    local first=""
    if [ "$app_ended" = 0 ]; then
      first="$app_pid"
      if [ "$use_xvfb" = 1 ]; then
        first="$(ps -e -o ppid=,pid= | awk -v p="$app_pid" '$1 == p { print $2 }')"
        first="${first:-$app_pid}"
      fi
    fi
    stop_group "$app_pid" "$first"
  fi
  if [ -n "$demo_pid" ]; then stop_group "$demo_pid" "$demo_pid"; fi
  if [ -n "$demo_settings" ]; then
    rm -f "$demo_settings"
    rmdir "$(dirname "$demo_settings")" 2>/dev/null || true
  fi
  # the demo services' output is kept when they failed to start
  if [ "$demo_ok" = 1 ]; then rm -f "$demo_log"; fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

user_settings="${XDG_CONFIG_HOME:-$HOME/.config}/VELDO+/settings.ini"
if [ -z "${VELDO_SETTINGS:-}" ] && [ ! -f "$bin/settings.ini" ] && [ ! -f "$user_settings" ]; then
  demo_settings="${XDG_RUNTIME_DIR:-/tmp}/veldo-demo-$$/settings.ini"
  demo_log="$(mktemp --suffix=.log "${TMPDIR:-/tmp}/veldo-demo-services.XXXXXX")"
  # in a session of their own, so that stopping them also stops what they started
  # shellcheck disable=SC2086 # options, split into words
  setsid "$bin/veldo-demo-services" --port 0 --write-settings "$demo_settings" ${VELDO_DEMO_ARGS:-} >"$demo_log" 2>&1 &
  demo_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$demo_settings" ] && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$demo_settings" ]; then
    {
      echo "run.sh: the demo services did not start: no settings file at $demo_settings"
      if kill -0 "$demo_pid" 2>/dev/null; then echo "  (still none after 10 s)"; fi
      echo "  their output is in $demo_log; its end:"
      tail -n 20 "$demo_log" | sed 's/^/    /'
    } >&2
    exit 1
  fi
  demo_ok=1
  export VELDO_SETTINGS="$demo_settings"
  echo "Using the demo services (settings: $VELDO_SETTINGS, their output: $demo_log)"
fi

# Chromium (inside the web view) refuses its sandbox when run as root
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; running under xvfb-run"
  use_xvfb=1
fi
# in a session of its own, so that everything it starts can be stopped with it; run.sh
# waits for it without blocking its own signals
if [ "$use_xvfb" = 1 ]; then
  setsid xvfb-run -a -s "-screen 0 1920x1080x24" "$bin/VELDO+" "$@" &
else
  setsid "$bin/VELDO+" "$@" &
fi
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_ended=1
exit "$status"
