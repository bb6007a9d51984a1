#!/usr/bin/env bash
# "keepsake 'C:\CV30' A 1440" in an 80x24 terminal shows only the notice
# asking for 80x25; a Y typed at the notice was typed blind and is dropped:
# no backup runs. Enlarged to 80x25, the dialog is there and waits, and a Y
# typed at it then runs the backup.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
drives_with_notes
start_pane "cd $C/UTIL; $KEEPSAKE --drive C=$C --drive A=$A 'C:\\CV30' A 1440; echo \$? > $WORK/status; sleep 60" 80 24
wait_for "this terminal is 80x24."
keys Y
sleep 1.5
[ -z "$(ls "$A")" ] || fail "a key typed at the notice ran the backup: $(ls "$A")"
[ ! -e "$C/CV30/TEMPWORK.BAT" ] && [ ! -e "$C/CV30/KEEPSAKE.LOG" ] || fail "a job started behind the notice"
pane | grep -qF "Please enlarge it." || fail "the notice went away"
T resize-window -t main -x 80 -y 25
wait_for "Ok to continue?"
sleep 1
pane | grep -qF "Ok to continue?" || fail "the dialog did not wait"
[ -z "$(ls "$A")" ] || fail "the dropped key acted once the screen was visible: $(ls "$A")"
keys Y
wait_for "Press any key to continue" 60
keys x
wait_file "$WORK/status" 10
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
[ -f "$A/keepsake.000" ] || fail "no archive after the Y at the dialog: $(ls "$A")"
echo "1 passed, 0 failed"
