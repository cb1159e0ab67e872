#!/usr/bin/env bash
# How long the real program makes a reader wait after a long answer: the answer is streamed into
# it at the assistant service's pace (100 characters every 20 ms), and once the service has sent
# its last chunk a next task is sent from the canvas prompt bar; printed is the time from the
# answer's end to that task reaching the service. The program of a Release build runs against
# the stand-ins (scripts/try-with-standins.sh) on an Xvfb display of its own with openbox, beside
# `stress` on half the cores; xdotool signs in and types. Ends the program with one SIGTERM and
# says whether it ended.
#   bash bench/chat/next_task_after_answer.sh BUILD ANSWER [DISPLAY]
# BUILD: a Release build folder with the targets TavoOrlune, tavo_standins and bench_chat_view.
# ANSWER: a Markdown file, or the name of one of bench_chat_view's growing blocks (link,
# underscore-run, code-items, ...; bench_chat_view --print NAME writes it).
# DISPLAY: a free X display (default :97). The program's log and screenshots (at the answer's
# end, and once the next task reached the service) stay in the folder printed at the start.
set -euo pipefail
cd "$(dirname "$0")/../.."
(($# >= 2)) || { sed -n '2,/^set /p' "$0" | sed '$d' >&2; exit 2; }
build=$1
answer=$2
display=${3:-:97}
for program in Xvfb openbox xdotool stress import; do
  command -v "$program" >/dev/null || { echo "$program is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
for target in TavoOrlune tavo_standins bench_chat_view; do
  [[ -x $build/bin/$target ]] || { echo "build $build first (target $target)" >&2; exit 1; }
done

work=$(mktemp -d)
echo "log and screenshots in $work" >&2
if [[ -f $answer ]]; then
  cp "$answer" "$work/answer.md"
else
  "$build/bin/bench_chat_view" --print "$answer" >"$work/answer.md"
fi
log=$work/log
: >"$log"

started=()
stressed=
try=
end_all() {
  if [[ -n $try ]]; then
    # The script waits for the program: it ends once the program has.
    program=$(pgrep -P "$try" -x TavoOrlune || true)
    [[ -z $program ]] || kill -TERM "$program" 2>/dev/null || true
  fi
  if [[ -n $stressed ]]; then
    pkill -P "$stressed" 2>/dev/null || true
    kill "$stressed" 2>/dev/null || true
  fi
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap end_all EXIT
trap 'echo "stopped at line $LINENO: $BASH_COMMAND" >&2' ERR

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
started+=("$!")
export DISPLAY=$display
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "Xvfb did not start on $display" >&2; exit 1; }
openbox >"$work/openbox.log" 2>&1 &
started+=("$!")

# A home past the first-run intro and the canvas tutorial: straight to the prompt bar.
mkdir -p "$work/home/config/TavoOrlune" "$work/home/data"
printf '[General]\nhasSeenIntro=true\nHasShownCanvasTutorial1=true\n' >"$work/home/config/TavoOrlune/TavoOrlune.conf"
TAVO_TRY_HOME=$work/home TAVO_STANDIN_ANSWER_FILE=$work/answer.md QT_QPA_PLATFORM=xcb \
  bash scripts/try-with-standins.sh "$build" >"$log" 2>&1 &
try=$!
started+=("$try")

# Waits until the log holds `count` lines with the text (default 1); false after `seconds`.
wait_for() {
  local text=$1 seconds=$2 count=${3:-1}
  for ((t = 0; t < seconds * 10; t++)); do
    local seen
    seen=$(grep -c -F -- "$text" "$log" 2>/dev/null || true)
    ((${seen:-0} >= count)) && return 0
    sleep 0.1
  done
  return 1
}
fail() {
  echo "$1; the log: $log" >&2
  exit 1
}
# The system clock in seconds, and the stand-ins' times (ISO, UTC) in the same seconds.
now() { date +%s.%N; }
calc() { awk "BEGIN { print ($1) }"; }
seconds_at() { date -d "$1" +%s.%N; }
stamp() { grep -F -- "$1" "$log" | sed -n "${2:-1}p" | sed 's/.* at //'; }

# The first visible window of that name, waited for up to 30 s; empty when none came.
window_named() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 && return 0
    sleep 0.1
  done
}

wait_for "Invitation window opened tracked" 60 || fail "no sign-in window"
window=$(window_named "Tavo Orlune")
[[ -n $window ]] || fail "no sign-in window"
xdotool windowfocus --sync "$window" key --delay 30 Tab type --delay 30 ABCD-EFGH-IJ
xdotool key Return
wait_for "Login window opened tracked" 30 || fail "no login window"
xdotool windowfocus --sync "$window" key Return
wait_for "Canvas interaction tracked: open" 60 || fail "no canvas after the sign-in"
canvas=$(window_named "Orlune Canvas")
[[ -n $canvas ]] || fail "no canvas window"
sleep 1.5 # the columns load and the canvas settles

stress -c $(($(nproc) / 2)) >/dev/null 2>&1 &
stressed=$!

# A task from the prompt bar (Ctrl+N focuses it).
send_task() {
  xdotool windowfocus --sync "$canvas" key ctrl+n sleep 0.5 type --delay 10 "$1"
  xdotool key Return
}
for try_count in 1 2 3; do
  send_task "Where is the file"
  wait_for "standins: a message came in" 20 && break
  ((try_count < 3)) || fail "the first task did not reach the service"
done
bytes=$(wc -c <"$work/answer.md")
wait_for "the answer's last chunk went out" $((bytes * 3 / 5000 + 120)) || fail "the answer did not end"
import -window root "$work/at-the-end.png"
keys_from=$(now)
send_task "Next one"
return_sent=$(now)
# Sent again only if the program caught up with the answer (its stream end is in the log) and
# still took no task 10 s later: the keys went astray, and the figure is then an upper bound.
retried=0
until wait_for "standins: a message came in" 1 2; do
  if grep -q -F "Stream end tracked" "$log" && [[ -z ${caught_up:-} ]]; then caught_up=$(now); fi
  if [[ -n ${caught_up:-} ]] && (($(calc "$(now) - $caught_up > 10") && retried == 0)); then
    send_task "Next one"
    retried=1
  fi
  (($(calc "$(now) - $keys_from < 600"))) || fail "the next task did not reach the service in 10 minutes"
done
import -window root "$work/next-task-in.png"

answer_end=$(seconds_at "$(stamp "the answer's last chunk went out")")
task_in=$(seconds_at "$(stamp "standins: a message came in" 2)")
printf 'answer: %s (%d bytes), streamed at 100 characters per 20 ms; stress -c %d beside the program\n' \
  "$answer" "$bytes" $(($(nproc) / 2))
printf 'from the answer'"'"'s end to the next task at the service: %.2f s\n' "$(calc "$task_in - $answer_end")"
printf '  of which the driver'"'"'s keys (Ctrl+N, the task, Return) took %.2f s; from Return: %.2f s%s\n' \
  "$(calc "$return_sent - $answer_end")" "$(calc "$task_in - $return_sent")" \
  "$( ((retried)) && echo ' (the keys were sent twice: an upper bound)')"

# One SIGTERM ends the program.
program=$(pgrep -P "$try" -x TavoOrlune || true)
[[ -n $program ]] || fail "the program is not running"
kill -TERM "$program"
for _ in $(seq 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then
  echo "one SIGTERM did not end the program in 30 s" >&2
  kill -KILL "$program"
  exit 1
fi
echo "one SIGTERM ended the program"
