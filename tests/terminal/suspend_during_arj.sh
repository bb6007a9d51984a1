#!/usr/bin/env bash
# Ctrl+Z while arj waits at its volume prompt, under a shell with job
# control: both stop, the terminal is the shell's; after fg, arj still owns
# the terminal (cooked), takes its answer, and the job completes.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30" "$A"
head -c 500000 /dev/urandom > "$C/CV30/DATA.BIN"
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
start_shell
cat > "$WORK/run.sh" <<RUN
cd "$C" && "$KEEPSAKE" --drive "C=$C" --drive "A=$A" 'C:\CV30' A 360
echo \$? > "$WORK/status"
RUN
keys "sh $WORK/run.sh" Enter
wait_for "Ok to continue?"
keys y
wait_for "OK to process next volume" 60
keys C-z
wait_for "Stopped" 10
[ "$(stty -g -F "$tty")" = "$cooked" ] || fail "the terminal is not the shell's while stopped"
keys "fg" Enter
sleep 0.5
[ "$(stty -g -F "$tty")" = "$cooked" ] || fail "keepsake took the terminal back while arj still runs"
keys y Enter
wait_for "Press any key to continue" 60
[ "$(cells 12 16 48)" = "Operation successfully completed with no errors." ] || fail "message: $(row 12)"
keys z
wait_file "$WORK/status" 10
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
[ "$(stty -g -F "$tty")" = "$cooked" ] || fail "terminal settings changed at the end"
[ -f "$A/keepsake.001" ] || fail "second volume missing"
echo "1 passed, 0 failed"
