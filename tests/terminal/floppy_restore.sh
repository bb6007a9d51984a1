#!/usr/bin/env bash
# A restore from three 360K floppies, one in the drive at a time, in a
# real terminal with the real arj: one pass, each volume asked for once
# (no separate test pass, no call for the first floppy again); the tree
# comes back whole.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a D=$WORK/disks
mkdir -p "$C/CV30/SUB" "$A" "$D"
head -c 800000 /dev/urandom > "$C/CV30/BIG.DAT"
printf 'small\r\n' > "$C/CV30/SUB/S.TXT"
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
# the set, made by a piped command-line backup (the answers go to arj)
(cd "$C" && printf 'Yy\ny\ny\ny\n' | "$KEEPSAKE" --drive "C=$C" --drive "A=$A" 'C:\CV30' A 360 >/dev/null 2>&1) ||
  fail "the backup failed"
[ -f "$A/keepsake.002" ] || fail "the set has no third volume: $(ls "$A")"
mv "$A"/keepsake.* "$D/"
mv "$C/CV30" "$C/CV30.before"
mkdir "$C/CV30"
insert() { rm -f "$A"/keepsake.*; cp "$D/keepsake.$1" "$A/"; }
# answers arj's question for volume N (1, 2) after putting that floppy in
next_volume() {
  wait_for "OK to process next volume ($1)?" 60
  insert "00$1"
  keys y Enter
}

insert 000
start_pane "cd $C; $KEEPSAKE --drive C=$C --drive A=$A; echo \$? > $WORK/status; sleep 60"
record_output "$WORK/out"
to_restore_path
keys Enter
wait_for "Files will be restore to:"
keys y
next_volume 1
wait_for "Extracting" 30
next_volume 2
wait_for "Operation successfully completed with no errors." 60
pane | grep -qF "Put the first volume" && fail "asked for the first volume again"
[ "$(grep -a -o "OK to process next volume" "$WORK/out" | wc -l)" = 2 ] || fail "each volume asked for more than once"
keys z
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
cmp "$C/CV30/BIG.DAT" "$C/CV30.before/BIG.DAT" || fail "BIG.DAT differs"
cmp "$C/CV30/SUB/S.TXT" "$C/CV30.before/SUB/S.TXT" || fail "S.TXT differs"
echo "1 passed, 0 failed"
