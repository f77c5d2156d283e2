#!/usr/bin/env bash
# tools/setup-deps.sh against a stand-in apt-get: a held lock waited out, apt-get's own error
# shown, what each target installs, and CI=true failing where a test would skip.
set -u
script=${1:?usage: setup_deps_test.sh tools/setup-deps.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The stand-in: logs its arguments; the first $LOCKED calls report a held lock; with FAIL set
# every install fails as an unknown package does.
cat > "$work/apt-get" <<'STANDIN'
#!/usr/bin/env bash
echo "$*" >> "$STANDIN_LOG"
calls=$(wc -l < "$STANDIN_LOG")
if [ "$calls" -le "${LOCKED:-0}" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
if [ -n "${FAIL:-}" ] && [ "$1" = install ]; then
  echo "E: Unable to locate package $FAIL" >&2
  exit 100
fi
exit 0
STANDIN
chmod +x "$work/apt-get"

# Runs the script with the stand-in; sets out (its standard error), status and calls.
run() {
  : > "$work/log"
  out=$(env STANDIN_LOG="$work/log" APT_GET="$work/apt-get" SETUP_DEPS_POLL=0 "$@" 2>&1)
  status=$?
  calls=$(cat "$work/log")
}
has() { grep -qF -- "$1" <<< "$out" || fail "$2: no line '$1' in: $out"; }

# A held lock, twice, then the install goes through.
run LOCKED=2 SETUP_DEPS_MISSING="gfortran" CI= bash "$script" test
[ "$status" -eq 0 ] || fail "held lock: exit status $status: $out"
has "setup-deps: the work-file round trip against a Fortran program needs gfortran" "held lock"
has "setup-deps: another apt-get holds the package lock (held by process 4242 (apt-get)); waiting up to 180 s" "held lock"
has "setup-deps: installed gfortran" "held lock"
[ "$(grep -c '^install -y --no-install-recommends gfortran$' <<< "$calls")" -eq 3 ] ||
  fail "held lock: apt-get calls: $calls"

# A lock that stays held gives up after the wait, with apt-get's words.
run LOCKED=99 SETUP_DEPS_WAIT=0 SETUP_DEPS_MISSING="gfortran" CI= bash "$script" test
[ "$status" -eq 0 ] || fail "lock held on: a test-only package must not fail: $status"
has "the package lock is still held after 0 s" "lock held on"
has "  E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" "lock held on"
has "the tests that need gfortran will skip" "lock held on"

# make example: only what it needs, compiler tools included; apt-get's own error, exit 1.
run FAIL=python3-matplotlib SETUP_DEPS_MISSING="cmake python3-matplotlib gfortran parallel" \
  bash "$script" example
[ "$status" -eq 1 ] || fail "example: exit status $status: $out"
has "setup-deps: building hazbox needs cmake" "example"
has "setup-deps: the plots of make example need python3-matplotlib" "example"
has "  E: Unable to locate package python3-matplotlib" "example"
has "setup-deps: cannot go on without cmake python3-matplotlib" "example"
grep -q "gfortran\|parallel" <<< "$calls$out" && fail "example installs what only the tests need: $calls"
grep -q '^update$' <<< "$calls" || fail "example: no apt-get update after the failed install: $calls"

# GoogleTest only when the tests are configured.
run SETUP_DEPS_MISSING="libgtest-dev" HAZBOX_TESTS_CONFIGURED=0 bash "$script" example
[ -z "$calls" ] || fail "tests not configured: apt-get called: $calls"
run SETUP_DEPS_MISSING="libgtest-dev" bash "$script" example
grep -q "libgtest-dev" <<< "$calls" || fail "tests configured: GoogleTest not installed: $calls"

# A package only a test needs: skipped on a workstation, an error under CI.
run FAIL=parallel SETUP_DEPS_MISSING="parallel" CI= bash "$script" test
[ "$status" -eq 0 ] || fail "test package, no CI: exit status $status"
run FAIL=parallel SETUP_DEPS_MISSING="parallel" CI=true bash "$script" test
[ "$status" -eq 1 ] || fail "test package, CI=true: exit status $status"
has "CI=true: the tests that need parallel would skip; failing instead" "CI=true"

[ "$failures" -eq 0 ] && echo "setup-deps: all cases passed"
exit $((failures > 0))
