#!/usr/bin/env bash
# Starts the program of a build folder against stand-ins of every outside service on 127.0.0.1,
# with settings and data of its own in a fresh temporary folder, for trying it by hand (on a
# desktop, or under Xvfb with a window manager). The sign-in succeeds for any invitation code;
# the program's log goes to standard output. Ends the stand-ins when the program ends.
#   bash scripts/try-with-standins.sh [BUILD_FOLDER]     (default: build)
# TAVO_TRY_SEEN_INTRO=1 starts past the first-run intro; TAVO_TRY_HOME=DIR keeps the settings
# and data in DIR instead (a second run then starts signed in, where a keychain is there).
# TAVO_STANDIN_ANSWER_FILE=FILE answers every message with that Markdown, streamed as a fast
# model does (the stand-ins print when its last chunk went out and when each message came in).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -x "$build/bin/TavoOrlune" && -x "$build/bin/tavo_standins" ]] ||
  { echo "build $build first (targets TavoOrlune and tavo_standins)" >&2; exit 1; }
home=${TAVO_TRY_HOME:-$(mktemp -d)}
mkdir -p "$home/config/TavoOrlune" "$home/data"
if [[ "${TAVO_TRY_SEEN_INTRO:-}" == 1 ]]; then
  printf '[General]\nhasSeenIntro=true\n' > "$home/config/TavoOrlune/TavoOrlune.conf"
fi
rm -f "$home/env"
"$build/bin/tavo_standins" "$home/env" &
standins=$!
trap 'kill $standins 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -f "$home/env" ]] && break; sleep 0.1; done
[[ -f "$home/env" ]] || { echo "the stand-ins did not start" >&2; exit 1; }
# shellcheck disable=SC1091
source "$home/env"
echo "settings and data in $home" >&2
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$build/bin/TavoOrlune"
