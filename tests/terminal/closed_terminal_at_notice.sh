#!/usr/bin/env bash
# The terminal goes away while only the "needs 80x25" notice is up, and no
# SIGHUP comes (the program runs in a session of its own, as `setsid -w`
# or `su -c` start it): the program ends within a second, as it does at
# the menu. Once with the keys read from the terminal, once with piped
# keys whose pipe stays open (only the screen's terminal goes).
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
command -v setsid >/dev/null || { echo "SKIP: setsid is not installed"; exit 77; }
drives_with_notes
# whether pid still runs (a process that ended and waits to be reaped does not)
running() { [ -e /proc/$1 ] && [ "$(awk '{print $3}' /proc/$1/stat 2>/dev/null)" != Z ]; }
# the pipe's writer ignores the hang-up, so the pipe outlives the pane
for input in terminal pipe; do
  rm -f "$WORK/pid" "$WORK/writer"
  {
    echo "cd '$C/UTIL'"
    [ $input = pipe ] && printf '%s' "(trap '' HUP; echo \$BASHPID > '$WORK/writer'; exec sleep 30) | "
    echo "setsid -w bash -c 'echo \$\$ > \"$WORK/pid\"; exec \"$KEEPSAKE\" --drive C=\"$C\"'"
  } > "$WORK/run.sh"
  start_pane "bash $WORK/run.sh" 60 20
  wait_for "this terminal is 60x20."
  pid=$(cat "$WORK/pid")
  [ "$(readlink /proc/$pid/exe)" = "$KEEPSAKE" ] || fail "$input: pid $pid is not keepsake"
  sleep 0.3
  T kill-server
  for ((i = 0; i < 20; i++)); do
    running $pid || break
    sleep 0.05
  done
  if running $pid; then
    kill -KILL "$pid" 2>/dev/null || true
    [ -e "$WORK/writer" ] && kill "$(cat "$WORK/writer")" 2>/dev/null || true
    fail "$input: keepsake $pid still runs a second after its terminal went away"
  fi
  [ -e "$WORK/writer" ] && kill "$(cat "$WORK/writer")" 2>/dev/null || true
done
echo "1 passed, 0 failed"
