#!/usr/bin/env bash
# scripts/check-coroutines.py on a few lines of code: each co_await of a temporary (a
# call, a braced temporary, a lambda, also across a line break) is named as file:line and
# fails the run; a named task, a reference to one (std::move) and co_await standing in a
# comment or a literal pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/scripts/check-coroutines.py"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/test-check-coroutines.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# line numbers matter: the expected lines below name them
cat >"$tmp/bad.cpp" <<'CODE'
QCoro::Task<> a()
{
    co_await load();
    co_await service.fetch(1, 2);
    const auto v = co_await ns::get<int>(x);
    co_return co_await
        later();
    co_await qCoro(reply, &Reply::finished);
    co_await Task<>{};
    co_await [] { return f(); }();
    co_await self->items[0].next();
}
CODE
cat >"$tmp/good.cpp" <<'CODE'
QCoro::Task<> b()
{
    QCoro::Task<> task = load();
    co_await task;
    co_await std::move(task);
    const auto v = co_await self->pending;
    co_await tasks[i];
    co_await *pointer;
    // co_await load();
    /* co_await load(); */
    logLine("co_await load()");
    const char* raw = R"(co_await load();)";
    const int n = 1'000; co_await task;
}
CODE

set +e
out="$(python3 "$check" "$tmp/bad.cpp" 2>&1)"
status=$?
set -e
[ "$status" -ne 0 ] || fail "bad.cpp passed"
for line in 3 4 5 6 8 9 10 11; do
  grep -q "bad.cpp:$line: co_await of a temporary" <<<"$out" || fail "bad.cpp:$line not named: $out"
done
[ "$(grep -c 'co_await of a temporary (' <<<"$out")" -eq 8 ] || fail "not 8 places named: $out"

set +e
out="$(python3 "$check" "$tmp/good.cpp" 2>&1)"
status=$?
set -e
[ "$status" -eq 0 ] || fail "good.cpp failed: $out"

# both together, as a folder: fails, and names only the bad file
set +e
out="$(python3 "$check" "$tmp" 2>&1)"
status=$?
set -e
[ "$status" -ne 0 ] || fail "the folder passed"
! grep -q "good.cpp" <<<"$out" || fail "good.cpp named: $out"

if [ "$failures" -ne 0 ]; then
  echo "test_check_coroutines: $failures failures" >&2
  exit 1
fi
echo "test_check_coroutines: passed"
