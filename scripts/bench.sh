#!/usr/bin/env bash
# Builds the benchmarks in a release build (build-rel/) and runs every bench_* program,
# each on its own X server (xvfb-run, 1920x1080), then prints every figure they measured
# in one table: name, value, unit, goal. Each program's whole output is kept in
# build-rel/bench-logs/<name>.log.
#   scripts/bench.sh                 all benchmarks
#   scripts/bench.sh bench_start     only the ones named
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

build=build-rel
# (the build uses ccache where the machine has it)
BUILD_DIR=$build BUILD_TYPE=Release BUILD_TARGETS=benches CMAKE_ARGS="${CMAKE_ARGS:-}" scripts/setup.sh

if [ $# -gt 0 ]; then benches=("$@"); else mapfile -t benches < <(grep -v '^$' "$build/benches.txt"); fi
logs="$build/bench-logs"
mkdir -p "$logs"
figures="$logs/figures.tsv"
: > "$figures"
failed=()
for bench in "${benches[@]}"; do
  echo "== $bench"
  start=$(date +%s)
  # no session bus: nothing waits for one to be started
  if DBUS_SESSION_BUS_ADDRESS=disabled: xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/$bench" \
       > "$logs/$bench.log" 2>&1; then
    grep -v '^FIGURE' "$logs/$bench.log" | grep -v '^QStandardPaths:' || true
  else
    echo "$bench failed (exit $?); its output is in $logs/$bench.log"
    tail -20 "$logs/$bench.log"
    failed+=("$bench")
  fi
  grep '^FIGURE' "$logs/$bench.log" | cut -f2- >> "$figures" || true
  echo "   ($(( $(date +%s) - start )) s)"
done

echo
echo "All figures (release build; goals where there is one):"
{
  printf 'name\tvalue\tunit\tgoal\n'
  cat "$figures"
} | column -t -s $'\t'
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]}" >&2
  exit 1
fi
