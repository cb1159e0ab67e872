#!/usr/bin/env bash
# Checks what ctest sees from tests/run-test.sh and TAVO_TEST_MAIN: skips exit with 77 (shown
# as skipped), failures stand, under CI=true a missing program or display fails, a program's
# main entry leaves out the functions that run in entries of their own, a
# machine-wide lock makes a second holder wait (for a bounded time, outside the test's own
# limit), and that limit holds.
#   check-run-test.sh <run-test.sh> <prerequisite_probe>
set -u
runtest=$1 probe=$2
status=0
TMPDIR_CHECK=$(mktemp -d)
trap 'rm -rf "$TMPDIR_CHECK"' EXIT

expect() { # expect <wanted code> <description> <command...>
  local want=$1 what=$2; shift 2
  "$@" >/dev/null 2>&1
  local got=$?
  if [[ "$want" == fail ]]; then
    ((got != 0 && got != 77)) && return
  elif ((got == want)); then
    return
  fi
  echo "FAIL: $what: exit code $got, wanted $want"
  status=1
}

expect 0 "a clean run passes" env -u CI "$runtest" offscreen "$probe" passes
expect 77 "a missing program skips" env -u CI "$runtest" offscreen "$probe" passes missingProgram
expect fail "a missing program fails under CI" env CI=true "$runtest" offscreen "$probe" passes missingProgram
expect 77 "what the machine cannot offer skips, also under CI" env CI=true "$runtest" offscreen "$probe" unavailable
expect fail "a failure outweighs a skip" env -u CI "$runtest" offscreen "$probe" fails missingProgram
expect 77 "no display skips" env -u CI -u DISPLAY "$runtest" xcb "$probe" passes
expect fail "no display fails under CI" env -u DISPLAY CI=true "$runtest" xcb "$probe" passes

# A program split over ctest entries: its own entry leaves out the functions of the others, and
# a name that is no function of the program fails rather than quietly running everything.
expect 0 "the entry runs only the functions left to it" env -u CI TAVO_TEST_EXCLUDE=fails,missingProgram,unavailable,rows "$runtest" offscreen "$probe"
expect fail "the entry runs the others" env -u CI TAVO_TEST_EXCLUDE=missingProgram,unavailable,rows "$runtest" offscreen "$probe"
expect fail "an unknown function to leave out" env -u CI TAVO_TEST_EXCLUDE=fails,noSuchFunction "$runtest" offscreen "$probe"
# A function's rows shared out over entries: each runs every N-th row, from its own.
expect 0 "the first of two parts runs the first and third rows" env TAVO_TEST_SHARD=1/2 "$runtest" offscreen "$probe" rows
expect fail "the second of two parts runs the second row" env TAVO_TEST_SHARD=2/2 "$runtest" offscreen "$probe" rows
expect fail "a part with no row" env TAVO_TEST_SHARD=4/4 "$runtest" offscreen "$probe" rows

# A second holder of a machine-wide lock waits for the first (another clone's suite).
name="check-$$"
lockfile="/tmp/tavo-test-$name.lock"
flock "$lockfile" sleep 2 &
holder=$!
for _ in $(seq 50); do flock -n "$lockfile" true 2>/dev/null || break; sleep 0.05; done
start=$(date +%s%N)
TAVO_MACHINE_LOCK=$name "$runtest" offscreen "$probe" passes >/dev/null 2>&1
waited=$((($(date +%s%N) - start) / 1000000))
wait "$holder"
rm -f "$lockfile"
if ((waited < 1000)); then
  echo "FAIL: the machine-wide lock did not make the test wait (${waited} ms)"
  status=1
fi

# A lock that another suite keeps (held here on descriptor 8, which the runs below do not
# inherit): the wait is bounded, and the output says that it ran out waiting, not that the test
# failed or hit its limit.
: >>"$lockfile"
exec 8<"$lockfile"
flock 8
out=$(TAVO_MACHINE_LOCK=$name TAVO_MACHINE_LOCK_WAIT=1 TAVO_TEST_TIMEOUT=60 timeout 20 "$runtest" offscreen "$probe" passes 2>&1 8<&-)
got=$?
if ((got == 0 || got == 124)) || [[ "$out" != *"timed out after 1 s waiting for the machine-wide lock"* ]]; then
  echo "FAIL: a lock held for good: exit code $got, output: $out"
  status=1
fi

# The wait for the lock does not count against the test's own limit: held past that limit,
# then let go, the test still runs and passes.
TAVO_MACHINE_LOCK=$name TAVO_MACHINE_LOCK_WAIT=60 TAVO_TEST_TIMEOUT=2 \
  "$runtest" offscreen true >"$TMPDIR_CHECK/late" 2>&1 8<&- &
late=$!
for _ in $(seq 200); do grep -q "waiting up to" "$TMPDIR_CHECK/late" && break; sleep 0.05; done
sleep 3
exec 8<&-
if ! wait "$late"; then
  echo "FAIL: a test that waited past its limit for the lock failed: $(cat "$TMPDIR_CHECK/late")"
  status=1
fi

# Once the lock is held, the test's own limit holds.
out=$(TAVO_MACHINE_LOCK=$name TAVO_TEST_TIMEOUT=1 timeout 20 "$runtest" offscreen sleep 10 2>&1)
got=$?
rm -f "$lockfile"
if ((got == 0)) || [[ "$out" != *"did not end within its limit of 1 s"* ]]; then
  echo "FAIL: a test past its own limit: exit code $got, output: $out"
  status=1
fi

exit $status
