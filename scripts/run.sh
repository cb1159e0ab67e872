#!/usr/bin/env bash
# Installs what is missing (as root), builds the application and starts it. Started through
# sudo, the program runs as the user who called sudo, not as root: as root it would show web
# content only as text (see the README). The build folder is then that user's.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) -eq 0 ]] && bash scripts/install-deps.sh
build=${TAVO_BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

user=${SUDO_USER:-}
if [[ $(id -u) -ne 0 || -z "$user" || "$user" == root ]]; then
  exec "$build/bin/TavoOrlune" "$@"
fi

# Theirs, so that they can run it and build it again without root (links are not followed).
chown -hR "$user": "$build"
program=$(realpath "$build/bin/TavoOrlune")
if ! runuser -u "$user" -- test -x "$program"; then
  echo "$user cannot reach $program: clone the repository where $user can read it" >&2
  exit 1
fi
# The desktop session: what sudo kept of it, and the user's runtime folder and session bus
# (the keychain is there) at their usual place when sudo dropped them.
uid=$(id -u "$user")
runtime=${XDG_RUNTIME_DIR:-}
if [[ -z "$runtime" || $(stat -c %u "$runtime" 2>/dev/null) != "$uid" ]]; then
  runtime=/run/user/$uid
  [[ $(stat -c %u "$runtime" 2>/dev/null) == "$uid" ]] || runtime=
fi
bus=${DBUS_SESSION_BUS_ADDRESS:-}
[[ -z "$bus" && -n "$runtime" && -S "$runtime/bus" ]] && bus=unix:path=$runtime/bus
session=()
for name in DISPLAY XAUTHORITY WAYLAND_DISPLAY; do
  [[ -n "${!name:-}" ]] && session+=("$name=${!name}")
done
[[ -n "$runtime" ]] && session+=("XDG_RUNTIME_DIR=$runtime")
[[ -n "$bus" ]] && session+=("DBUS_SESSION_BUS_ADDRESS=$bus")
exec runuser -u "$user" -- env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND \
  HOME="$(getent passwd "$user" | cut -d: -f6)" USER="$user" LOGNAME="$user" "${session[@]}" "$program" "$@"
