#!/usr/bin/env bash
# The long fuzz run, for a nightly job: the fuzz tests ctest knows (label "fuzz", declared in
# tests/fuzz/CMakeLists.txt) run for SECONDS each (600 by default) in the sanitizer build, from a
# fresh random seed, over their seeds and the inputs found before. An input that fails is moved
# to tests/fuzz/found/<seeds>/ (commit it with the mend: the suite replays every found input from
# then on); the run goes on with the next target and fails at the end when any target failed.
#
#   bash scripts/fuzz.sh [SECONDS] [target ...]      e.g. bash scripts/fuzz.sh 600 fuzz_markdown
#
# It uses the sanitizer build that scripts/test.sh configures (TAVO_BUILD_DIR, build by default).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=${TAVO_BUILD_DIR:-build}
jobs=${TAVO_JOBS:-$(nproc)}
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

if [[ ! -f $build/CMakeCache.txt ]]; then
  echo "no build in $build: configure it first (bash scripts/test.sh configures and builds it)" >&2
  exit 2
fi
# A fuzz test ends at its ctest timeout (1800 s), found or not.
if (( seconds > 1700 )); then
  echo "at most 1700 seconds per target" >&2
  exit 2
fi
select=()
if [[ $# -gt 0 ]]; then
  select=(-R "^($(IFS='|'; echo "$*"))\$")
fi

# Each target with the folder of its found inputs, the last argument of its test's command.
declare -A foundOf
names=()
while read -r name found; do
  names+=("$name")
  foundOf[$name]=$found
done < <(ctest --test-dir "$build" -N -V -L fuzz "${select[@]}" | awk '
  /^[0-9]+: Test command:/ { n = $1; sub(":", "", n); if (match($0, /\/found\/[a-z_]+/)) found[n] = substr($0, RSTART + 7, RLENGTH - 7) }
  /^ *Test +#[0-9]+: / { n = $2; gsub(/[#:]/, "", n); print $3, found[n] }')
[[ ${#names[@]} -gt 0 ]] || { echo "no such fuzz target: $*" >&2; exit 2; }
cmake --build "$build" -j"$jobs" --target "${names[@]}"

# A failing input is written to crash-<target>.bin in the tests' working folder.
crashes=$build/tests/fuzz
rm -f "$crashes"/crash-*.bin
status=0
TAVO_FUZZ_SECONDS=$seconds TAVO_FUZZ_RUNS=2000000000 \
  ctest --test-dir "$build" -L fuzz "${select[@]}" --output-on-failure || status=$?
for crash in "$crashes"/crash-*.bin; do
  [[ -e $crash ]] || continue
  name=$(basename "$crash" .bin)
  name=${name#crash-}
  mkdir -p "tests/fuzz/found/${foundOf[$name]}"
  kept="tests/fuzz/found/${foundOf[$name]}/$name-$(date -u +%Y%m%d-%H%M%S).bin"
  mv "$crash" "$kept"
  echo "== $name failed; the input is kept in $kept"
done
if [[ $status -ne 0 ]]; then
  echo "fuzzing found inputs that fail (see above)" >&2
  exit 1
fi
echo "fuzzing: no finding in ${#names[@]} targets"
