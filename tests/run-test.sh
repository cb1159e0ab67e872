#!/usr/bin/env bash
# Runs one test (or benchmark) binary with private HOME and XDG folders, on the given Qt platform
# ("offscreen", or "xcb" for tests that need the X display of the test command).
# Exit code 77 means skipped (ctest's SKIP_RETURN_CODE, see tavo_add_test); under CI
# (CI=true) a missing display fails instead, since the test command provides one.
# TAVO_MACHINE_LOCK names a lock the test holds machine-wide (its ctest RESOURCE_LOCK), so
# that test suites of two clones on one machine take turns for a fixed local port. The wait for
# it is bounded by TAVO_MACHINE_LOCK_WAIT seconds and said plainly when it runs out; the test's
# own limit, TAVO_TEST_TIMEOUT seconds, starts once the lock is held (ctest's limit for such a
# test covers both), so a wait for another suite never eats the test's time.
set -u
platform=$1; shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavo-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM="$platform"
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
if [[ "$platform" == xcb && -z "${DISPLAY:-}" ]]; then
  if [[ "${CI:-}" == true ]]; then
    echo "FAIL: no X display for this test under CI (the test command starts Xvfb)"
    exit 1
  fi
  echo "SKIP: no X display for this test (run it through the test command, which starts Xvfb)"
  exit 77
fi
# A program split over several ctest entries (tavo_add_test's PARTS): its own entry runs every
# test function but those that run in entries of their own, named in TAVO_TEST_EXCLUDE.
if [[ -n "${TAVO_TEST_EXCLUDE:-}" && $# -eq 1 ]]; then
  if ! listed=$("$1" -functions 2>/dev/null); then
    echo "FAIL: cannot list the test functions of $1"
    exit 1
  fi
  mapfile -t functions < <(sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)()$/\1/p' <<<"$listed")
  IFS=, read -r -a excluded <<<"$TAVO_TEST_EXCLUDE"
  rest=()
  for f in "${functions[@]}"; do
    [[ ",$TAVO_TEST_EXCLUDE," == *",$f,"* ]] || rest+=("$f")
  done
  for name in "${excluded[@]}"; do
    if [[ " ${functions[*]} " != *" $name "* ]]; then
      echo "FAIL: TAVO_TEST_EXCLUDE names $name, which is no test function of $1"
      exit 1
    fi
  done
  if ((${#rest[@]} == 0)); then
    echo "FAIL: every test function of $1 runs in an entry of its own; none is left for this one"
    exit 1
  fi
  set -- "$1" "${rest[@]}"
fi
# One of several entries that share the data rows of one test function (PARTS function/N):
# TAVO_TEST_SHARD i/N runs every N-th row, from the i-th.
if [[ -n "${TAVO_TEST_SHARD:-}" && $# -eq 2 ]]; then
  shard=${TAVO_TEST_SHARD%/*} shards=${TAVO_TEST_SHARD#*/} function=$2
  if ! listed=$("$1" -datatags 2>/dev/null); then
    echo "FAIL: cannot list the data rows of $1"
    exit 1
  fi
  rows=()
  index=0
  while IFS= read -r line; do
    line=${line#* } # the test class
    [[ "$line" == "$function "* ]] || continue
    ((index % shards == shard - 1)) && rows+=("$function:${line#"$function "}")
    ((++index))
  done <<<"$listed"
  if ((${#rows[@]} == 0)); then
    echo "FAIL: $function of $1 has no data row for part $TAVO_TEST_SHARD"
    exit 1
  fi
  set -- "$1" "${rows[@]}"
fi
if [[ -n "${TAVO_MACHINE_LOCK:-}" ]]; then
  # In /tmp, not TMPDIR: every suite on the machine must find the same file. Anyone may
  # create it, and a lock only needs the file open for reading.
  lockfile="/tmp/tavo-test-$TAVO_MACHINE_LOCK.lock"
  [[ -e "$lockfile" ]] || (umask 0; : >>"$lockfile") 2>/dev/null
  if ! exec 9<"$lockfile"; then
    echo "FAIL: cannot open the machine-wide lock $lockfile"
    exit 1
  fi
  if ! flock -n 9; then
    wait=${TAVO_MACHINE_LOCK_WAIT:-900}
    echo "waiting up to $wait s for the machine-wide lock $lockfile (another test suite on this machine holds it)"
    waited_from=$SECONDS
    if ! flock -w "$wait" 9; then
      echo "FAIL: timed out after $wait s waiting for the machine-wide lock $lockfile, which another test suite on this machine held; the test did not run"
      exit 1
    fi
    echo "took the machine-wide lock after $((SECONDS - waited_from)) s; the test's own limit starts now"
  fi
fi
# The test and its children do not inherit the lock: it ends with this script.
if [[ -n "${TAVO_TEST_TIMEOUT:-}" ]]; then
  started=$SECONDS
  timeout --kill-after=10 "$TAVO_TEST_TIMEOUT" "$@" 9<&-
  status=$?
  if ((status == 124 || (status == 137 && SECONDS - started >= TAVO_TEST_TIMEOUT))); then
    echo "FAIL: the test did not end within its limit of $TAVO_TEST_TIMEOUT s"
  fi
  exit $status
fi
"$@" 9<&-
