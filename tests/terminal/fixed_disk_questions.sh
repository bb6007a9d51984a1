#!/usr/bin/env bash
# No question that cannot matter: a backup of a tree of 20 volumes at 360K
# onto a plain directory on a fixed disk asks nothing after "Ok to
# continue?" (arj's volume questions are answered by the program), and the
# set is whole; the same target taken as removable media
# (KEEPSAKE_REMOVABLE=A) asks at each volume. A restore of that set from
# the fixed disk asks nothing after its confirmation.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30/DATA" "$A"
for i in 1 2 3 4 5 6 7; do head -c 1000000 /dev/urandom > "$C/CV30/DATA/PART$i.DAT"; done
if [ -n "$(sh -c 'cat /sys/block/*/removable' 2>/dev/null | grep -x 1)" ]; then
  echo "note: a removable disk is present; this test's target is $(df --output=source "$A" | tail -1)"
fi
run() {
  rm -f "$WORK/status" "$WORK/out"
  start_pane "cd $C; $1 $KEEPSAKE --drive C=$C --drive A=$A 'C:\\CV30' A 360; echo \$? > $WORK/status; sleep 60"
  record_output "$WORK/out"
  wait_for "Ok to continue?"
}
# the fixed disk
run "env -u KEEPSAKE_REMOVABLE"
keys y
wait_for "Press any key to continue" 120
[ "$(cells 12 16 48)" = "Operation successfully completed with no errors." ] || fail "message: $(row 12)"
grep -qF "next volume" "$WORK/out" && fail "arj asked for the next volume on a fixed disk"
keys z
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
[ -f "$A/keepsake.019" ] || fail "fewer than 20 volumes: $(ls "$A" | tr '\n' ' ')"
arj t -v -y "$A/keepsake.000" > /dev/null < /dev/null || fail "arj t"
T kill-server
# a restore from there, in the terminal: nothing is asked after the
# confirmation either, and the set comes back whole
rm -f "$WORK/status" "$WORK/out"
start_pane "cd $C; env -u KEEPSAKE_REMOVABLE $KEEPSAKE --drive C=$C --drive A=$A --restore A 'C:\\BACK'; echo \$? > $WORK/status; sleep 60"
record_output "$WORK/out"
wait_for "Ok to continue?"
keys y
wait_for "Press any key to continue" 120
[ "$(cells 12 16 48)" = "Operation successfully completed with no errors." ] || fail "restore message: $(row 12)"
grep -qF "OK to process next volume" "$WORK/out" && fail "arj asked for the next volume of a set on a fixed disk"
keys z
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "restore: exit status $(cat "$WORK/status")"
[ "$(ls "$C/BACK/DATA" | wc -l)" = 7 ] || fail "restored: $(ls "$C/BACK/DATA" | tr '\n' ' ')"
T kill-server
# the same target as removable media: the questions stay
rm -f "$A"/keepsake.*
run "env KEEPSAKE_REMOVABLE=A"
keys y
wait_for "OK to process next volume" 60
keys y Enter
# a second question follows the answer to the first
deadline=$((SECONDS + 60))
until [ "$(grep -o "OK to process next volume" "$WORK/out" | wc -l)" -ge 2 ]; do
  [ $SECONDS -lt $deadline ] || fail "no second volume question on removable media"
  sleep 0.2
done
echo "3 passed, 0 failed"
