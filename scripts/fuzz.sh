#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer, with AddressSanitizer and UBSan) in
# build-fuzz/ and runs each over its seed corpus in tests/fuzz/corpus/<name>/.
#   scripts/fuzz.sh                      every target, a short fixed number of runs
#   scripts/fuzz.sh -max_total_time=600  every target for ten minutes
#   FUZZ_TARGETS=fuzz_embed scripts/fuzz.sh -max_total_time=3600
# Inputs found along the way go to build-fuzz/found/<name>/; a crash stops the run and
# leaves its input in build-fuzz/ (add it to the seed corpus so it stays covered).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(-runs=20000)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELDO_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2 --target fuzz_targets

targets="${FUZZ_TARGETS:-fuzz_catalogue fuzz_playlist fuzz_m3u fuzz_server_list fuzz_embed fuzz_update_answer fuzz_command_line}"
for target in $targets; do
  name="${target#fuzz_}"
  found="build-fuzz/found/$name"
  mkdir -p "$found"
  echo "== $target ${args[*]}"
  (cd build-fuzz && ASAN_OPTIONS=detect_leaks=0 "bin/$target" -max_len=65536 "${args[@]}" \
     "found/$name" "$root/tests/fuzz/corpus/$name" 2>&1 | tail -n 3)
done
