#!/usr/bin/env bash
# Every way out of the program leaves the terminal as it was found: the
# cursor visible again (tmux's cursor_flag) and the settings (stty -g) as
# before. The ways: a command-line run ended on a path error, the
# farewell, the completion screen of a job, and each of the signals that
# end it, sent while it waits at the main menu (cursor hidden, raw mode).
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
drives_with_notes

cursor_flag() { T display-message -p -t main '#{cursor_flag}'; }
# start ARGS...: keepsake in a fresh pane, its pid in $WORK/pid, its exit
# status in $WORK/status, the settings before and after it
start() {
  rm -f "$WORK/pid" "$WORK/status" "$WORK/before" "$WORK/after"
  cat > "$WORK/run.sh" <<RUN
echo \$\$ > "$WORK/pid"
exec "$KEEPSAKE" --drive "C=$C" --drive "A=$A" $*
RUN
  start_pane "ulimit -c 0; cd $C/UTIL; stty -g > $WORK/before; sh $WORK/run.sh; echo \$? > $WORK/status; stty -g > $WORK/after; sleep 60"
  wait_file "$WORK/pid"
  tty=$(T display-message -p -t main '#{pane_tty}')
}
at_menu() {
  wait_for "Press any key to continue"
  keys x
  wait_for "Please enter your option:"
  sleep 0.3
  [ "$(cursor_flag)" = 0 ] || fail "$1: the cursor is not hidden at the menu, so the check shows nothing"
  [ "$(stty -g -F "$tty")" != "$(cat "$WORK/before")" ] || fail "$1: the terminal is not in raw mode at the menu"
}
# what must hold after the end: the status, the cursor, the settings
after_end() {
  wait_file "$WORK/after" 15
  [ "$(cat "$WORK/status")" = "$2" ] || fail "$1: exit status $(cat "$WORK/status"), not $2"
  sleep 0.2
  [ "$(cursor_flag)" = 1 ] || fail "$1: the cursor is left hidden"
  cmp -s "$WORK/before" "$WORK/after" || fail "$1: terminal settings changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
  T kill-server
  passed=$((passed + 1))
}
passed=0

start "'C:\\NOPE' A 1440"
wait_for "You've entered an INVALID directory, hit a key to continue."
keys z
after_end "path error" 3

start
at_menu farewell
keys E
after_end farewell 0

start "'C:\\CV30' A 1440"
wait_for "Ok to continue?"
keys y
wait_for "Press any key to continue" 60
sleep 0.3
[ "$(cursor_flag)" = 0 ] || fail "completion: the cursor is not hidden at the completion screen"
keys z
after_end completion 0

for sig in INT TERM HUP QUIT SEGV ABRT; do
  start
  at_menu "SIG$sig"
  kill -"$sig" "$(cat "$WORK/pid")"
  after_end "SIG$sig" $((128 + $(kill -l "$sig")))
done
echo "$passed passed, 0 failed"
