#!/usr/bin/env bash
# The cost of waiting: keepsake in an 80x25 tmux pane, first at the title
# screen (its key bar animates), then at the main menu (a still screen).
# From /proc/PID/schedstat: processor time (ns) and run count (each run
# is a wake-up) over SECONDS each; and the voluntary context switches of
# /proc/PID/status (the times it went to sleep: the rest of the runs are
# preemptions by other programs).
# Usage: idle.sh KEEPSAKE [SECONDS]   prints "idle_title NS RUNS SECONDS
# SLEEPS" and "idle_menu NS RUNS SECONDS SLEEPS".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
secs=${2:-5}
mkdir -p "$WORK/c/CV30"
T -f /dev/null new-session -d -s main -x 80 -y 25 \
  "sh -c 'echo \$\$ > $WORK/pid; exec $KEEPSAKE --drive C=$WORK/c'"
T set-option -t main status off >/dev/null
wait_pane "Press any key to continue"
pid=$(cat "$WORK/pid")
sample() {
  local a b
  read -r a _ b <"/proc/$pid/schedstat"
  echo "$a $b $(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/status")"
}
measure() {
  local s0 s1
  s0=($(sample))
  sleep "$secs"
  s1=($(sample))
  echo "$1 $((s1[0] - s0[0])) $((s1[1] - s0[1])) $secs $((s1[2] - s0[2]))"
}
sleep 0.5
measure idle_title
T send-keys -t main x
wait_pane "Backup"
sleep 0.5
measure idle_menu
