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
# the pane, the title's key bar taken in either step of its animation
# (its marks alternate between ! and an inverted !)
still() { pane | sed 's/\xc2\xa1/!/g'; }
# until the screen has stood still for a moment: all of it drawn
settle() {
  local deadline=$((SECONDS + 20))
  still > "$WORK/before"
  while sleep 0.3; still > "$WORK/again"; ! cmp -s "$WORK/before" "$WORK/again"; do
    [ $SECONDS -lt $deadline ] || fail "$1: the screen never stood still"
    mv "$WORK/again" "$WORK/before"
  done
}
# scribble over the pane as another program would, then Ctrl-L: the
# screen comes back as it was, scribble gone
check_redraw() {
  settle "$1"
  printf '\033[2J\033[5;5Hanother program wrote here\033[20;1Hand here' > "$tty"
  wait_for "another program wrote here"
  keys C-l
  local deadline=$((SECONDS + 20))
  until still > "$WORK/after"; cmp -s "$WORK/before" "$WORK/after"; do
    [ $SECONDS -lt $deadline ] || fail "$1: not redrawn: $(diff -u "$WORK/before" "$WORK/after")"
    sleep 0.1
  done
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
