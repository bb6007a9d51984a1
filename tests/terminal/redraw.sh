#!/usr/bin/env bash
# The screen comes back exact: after SIGTSTP and SIGCONT (fg in a shell
# with job control, with other output written meanwhile), and after a
# resize below 80x25 (the notice) and back, the pane is the one captured
# before, and the terminal is in raw mode again.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c
mkdir -p "$C/CV30" "$C/UTIL"
start_shell
keys "cd $C/UTIL; sh -c 'echo \$\$ > $WORK/pid; exec $KEEPSAKE --drive C=$C'" Enter
wait_for "Press any key to continue"
keys x
wait_for "Please enter your option:"
sleep 0.3
pid=$(cat "$WORK/pid")
raw=$(stty -g -F "$tty")
[ "$raw" != "$cooked" ] || fail "keepsake did not put the terminal in raw mode"
pane > "$WORK/menu"
same_as_menu() {
  pane > "$WORK/now"
  diff -u "$WORK/menu" "$WORK/now" > "$WORK/diff" || fail "$1: the screen is not the menu as it was: $(cat "$WORK/diff")"
  [ "$(stty -g -F "$tty")" = "$raw" ] || fail "$1: raw mode not taken back"
}
passed=0

kill -TSTP "$pid"
wait_for "Stopped"
[ "$(stty -g -F "$tty")" = "$cooked" ] || fail "the terminal is not the shell's while stopped"
keys "printf 'scribble\\n'" Enter
wait_for scribble
keys fg Enter
sleep 0.8
same_as_menu "SIGTSTP, SIGCONT"
passed=$((passed + 1))

for size in "79 25" "80 24" "60 20"; do
  set -- $size
  T resize-window -t main -x "$1" -y "$2"
  wait_for "this terminal is ${1}x${2}."
  T resize-window -t main -x 80 -y 25
  sleep 0.8
  same_as_menu "resized to ${1}x${2} and back"
  passed=$((passed + 1))
done
keys E
wait_for "Thank you for using"
echo "$passed passed, 0 failed"
