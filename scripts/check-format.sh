#!/usr/bin/env bash
# Checks that the C++ files changed since the style was last set (the newest commit that
# touched .clang-format), and those changed in the working tree, are formatted as
# .clang-format says. Prints each file that is not, with the lines clang-format would
# change, and exits 1. `scripts/check-format.sh --all` checks every file;
# `scripts/check-format.sh --fix` formats the files it would check.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mode=check
all=0
for arg in "$@"; do
  case "$arg" in
    --all) all=1 ;;
    --fix) mode=fix ;;
    *) echo "check-format: unknown option $arg" >&2; exit 2 ;;
  esac
done
format=$(command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format is not installed (scripts/packages.txt lists it)" >&2
  exit 1
fi

is_cxx() { case "$1" in *.cpp|*.h) return 0 ;; *) return 1 ;; esac; }
files=()
if [ "$all" -eq 0 ] && base=$(git log -1 --format=%H -- .clang-format 2>/dev/null) && [ -n "$base" ] \
   && git cat-file -e "$base^" 2>/dev/null; then
  # the commit that set the style formatted the whole tree: what it touched counts too
  mapfile -t changed < <( { git diff --name-only --diff-filter=d "$base^" HEAD; \
                            git diff --name-only --diff-filter=d HEAD; \
                            git ls-files --others --exclude-standard; } | sort -u)
else
  mapfile -t changed < <(git ls-files; git ls-files --others --exclude-standard)
fi
for f in "${changed[@]}"; do
  if is_cxx "$f" && [ -f "$f" ]; then files+=("$f"); fi
done

if [ "$mode" = fix ]; then
  [ "${#files[@]}" -eq 0 ] || "$format" -i --style=file "${files[@]}"
  echo "check-format: formatted ${#files[@]} files"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! out=$("$format" --style=file "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -); then
    echo "$out" | head -40
    bad=$((bad + 1))
  fi
done
if [ "$bad" -gt 0 ]; then
  echo "check-format: $bad of ${#files[@]} files are not formatted (scripts/check-format.sh --fix formats them)"
  exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
