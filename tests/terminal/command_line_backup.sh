#!/usr/bin/env bash
# "keepsake C:\CV30 A 1440" in a real terminal with the real arj: the
# dialog answered with Y, the panels in view while arj's output scrolls
# below them, its volume prompt answered in the pane, the completion
# screen, then the files on disk and the terminal as it was.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30/DATA" "$A"
head -c 1700000 /dev/urandom > "$C/CV30/DATA/LEDGER.DAT"
printf 'hello\r\n' > "$C/CV30/Notes.Txt"
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
mkdir -p "$C/UTIL"
start_pane "cd $C/UTIL; stty -g > $WORK/before; $KEEPSAKE --drive C=$C --drive A=$A 'C:\\CV30' A 1440; echo \$? > $WORK/status; stty -g > $WORK/after; sleep 60"
wait_for "Ok to continue?"
[ "$(cells 12 35 9)" = "[C:\\CV30]" ] || fail "path line: $(row 12)"
[ "$(cells 13 27 28)" = "Size of target drive: [1440]" ] || fail "size line: $(row 13)"
[ "$(cells 16 38 4)" = "[A:]" ] || fail "drive line: $(row 16)"
pane_colours | sed -n 12p | grep -qF $'\e[96m[\e[93mC:\\CV30\e[96m]' || fail "path line colours: $(pane_colours | sed -n 12p | cat -v)"
keys y
wait_for "OK to process next volume" 60
row 6 | grep -qF "Program execution will now be passed on to ARJ" || fail "the panels went out of view"
row 12 | grep -qF "Working..." || fail "the working panel went out of view"
pane | sed -n 18,25p | grep -qF "OK to process next volume" || fail "arj's output is not below the panels"
keys y Enter
wait_for "Press any key to continue" 60
[ "$(cells 12 16 48)" = "Operation successfully completed with no errors." ] || fail "message: $(row 12)"
row 9 | grep -qF "Corvanta backup/restore operation is now completed" || fail "title box"
keys z
wait_file "$WORK/after" 10
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
cmp -s "$WORK/before" "$WORK/after" || fail "terminal settings changed"
[ -f "$A/keepsake.000" ] && [ -f "$A/keepsake.001" ] || fail "no volumes: $(ls "$A")"
grep -q "Backup operation successfully completed!" "$C/CV30/KEEPSAKE.LOG" || fail "log"
for f in TEMPWORK.BAT 'TEMP.$$$' TEST.TMP; do [ ! -e "$C/CV30/$f" ] || fail "$f left behind"; done
[ ! -e "$C/UTIL/TEMP.@@@" ] || fail "TEMP.@@@ left behind"
arj t -v -y "$A/keepsake.000" > /dev/null < /dev/null || fail "arj t"
echo "1 passed, 0 failed"
