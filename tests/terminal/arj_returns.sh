#!/usr/bin/env bash
# When arj returns, the program draws its screen in full again: none of
# arj's lines is left on the completion screen, which matches the stored
# image cell for cell outside the message and key bar rows. Ctrl+C at arj's
# volume prompt stops arj, not keepsake: the completion screen shows the
# outcome, and the exit status is that outcome's.
KEEPSAKE=$(realpath "$1")
SCREENVIEW=$(realpath "$3")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30" "$C/UTIL" "$A"
head -c 500000 /dev/urandom > "$C/CV30/DATA.BIN"
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
"$SCREENVIEW" completion_screen --dump --start 482 | cut -c4- | sed 's/ |[0-9A-F]*$//; s/ *$//' > "$WORK/want"
[ "$(wc -l < "$WORK/want")" = 25 ] || fail "the stored completion screen: $(cat "$WORK/want")"

# the completion screen after arj: exactly the image but for the message
# (row 12) and the key bar (row 15)
completion_is_clean() {
  pane | sed 's/ *$//' | head -n 25 > "$WORK/got"
  for r in $(seq 1 25); do
    [ "$r" = 12 ] || [ "$r" = 15 ] && continue
    [ "$(sed -n "${r}p" "$WORK/got")" = "$(sed -n "${r}p" "$WORK/want")" ] ||
      fail "$1: row $r is not the completion screen's: $(sed -n "${r}p" "$WORK/got")"
  done
  ! grep -qE "ARJ|arj|Creating|Adding|volume|Copying" "$WORK/got" || fail "$1: arj's lines left on the completion screen"
}
# message on the completion screen -> exit status
status_of() {
  case "$1" in
    *"Operation successfully completed with no errors."*) echo 0 ;;
    *"Operation canceled, or needed file(s) was not found."*) echo 10 ;;
    *"FATAL error encountered!"*) echo 11 ;;
    *"Disk full and/or disk write error."*) echo 12 ;;
    *"Invalid command line parameters."*) echo 13 ;;
    *"Not enough memory for operation."*) echo 14 ;;
    *) echo "none" ;;
  esac
}
start() {
  rm -f "$WORK/status" "$A"/*
  start_pane "cd $C/UTIL; $KEEPSAKE --drive C=$C --drive A=$A 'C:\\CV30' A 360; echo \$? > $WORK/status; sleep 60"
  wait_for "Ok to continue?"
  keys y
  wait_for "OK to process next volume" 60
}

# a job that runs to its end, its volume prompt answered in the pane
start
keys y Enter
wait_for "Press any key to continue" 60
sleep 0.3
[ "$(cells 12 16 48)" = "Operation successfully completed with no errors." ] || fail "message: $(row 12)"
completion_is_clean "a whole job"
keys z
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
T kill-server

# Ctrl+C at the volume prompt
start
pid=$(pgrep -f -- "^$KEEPSAKE --drive C=$C --drive A=$A")
apid=$(pgrep -P "$pid" -x arj)
[ -n "$apid" ] || fail "arj is not running under keepsake"
keys C-c
wait_for "Press any key to continue" 30
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "Ctrl+C ended keepsake"
message=$(row 12)
want=$(status_of "$message")
[ "$want" != none ] && [ "$want" != 0 ] || fail "Ctrl+C: not an outcome of a stopped job: $message"
completion_is_clean "Ctrl+C"
keys z
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = "$want" ] || fail "Ctrl+C: exit status $(cat "$WORK/status"), the screen says $want: $message"
grep -q "^Log file closed at " "$C/CV30/KEEPSAKE.LOG" || fail "Ctrl+C: the log record has no trailer"
for f in TEMPWORK.BAT 'TEMP.$$$'; do [ ! -e "$C/CV30/$f" ] || fail "Ctrl+C: $f left behind"; done
! kill -0 "$apid" 2>/dev/null || fail "Ctrl+C: arj still runs"
echo "Ctrl+C at the volume prompt: $(echo $message | tr -s " ║▒" " ") (status $want)"
echo "2 passed, 0 failed"
