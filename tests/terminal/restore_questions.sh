#!/usr/bin/env bash
# The overwrite questions of a restore, in a real terminal with the real
# arj: asked in arj's words once the set is extracted, before anything is
# moved; y, n, a (yes to all later ones) and q (stop: nothing moved), and
# an answer arj does not know asks again.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30" "$C/UTIL" "$A"
for f in A B C D; do printf 'the set'"'"'s %s\r\n' $f > "$C/CV30/$f.TXT"; done
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
(cd "$C/UTIL" && printf 'Y' | "$KEEPSAKE" --drive "C=$C" --drive "A=$A" 'C:\CV30' A 1440 > /dev/null 2>&1) ||
  fail "the backup to restore from failed"
# older copies in the host directory: each one is asked about
old() { for f in A B C D; do printf 'old %s\r\n' $f > "$C/CV30/$f.TXT"; touch -d 2001-01-01 "$C/CV30/$f.TXT"; done; }
is() { [ "$(cat "$C/CV30/$1.TXT")" = "$2"$'\r' ] || fail "$1.TXT holds $(cat "$C/CV30/$1.TXT") after $3"; }
restore() {
  rm -f "$WORK/status"
  start_pane "cd $C/UTIL; $KEEPSAKE --drive C=$C --drive A=$A; echo \$? > $WORK/status; sleep 60"
  rm -f "$WORK/out"
  record_output "$WORK/out"
  to_restore_path
  keys Enter
  wait_for "Files will be restore to:"
  keys y
}
ask() {  # ask NAME: the question about NAME.TXT is on the screen
  wait_for "CV30/$1.TXT" 60
  wait_for "exists, Overwrite?" 5
}
done_with() {  # done_with STATUS
  wait_for "Press any key to continue" 30
  keys z
  wait_file "$WORK/status"
  [ "$(cat "$WORK/status")" = "$1" ] || fail "exit status $(cat "$WORK/status"), not $1"
  [ ! -e "$C/CV30/KEEPSAKE.STG" ] || fail "the staging directory was left behind"
  T kill-server
}

old
restore
ask A
is A "old A" "the question, before any answer"  # nothing moved while questions wait
keys y Enter
ask B
keys x Enter
wait_for "Yes, No, or Quit?"
keys n Enter
wait_for "Skipped B.TXT"
ask C
keys a Enter
done_with 0
# D is not asked: a answered it
grep -a -q "CV30/D.TXT *exists, Overwrite? YES" "$WORK/out" || fail "D.TXT was not answered by a"
is A "the set's A" "y"
is B "old B" "n"
is C "the set's C" "a"
is D "the set's D" "a"

old
restore
ask A
keys y Enter
ask B
keys q Enter
done_with 10
for f in A B C D; do is $f "old $f" "y, then q"; done
echo "2 passed, 0 failed"
