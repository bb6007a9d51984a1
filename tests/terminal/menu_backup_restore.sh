#!/usr/bin/env bash
# The interactive backup and restore through the menu, in a real terminal
# with the real arj, checked on the screen (texts and colours) and on disk.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30/SUB" "$A"
printf 'one\r\n' > "$C/CV30/SUB/One.Txt"
head -c 300000 /dev/urandom > "$C/CV30/BIN.DAT"
printf 'x\r\n' > "$C/EXCLUDE.LST"
touch -d '2020-05-06 07:08:09' "$C/CV30/SUB/One.Txt"
run="cd $C; $KEEPSAKE --drive C=$C --drive A=$A"

# backup: title, C, drive A, size B (720K), Y
start_pane "stty -g > $WORK/before; $run; echo \$? > $WORK/status; stty -g > $WORK/after; sleep 60"
wait_for "Press any key to continue"
keys x
wait_for "Please enter your option:"
[ "$(cells 6 20 39)" = "Corvanta Main Directory Set At: C:\\CV30" ] || fail "path line: $(row 6)"
pane_colours | sed -n 6p | grep -qF $'\e[93mCorvanta Main Directory Set At: C:\\CV30' || fail "path line colours"
keys c
wait_for "Target drive to backup to:"
keys a
wait_for "Enter the size of the target drive:"
keys b
wait_for "Ok to continue?"
keys y
wait_for "Press any key to continue" 60
[ "$(cells 12 16 48)" = "Operation successfully completed with no errors." ] || fail "backup message: $(row 12)"
keys z
wait_file "$WORK/after"
[ "$(cat "$WORK/status")" = 0 ] || fail "backup exit status $(cat "$WORK/status")"
cmp -s "$WORK/before" "$WORK/after" || fail "terminal settings changed"
[ -f "$A/keepsake.000" ] || fail "no archive"
T kill-server

# restore into the emptied host directory, where a newer stale copy of
# One.Txt stands: R, drive A, the default path, Y
mv "$C/CV30" "$C/CV30.before"
mkdir -p "$C/CV30/SUB"
printf 'stale\r\n' > "$C/CV30/SUB/One.Txt"
rm -f "$WORK/status" "$WORK/after"
start_pane "stty -g > $WORK/before; $run; echo \$? > $WORK/status; stty -g > $WORK/after; sleep 60"
to_restore_path
[ "$(cells 13 23 7)" = "C:\\CV30" ] || fail "path field: $(row 13)"
pane_colours | sed -n 13p | grep -qF $'\e[97m\e[45mC:\\CV30' || fail "path field colours: $(pane_colours | sed -n 13p | cat -v)"
keys Enter
wait_for "Files will be restore to:"
keys y
# arj asks before it overwrites the stale copy, and the answer is typed in
# the pane
wait_for "One.Txt is same or newer, Overwrite?" 60
pane | sed -n 18,25p | grep -qF "Overwrite?" || fail "arj's question is not below the panels"
keys y Enter
wait_for "Press any key to continue" 60
[ -e "$C/CV30/TEST.TMP" ] || fail "the restore's probe file is gone while the program runs"
keys z
wait_file "$WORK/after"
[ "$(cat "$WORK/status")" = 0 ] || fail "restore exit status $(cat "$WORK/status")"
cmp -s "$WORK/before" "$WORK/after" || fail "terminal settings changed"
cmp "$C/CV30/SUB/One.Txt" "$C/CV30.before/SUB/One.Txt" || fail "One.Txt differs"
cmp "$C/CV30/BIN.DAT" "$C/CV30.before/BIN.DAT" || fail "BIN.DAT differs"
[ "$(stat -c %Y "$C/CV30/SUB/One.Txt")" = "$(stat -c %Y "$C/CV30.before/SUB/One.Txt")" ] || fail "mtime"
grep -q "   Restore operation was started at " "$C/CV30/KEEPSAKE.LOG" || fail "restore log"
[ ! -e "$C/CV30/TEST.TMP" ] || fail "the restore's probe file is left after the program ended"
[ ! -e "$C/CV30/TEMPWORK.BAT" ] || fail "a batch file was restored"
echo "1 passed, 0 failed"
