#!/usr/bin/env bash
# The real program under the TERM values of the table: every byte it sends
# (the screens, and the terminal set up, handed to arj and put back) is
# text or a sequence the entry lists, and the panes show the same text as
# under xterm-256color.
KEEPSAKE=$(realpath "$1")
CHECK=$(realpath "$4")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30" "$A"
printf 'hello\r\n' > "$C/CV30/NOTES.TXT"
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
have_arj=0
command -v arj >/dev/null && have_arj=1
passed=0
for term in xterm-256color xterm-mono screen-256color tmux-256color linux vt100 vt220; do
  infocmp "$term" >/dev/null 2>&1 || { echo "SKIP: no terminfo entry for $term (ncurses-base)"; exit 77; }
  rm -f "$WORK/go" "$WORK/status" "$WORK/out"
  # the menu session: title, menu, the path screen, the menu, farewell
  start_pane "while [ ! -e $WORK/go ]; do sleep 0.05; done; env TERM=$term $KEEPSAKE --drive C=$C --drive A=$A; echo \$? > $WORK/status; sleep 60"
  record_output "$WORK/out"
  touch "$WORK/go"
  to_menu
  pane > "$WORK/$term.menu"
  keys P
  wait_for "Enter the FULL path"
  sleep 0.3
  pane > "$WORK/$term.path"
  keys Enter
  wait_for "Please enter your option:"
  keys E
  wait_file "$WORK/status"
  sleep 0.3
  pane > "$WORK/$term.end"
  [ "$(cat "$WORK/status")" = 0 ] || fail "$term: exit status $(cat "$WORK/status")"
  "$CHECK" "$term" "$WORK/out" || fail "$term: a sequence its entry does not list"
  for part in menu path end; do
    cmp -s "$WORK/xterm-256color.$part" "$WORK/$term.$part" ||
      fail "$term: the $part screen differs from xterm-256color's: $(diff "$WORK/xterm-256color.$part" "$WORK/$term.$part")"
  done
  T kill-server
  passed=$((passed + 1))
  [ $have_arj = 1 ] || continue
  # a backup from the command line: the terminal handed to arj and taken back
  rm -f "$WORK/status" "$WORK/out" "$A"/keepsake.*
  start_pane "while [ ! -e $WORK/go ]; do sleep 0.05; done; env TERM=$term $KEEPSAKE --drive C=$C --drive A=$A 'C:\\CV30' A 1440; echo \$? > $WORK/status; sleep 60"
  record_output "$WORK/out"
  wait_for "Ok to continue?"
  keys y
  wait_for "Press any key to continue" 60
  pane | sed -n 1,16p > "$WORK/$term.done"
  keys z
  wait_file "$WORK/status"
  sleep 0.3
  [ "$(cat "$WORK/status")" = 0 ] || fail "$term: backup exit status $(cat "$WORK/status")"
  "$CHECK" "$term" "$WORK/out" || fail "$term: in the backup, a sequence its entry does not list"
  cmp -s "$WORK/xterm-256color.done" "$WORK/$term.done" ||
    fail "$term: the completion screen differs: $(diff "$WORK/xterm-256color.done" "$WORK/$term.done")"
  T kill-server
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
