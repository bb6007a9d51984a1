#!/usr/bin/env bash
# Ctrl-L redraws the whole screen at every screen and prompt, after
# another program wrote over it, and is otherwise ignored: it passes no
# "any key" screen and is never echoed into an answer cell.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30" "$A"
start_pane "cd $C; $KEEPSAKE --drive C=$C --drive A=$A; sleep 60"
tty=$(T display-message -p -t main '#{pane_tty}')
passed=0
# scribble over the pane as another program would, then Ctrl-L
check_redraw() {
  sleep 0.3
  pane > "$WORK/before"
  printf '\033[2J\033[5;5Hanother program wrote here\033[20;1Hand here' > "$tty"
  sleep 0.3
  pane | grep -qF "another program wrote here" || fail "$1: the scribble did not show"
  keys C-l
  sleep 0.5
  pane > "$WORK/after"
  diff -u "$WORK/before" "$WORK/after" > "$WORK/diff" || fail "$1: not redrawn: $(cat "$WORK/diff")"
  passed=$((passed + 1))
}
wait_for "Press any key to continue"
check_redraw "title"
pane | grep -qF "Press any key to continue" || fail "Ctrl-L passed the title"
keys x
wait_for "Please enter your option:"
check_redraw "menu"
keys c
wait_for "Target drive to backup to:"
check_redraw "target drive prompt"
[ "$(cells 19 24 30)" = "Target drive to backup to: [ ]" ] || fail "Ctrl-L echoed: $(row 19)"
keys a
wait_for "Enter the size of the target drive:"
check_redraw "size prompt"
keys b
wait_for "Ok to continue?"
check_redraw "confirmation"
keys n
wait_for "Please enter your option:"
keys e
wait_for "Thank you for using"
echo "$passed passed, 0 failed"
