#!/usr/bin/env bash
# Fails when a test of the last ctest run in BUILD_DIR skipped something that
# tests/allowed_skips.txt does not name: a skip there means a tool or service the test
# needs was missing, which the test command must install, not pass over.
#   scripts/check-skips.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
log="$1/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
  echo "check-skips: no test log at $log" >&2
  exit 1
fi
allowed="$root/tests/allowed_skips.txt"
skips="$(grep -E '^SKIP   : ' "$log" || true)"
bad=""
while IFS= read -r line; do
  [ -z "$line" ] && continue
  ok=0
  while IFS= read -r pattern; do
    case "$pattern" in ''|'#'*) continue ;; esac
    if [[ "$line" == *"$pattern"* ]]; then ok=1; break; fi
  done <"$allowed"
  [ "$ok" = 1 ] || bad+="$line"$'\n'
done <<<"$skips"
if [ -n "$bad" ]; then
  echo "check-skips: tests skipped in $1 (install what they need, or name them in tests/allowed_skips.txt with the reason):" >&2
  printf '%s' "$bad" >&2
  exit 1
fi
echo "check-skips: $1: $(grep -c '^SKIP   : ' "$log" || true) allowed skips, no other"
