#!/usr/bin/env bash
# The long fuzz run, for a nightly job: every fuzz target of tests/fuzz for SECONDS (600 by
# default) in the sanitizer build, from a fresh random seed, over its seeds and the inputs found
# before. An input that fails is copied to tests/fuzz/found/<seeds>/ (commit it with the mend:
# the suite replays every found input from then on); the run goes on with the next target and
# fails at the end when any target failed.
#
#   bash scripts/fuzz.sh [SECONDS] [target ...]      e.g. bash scripts/fuzz.sh 600 fuzz_markdown
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=${TAVO_BUILD_DIR:-build}
jobs=${TAVO_JOBS:-$(nproc)}
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
    -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=gold" -DTAVO_BUILD_TESTS=ON -DTAVO_SANITIZE=ON
fi

# name, seed folder and input length of each target, as tests/fuzz/CMakeLists.txt declares them
declare -a names seedsOf lengths
while read -r line; do
  name=$(sed -n 's/.*NAME \([a-z_]*\).*/\1/p' <<<"$line")
  [[ $# -gt 0 && " $* " != *" $name "* ]] && continue
  names+=("$name")
  seedsOf+=("$(sed -n 's/.*SEEDS \([a-z_]*\).*/\1/p' <<<"$line")")
  length=$(sed -n 's/.*MAX_LEN \([0-9]*\).*/\1/p' <<<"$line")
  lengths+=("${length:-4096}")
done < <(grep '^tavo_add_fuzz(NAME' tests/fuzz/CMakeLists.txt)
[[ ${#names[@]} -gt 0 ]] || { echo "no such fuzz target: $*" >&2; exit 2; }
cmake --build "$build" -j"$jobs" --target "${names[@]}"

bin=$(cd "$build" && pwd)/bin
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for i in "${!names[@]}"; do
  name=${names[$i]} seeds=${seedsOf[$i]}
  echo "== $name: $seconds s"
  if ! (cd "$work" && "$bin/$name" -runs=2000000000 -max_total_time="$seconds" -max_len="${lengths[$i]}" \
          "$root/tests/fuzz/seeds/$seeds" "$root/tests/fuzz/found/$seeds"); then
    failed+=("$name")
    if [[ -f $work/crash-$name.bin ]]; then
      mkdir -p "tests/fuzz/found/$seeds"
      kept="tests/fuzz/found/$seeds/$name-$(date -u +%Y%m%d-%H%M%S).bin"
      mv "$work/crash-$name.bin" "$kept"
      echo "== $name failed; the input is kept in $kept"
    fi
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found inputs that fail: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no finding in ${#names[@]} targets"
