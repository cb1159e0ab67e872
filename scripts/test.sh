#!/usr/bin/env bash
# Installs what is missing, builds with tests and runs the whole test suite under Xvfb.
# The suite runs in one build checked by AddressSanitizer and UndefinedBehaviorSanitizer (every
# program of the build: tests, the application and the helpers the tests start); the tests
# that open web pages turn off one check that Qt WebEngine trips (declared WEB_ENGINE, see
# tavo_add_test in cmake/Tavo.cmake).
# Arguments go to ctest (-R, -L, -E ... select tests).
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) -eq 0 ]] && bash scripts/install-deps.sh
build=${TAVO_BUILD_DIR:-build}
jobs=${TAVO_JOBS:-$(nproc)}
werror=OFF
[[ "${CI:-}" == true ]] && werror=ON

# A finding ends the program at once, with its stack.
# Leak checking is off: Qt, fontconfig, GLib and the X libraries keep objects for the life of
# the process on purpose (caches, singletons, plugin instances) and never free them, so the
# report at exit would be theirs, and a list of their internals to suppress would go stale
# with every Qt update.
# Static initialisation order is checked strictly: a global must not read another file's global.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# gold links the many test programs faster than the default linker (and comes with binutils).
configure() { # folder, extra cmake arguments
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
    -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=gold" -DTAVO_WERROR=$werror -DTAVO_BUILD_TESTS=ON "$@"
}

configure "$build" -DTAVO_SANITIZE=ON -DTAVO_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"

# The real programs the tests talk to.
bash scripts/install-npm-programs.sh "$build"

cd "$build"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
