#!/usr/bin/env bash
# scripts/run.sh, headless and without settings of the user's own, so that it starts the
# demo services and runs the app under xvfb-run:
#   ended   the app is ended with SIGTERM: run.sh returns the app's status (143) and
#           nothing the run started is left (demo services, Xvfb, the app's helpers)
#   killed  run.sh itself is ended with SIGTERM: it returns 143 and nothing is left
#   failed  the demo services cannot write their settings file: run.sh fails at once
#           with a message naming their output, and nothing is left
#   status  the app fails by itself (no platform plugin): run.sh returns its status
#           and nothing is left
# Uses the build in BUILD_DIR (default build), which must exist: the first run goes
# through scripts/setup.sh (a no-op build there), the others skip it.
# VELDO_RUN_SH_STAND_IN=1 runs the same checks against small stand-ins for VELDO+ and
# veldo-demo-services instead of a build (to check the script without building).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
ulimit -c 0

tmp="$(mktemp -d "${TMPDIR:-/tmp}/test-run-sh.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if [ "${VELDO_RUN_SH_STAND_IN:-0}" = 1 ]; then
  export BUILD_DIR="$tmp/stand-in" VELDO_SKIP_SETUP=1
  mkdir -p "$BUILD_DIR/bin"
  # (#!/bin/bash, not env: the process then bears the program's name, as the real one does)
  # like the real one: writes the settings file once listening, serves until ended
  cat >"$BUILD_DIR/bin/veldo-demo-services" <<'STAND_IN'
#!/bin/bash
settings=""
while [ $# -gt 0 ]; do
  case "$1" in --write-settings) settings="$2"; shift 2 ;; *) shift ;; esac
done
if [ -n "$settings" ] && ! { mkdir -p "$(dirname "$settings")" && echo "[catalogue]" >"$settings"; } 2>/dev/null; then
  echo "veldo-demo-services: cannot write the settings file $settings" >&2
  exit 1
fi
echo "veldo-demo-services listening on http://127.0.0.1:1"
sleep 1000 & serving=$!
trap 'kill $serving; exit 0' TERM INT
wait
STAND_IN
  # like the real one: needs a display (or a platform it knows) and its settings file,
  # runs until ended, dies of SIGTERM
  cat >"$BUILD_DIR/bin/VELDO+" <<'STAND_IN'
#!/bin/bash
case "${QT_QPA_PLATFORM:-xcb}" in
  xcb) [ -n "${DISPLAY:-}" ] || { echo "could not connect to display" >&2; kill -ABRT $$; } ;;
  offscreen) ;;
  *) echo "could not find the Qt platform plugin \"$QT_QPA_PLATFORM\"" >&2; kill -ABRT $$ ;;
esac
[ -z "${VELDO_SETTINGS:-}" ] || [ -r "$VELDO_SETTINGS" ] || exit 1
sleep 1000 & running=$!
trap 'kill $running; trap - TERM; kill -TERM $$' TERM
wait
STAND_IN
  chmod +x "$BUILD_DIR/bin/"*
fi

build_dir="${BUILD_DIR:-build}"
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac
for program in VELDO+ veldo-demo-services; do
  if [ ! -x "$build_dir/bin/$program" ]; then
    echo "test_run_sh: no $build_dir/bin/$program: build first (scripts/setup.sh with this BUILD_DIR)" >&2
    exit 1
  fi
done

