#!/usr/bin/env bash
# SIGTERM to keepsake, then a hang-up of its terminal, while arj waits at
# its volume prompt: arj is stopped, not orphaned; the job's scratch files
# and the adapter's temporary directory are gone, the log record is
# complete, the terminal is restored, and keepsake ends by the signal.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30" "$A" "$WORK/tmp"
head -c 500000 /dev/urandom > "$C/CV30/DATA.BIN"
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
run="cd $C; TMPDIR=$WORK/tmp $KEEPSAKE --drive C=$C --drive A=$A 'C:\\CV30' A 360"

# the pid of keepsake, then of the arj it started
pids() {
  kpid=$(pgrep -f -- "^$KEEPSAKE --drive C=$C --drive A=$A")
  [ -n "$kpid" ] || fail "keepsake is not running"
  apid=$(pgrep -P "$kpid" -x arj)
  [ -n "$apid" ] || fail "arj is not running under keepsake"
}
after_the_end() {  # what must hold however keepsake was ended
  local deadline=$((SECONDS + 10))
  while kill -0 "$apid" 2>/dev/null || kill -0 "$kpid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "$1: arj or keepsake still running"
    sleep 0.1
  done
  for f in TEMPWORK.BAT 'TEMP.$$$'; do [ ! -e "$C/CV30/$f" ] || fail "$1: $f left behind"; done
  [ -z "$(ls -A "$WORK/tmp")" ] || fail "$1: temporary files left behind: $(ls -A "$WORK/tmp")"
  grep -q "^Log file closed at " "$C/CV30/KEEPSAKE.LOG" || fail "$1: the log record has no trailer"
  grep -q "ARJ reported a FATAL error!" "$C/CV30/KEEPSAKE.LOG" || fail "$1: the log does not say FATAL"
}

start_pane "stty -g > $WORK/before; $run; echo \$? > $WORK/status; stty -g > $WORK/after; sleep 60"
wait_for "Ok to continue?"
keys y
wait_for "OK to process next volume" 60
pids
kill -TERM "$kpid"
wait_file "$WORK/after" 10
after_the_end SIGTERM
[ "$(cat "$WORK/status")" = 143 ] || fail "exit status $(cat "$WORK/status"), not that of SIGTERM"
cmp -s "$WORK/before" "$WORK/after" || fail "terminal settings changed"
T kill-server

rm -f "$C/CV30/KEEPSAKE.LOG"
start_pane "$run"
wait_for "Ok to continue?"
keys y
wait_for "OK to process next volume" 60
pids
T kill-server  # the terminal goes away
after_the_end SIGHUP
echo "1 passed, 0 failed"
