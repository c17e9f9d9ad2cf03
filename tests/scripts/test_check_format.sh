#!/usr/bin/env bash
# scripts/check-format.sh in a throw-away repository: a file changed since the style was
# set that is not formatted fails the run and is named; a file the style commit left alone
# and nobody changed since is not checked; --fix formats what it checks.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/test-check-format.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cd "$tmp"
git init -q . && git config user.email t@t && git config user.name t
mkdir scripts && cp "$root/scripts/check-format.sh" scripts/
printf 'int  old( int a ){return a;}\n' > old.cpp   # before the style: left alone
git add -A && git commit -qm "before"
cp "$root/.clang-format" .
printf 'int formatted(int a)\n{\n    return a;\n}\n' > good.cpp
git add -A && git commit -qm "the style"

if ! out=$(scripts/check-format.sh 2>&1); then fail "a tree with only formatted changes failed: $out"; fi
printf 'int  bad( int a ){return a;}\n' > bad.h
if out=$(scripts/check-format.sh 2>&1); then fail "an unformatted new file passed"; fi
case "$out" in *"bad.h"*"1 of 2 files are not formatted"*) ;; *) fail "the output does not name bad.h: $out" ;; esac
case "$out" in *"old.cpp"*) fail "a file nobody changed since the style was checked" ;; esac
git add bad.h && git commit -qm "bad"
if scripts/check-format.sh >/dev/null 2>&1; then fail "an unformatted committed file passed"; fi
if scripts/check-format.sh --all >/dev/null 2>&1; then fail "--all passed an unformatted tree"; fi
scripts/check-format.sh --fix >/dev/null
if ! scripts/check-format.sh >/dev/null 2>&1; then fail "--fix left the file unformatted"; fi
grep -q '  old( int' old.cpp || fail "--fix touched a file nobody changed"

if [ "$failures" -gt 0 ]; then echo "test_check_format: $failures failed"; exit 1; fi
echo "test_check_format: passed"