# Processes carrying this run's mark in their environment: everything run.sh started,
# wherever it has been re-parented. Prints "pid name" lines.
marked() {
  local environ pid
  for environ in $(grep -lzxF "VELDO_RUN_SH_TEST_MARK=$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${environ#/proc/}"; pid="${pid%/environ}"
    echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
  done
}

# start_run NAME [VAR=VALUE...] [-- run.sh arguments]: run.sh headless with an empty home,
# in the background; sets run_pid, run_log, run_mark
start_run() {
  local name="$1"; shift
  local home="$tmp/$name/home" vars=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  mkdir -p "$home" "$tmp/$name" && mkdir -m 700 "$tmp/$name/runtime"
  run_mark="$name-$$-$RANDOM"
  run_log="$tmp/$name/run.log"
  env -u DISPLAY -u WAYLAND_DISPLAY -u VELDO_SETTINGS -u XAUTHORITY \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$tmp/$name/runtime" \
    TMPDIR="$tmp/$name" VELDO_RUN_SH_TEST_MARK="$run_mark" "${vars[@]}" \
    "$root/scripts/run.sh" "$@" >"$run_log" 2>"$run_log.err" &
  run_pid=$!
}

# finish_run SECONDS: waits for run.sh to return; sets run_status (none: still running
# after SECONDS, then it is killed)
finish_run() {
  local seconds="$1"
  for _ in $(seq 1 $((seconds * 10))); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$run_pid" 2>/dev/null; then
    run_status=none
    kill -KILL "$run_pid" 2>/dev/null || true
  fi
  local status=0
  wait "$run_pid" || status=$?
  [ "${run_status:-}" = none ] || run_status="$status"
}

# check_nothing_left NAME: nothing carrying the run's mark remains (a moment's grace for
# processes that are going down); what remains is reported and killed
check_nothing_left() {
  local name="$1" left=""
  for _ in $(seq 1 10); do
    left="$(marked "$run_mark")"
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  fail "$name: processes of the run are left after run.sh returned:"$'\n'"$left"
  # shellcheck disable=SC2046
  kill -KILL $(echo "$left" | cut -d' ' -f1) 2>/dev/null || true
}

show_output() {
  echo "--- run.sh output:"; cat "$run_log"; echo "--- run.sh errors:"; cat "$run_log.err"; echo "---"
} >&2

# wait_for_app NAME: waits (up to 90 s: setup.sh may run first) for the run's VELDO+ and
# checks that it runs under Xvfb beside the demo services, pointed at their settings;
# sets app_pid (empty: never started, run.sh is then ended)
wait_for_app() {
  local name="$1" seen
  app_pid=""
  for _ in $(seq 1 900); do
    app_pid="$(marked "$run_mark" | awk '$2 == "VELDO+" { print $1; exit }')"
    [ -n "$app_pid" ] && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$app_pid" ]; then
    fail "$name: VELDO+ never started"
    show_output
    kill -TERM "$run_pid" 2>/dev/null || true
    finish_run 20
    return
  fi
  seen="$(marked "$run_mark")"
  grep -q " veldo-demo-serv" <<<"$seen" || fail "$name: the demo services were not running beside the app"
  grep -q " Xvfb$" <<<"$seen" || fail "$name: the app was not run under Xvfb"
  grep -qxF "VELDO_SETTINGS=$tmp/$name/runtime/veldo-demo-$run_pid/settings.ini" \
    < <(tr '\0' '\n' <"/proc/$app_pid/environ") || fail "$name: the app was not pointed at the demo services' settings"
}

# Runs case $1 until the app is up, sends SIGTERM to the app ("app") or to run.sh ("run"),
# and expects run.sh to return 143 with nothing of the run left behind.
terminate_case() {
  local name="$1" whom="$2"
  echo "== $name"
  start_run "$name"
  wait_for_app "$name"
  if [ -n "$app_pid" ]; then
    if [ "$whom" = app ]; then kill -TERM "$app_pid"; else kill -TERM "$run_pid"; fi
    finish_run 20
    [ "$run_status" = 143 ] || { fail "$name: run.sh returned $run_status, not 143"; show_output; }
  fi
  check_nothing_left "$name"
}

# ended: the app ends (SIGTERM to it); run.sh goes through setup.sh, unless the caller
# skips it
terminate_case ended app
[ ! -e "$tmp/ended/runtime/veldo-demo-$run_pid" ] || fail "ended: the demo settings were left in $tmp/ended/runtime"
export VELDO_SKIP_SETUP=1

# killed: run.sh itself is ended (SIGTERM to it) while the app runs
terminate_case killed run

# failed: XDG_RUNTIME_DIR is a plain file, so the settings file cannot be made there
echo "== failed"
mkdir -p "$tmp/failed"
: >"$tmp/failed/not-a-folder"
start_run failed XDG_RUNTIME_DIR="$tmp/failed/not-a-folder"
finish_run 20
if [ "$run_status" = 0 ] || [ "$run_status" = none ]; then
  fail "failed: run.sh returned $run_status"
  show_output
fi
if ! grep -q "the demo services did not start" "$run_log.err"; then
  fail "failed: no message that the demo services did not start"
  show_output
else
  demo_log="$(sed -n 's/^  their output is in \(.*\); its end:$/\1/p' "$run_log.err")"
  if [ -z "$demo_log" ] || ! grep -q "cannot write the settings file" "$demo_log"; then
    fail "failed: the message does not name the demo services' output ($demo_log)"
    show_output
  fi
fi
grep -q "^No display found" "$run_log" && fail "failed: the app was started anyway"
check_nothing_left failed

# status: the app ends by itself with a failure; the user's own settings, no demo
echo "== status"
mkdir -p "$tmp/status"
: >"$tmp/status/settings.ini"
start_run status VELDO_SETTINGS="$tmp/status/settings.ini" QT_QPA_PLATFORM=no-such-platform
finish_run 30
[ "$run_status" = 134 ] || { fail "status: run.sh returned $run_status, not the app's 134 (abort)"; show_output; }
grep -q "Using the demo services" "$run_log" && fail "status: the demo services were started despite VELDO_SETTINGS"
check_nothing_left status

if [ "$failures" -ne 0 ]; then
  echo "test_run_sh: $failures failure(s)" >&2
  exit 1
fi
echo "test_run_sh: all passed"
