#!/usr/bin/env bash
# TERM=dumb, or TERM unset, with standard output a terminal: the program
# refuses the full screen with a one-line reason and status 2, and sends
# the terminal nothing else.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c
mkdir -p "$C/CV30"
passed=0
for setting in "TERM=dumb" "-u TERM"; do
  rm -f "$WORK/status" "$WORK/out"
  start_pane "while [ ! -e $WORK/go ]; do sleep 0.05; done; env $setting $KEEPSAKE --drive C=$C; echo \$? > $WORK/status; sleep 60"
  record_output "$WORK/out"
  touch "$WORK/go"
  wait_file "$WORK/status"
  rm -f "$WORK/go"
  expect_refused "$setting" "keepsake: ${setting/-u TERM/TERM unset}: cannot draw the screen (set TERM, or redirect output)"
  T kill-server
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
