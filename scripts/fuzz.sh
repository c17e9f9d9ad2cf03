#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer, with AddressSanitizer and UBSan) in
# build-fuzz/ and runs each over its seed corpus in tests/fuzz/corpus/<name>/.
#   scripts/fuzz.sh                      every target, a short fixed number of runs
#   scripts/fuzz.sh -max_total_time=600  every target for ten minutes
#   FUZZ_TARGETS=fuzz_embed scripts/fuzz.sh -max_total_time=3600
# Inputs found along the way go to build-fuzz/found/<name>/; a crash stops the run and
# leaves its input in build-fuzz/ (add it to the seed corpus so it stays covered).
# Each target's whole output goes to build-fuzz/logs/<name>.log; a target that passes
# shows its last three lines, one that fails shows all of it and fails the script.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(-runs=20000)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELDO_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2 --target fuzz_targets

targets="${FUZZ_TARGETS:-fuzz_catalogue fuzz_playlist fuzz_m3u fuzz_server_list fuzz_embed fuzz_update_answer fuzz_minisig fuzz_xmltv fuzz_command_line}"
mkdir -p build-fuzz/logs
for target in $targets; do
  name="${target#fuzz_}"
  found="build-fuzz/found/$name"
  log="build-fuzz/logs/$name.log"
  mkdir -p "$found"
  echo "== $target ${args[*]}"
  status=0
  (cd build-fuzz && ASAN_OPTIONS=detect_leaks=0 exec "bin/$target" -max_len=65536 "${args[@]}" \
     "found/$name" "$root/tests/fuzz/corpus/$name") >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    # the whole output: the sanitizer's report and the stack trace are in it
    cat "$log"
    echo "fuzz: $target failed (exit status $status); its output is kept in $log" >&2
    exit 1
  fi
  tail -n 3 "$log"
done
