#!/usr/bin/env bash
# After the program ends, the shell prompt (and the reasons on standard
# error) start on a fresh line: below the last text of the screen when the
# cursor was left on a row with text (a prompt's answer cell), where the
# cursor stands when that is the start of an empty row below the text (the
# farewell's row 14).
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c
mkdir -p "$C/CV30" "$C/UTIL"
# keys from a pipe that ends at the main menu: the cursor stands in the
# answer cell of "Please enter your option: [ ]" when the program ends
start_pane "cd $C/UTIL; printf x | $KEEPSAKE --drive C=$C; echo \"PROMPT status=\$?\"; sleep 60"
reason="keepsake: the input ended while a prompt was waiting for an answer"
wait_for "PROMPT status=4"
n=$(pane | grep -nxF "$reason" | cut -d: -f1 || true)
[ -n "$n" ] || fail "the reason is not on a line of its own"
[ "$(row $((n + 1)))" = "PROMPT status=4" ] || fail "the prompt is not on the line after the reason: $(row $((n + 1)))"
row $((n - 1)) | grep -q 'Please enter your option: \[ \]$' || fail "the row above the reason is not the menu's prompt: $(row $((n - 1)))"
# the farewell's cursor stays at row 14, column 1
start_pane "cd $C/UTIL; $KEEPSAKE --drive C=$C; echo \"PROMPT status=\$?\"; sleep 60"
wait_for "Corvanta Backup Utility Version 4.4"
keys x
wait_for "Please enter your option:"
keys E
wait_for "PROMPT status=0"
[ "$(row 14)" = "PROMPT status=0" ] || fail "after the farewell the prompt is not on row 14: $(pane | grep -n PROMPT)"
row 12 | grep -qF "Thank you for using another fine product from Mendolin Software!" || fail "the farewell: $(row 12)"
echo "2 passed, 0 failed"
