#!/usr/bin/env bash
# "keepsake --yes --restore A 'C:\CV30' 'DATA\NOTES.TXT'" in a real terminal
# with the real arj: at a terminal --yes answers nothing, the restore's
# confirmation shows the drive and the host path and waits for its key; Y
# restores the one file deleted, arj's question is asked for nothing else,
# and the completion screen says the job ended without errors.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30/DATA" "$C/UTIL" "$A"
printf 'notes\r\n' > "$C/CV30/DATA/NOTES.TXT"
printf 'ledger\r\n' > "$C/CV30/DATA/LEDGER.DAT"
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
(cd "$C/UTIL" && printf Y | "$KEEPSAKE" --drive C="$C" --drive A="$A" 'C:\CV30' A 1440 > /dev/null 2>&1) || fail "the backup failed"
rm "$C/CV30/DATA/NOTES.TXT"
ledger=$(stat -c %i.%Y "$C/CV30/DATA/LEDGER.DAT")
start_pane "cd $C/UTIL; $KEEPSAKE --drive C=$C --drive A=$A --yes --restore A 'C:\\CV30' 'DATA\\NOTES.TXT'; echo \$? > $WORK/status; sleep 60"
wait_for "Ok to continue?"
[ "$(cells 12 38 4)" = "[A:]" ] || fail "drive line: $(row 12)"
[ "$(cells 16 35 9)" = "[C:\\CV30]" ] || fail "path line: $(row 16)"
[ ! -e "$C/CV30/DATA/NOTES.TXT" ] || fail "restored before the confirmation was answered"
keys y
wait_for "Press any key to continue" 60
pane | grep -q "Overwrite?" && fail "a question about a file that was not to be restored"
[ "$(cells 12 16 48)" = "Operation successfully completed with no errors." ] || fail "message: $(row 12)"
keys z
wait_file "$WORK/status" 10
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
[ "$(cat "$C/CV30/DATA/NOTES.TXT")" = $'notes\r' ] || fail "NOTES.TXT did not come back"
[ "$(stat -c %i.%Y "$C/CV30/DATA/LEDGER.DAT")" = "$ledger" ] || fail "LEDGER.DAT was touched"
echo "1 passed, 0 failed"
