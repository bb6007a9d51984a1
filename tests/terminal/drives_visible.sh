#!/usr/bin/env bash
# Which host directory each drive letter is, and mistakes refused where
# they are made: --drives for each kind of mapping (--drive, the
# environment, a DOSBox file and its line, DOSBox's own configuration when
# nothing is configured, HOME for C:); an unmapped or missing drive refused
# at the drive prompts with a note under the prompt, and on the command
# line before the confirmation; a path error naming its host path.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c A=$WORK/a H=$WORK/home
mkdir -p "$C/CV30" "$A" "$H/.dosbox" "$WORK/d"
printf '[autoexec]\r\nmount c %s\r\n@echo off\r\nmount a "%s" -t floppy\r\n' "$C" "$A" > "$WORK/my.conf"
passed=0

# --drives, in a pane (its own output, then the shell's status)
drives() {
  rm -f "$WORK/out" "$WORK/status"
  start_pane "cd $WORK; env HOME=$H $1 $KEEPSAKE $2 --drives > $WORK/out 2> $WORK/err; echo \$? > $WORK/status; sleep 60"
  wait_file "$WORK/status"
  [ "$(cat "$WORK/status")" = 0 ] || fail "--drives ($2): status $(cat "$WORK/status"): $(cat "$WORK/err")"
  T kill-server
}
expect_line() {
  grep -qxF -- "$1" "$WORK/out" || fail "--drives: no line '$1' in: $(cat "$WORK/out")"
}
drives "KEEPSAKE_DRIVE_D=$WORK/d" "--drive A=$A"
expect_line "A:  $A  (--drive)"
expect_line "D:  $WORK/d  (KEEPSAKE_DRIVE_D)"
expect_line "C:  $H  (HOME (nothing else maps C:))"
[ "$(wc -l < "$WORK/out")" = 3 ] || fail "--drives: more than the three drives: $(cat "$WORK/out")"
passed=$((passed + 1))
drives "" "--dosbox-conf $WORK/my.conf"
expect_line "C:  $C  ($WORK/my.conf:2)"
expect_line "A:  $A  ($WORK/my.conf:4)"
passed=$((passed + 1))
# nothing configured: DOSBox's own configuration, where its -printconf says
cp "$WORK/my.conf" "$H/.dosbox/dosbox-0.74-3.conf"
drives "" ""
expect_line "A:  $A  ($H/.dosbox/dosbox-0.74-3.conf:4)"
grep -qF "the drives come from DOSBox's own configuration, $H/.dosbox/dosbox-0.74-3.conf" "$WORK/err" ||
  fail "no note that DOSBox's own configuration was used: $(cat "$WORK/err")"
# ... and not when anything is configured
drives "KEEPSAKE_DRIVE_D=$WORK/d" ""
grep -qF "dosbox-0.74-3.conf" "$WORK/out" "$WORK/err" && fail "DOSBox's own configuration used beside KEEPSAKE_DRIVE_D"
rm "$H/.dosbox/dosbox-0.74-3.conf"
passed=$((passed + 1))

# the target drive prompt: B: is not mapped, E: is a directory gone
mkdir -p "$WORK/e"
run="cd $C; env HOME=$H KEEPSAKE_DRIVE_E=$WORK/e $KEEPSAKE --drive C=$C --drive A=$A"
rmdir "$WORK/e"
start_pane "$run; echo \$? > $WORK/status; sleep 60"
wait_for "Press any key to continue"
keys x
wait_for "Please enter your option:"
keys c
wait_for "Target drive to backup to:"
keys b
wait_for "B: is not mapped to a host directory"
[ "$(cells 19 24 30)" = "Target drive to backup to: [ ]" ] || fail "B was taken: $(row 19)"
pane | grep -qF "Enter the size" && fail "B: passed the prompt"
keys e
wait_for "E: is $WORK/e, which is not a directory"
[ "$(cells 19 24 30)" = "Target drive to backup to: [ ]" ] || fail "E was taken: $(row 19)"
keys a
wait_for "Enter the size of the target drive:"
passed=$((passed + 1))
T kill-server

# the restore's source drive prompt
start_pane "$run; echo \$? > $WORK/status; sleep 60"
wait_for "Press any key to continue"
keys x
wait_for "Please enter your option:"
keys r
wait_for "Source drive to restore from:"
keys q
wait_for "Q: is not mapped to a host directory"
pane | sed -n 22p | grep -qF "Q: is not mapped" || fail "the note is not under the prompt: $(row 22)"
keys a
sleep 0.3
pane | grep -qF "Source drive to restore from:" && fail "A: was refused"
passed=$((passed + 1))
T kill-server

# the command line: refused before the confirmation, as a usage error
rm -f "$WORK/status"
start_pane "$run 'C:\\CV30' B 1440 2> $WORK/err; echo \$? > $WORK/status; sleep 60"
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 2 ] || fail "command line with B: status $(cat "$WORK/status")"
grep -qF "keepsake: the target drive B: is not mapped to a host directory" "$WORK/err" || fail "reason: $(cat "$WORK/err")"
pane | grep -qF "Ok to continue?" && fail "the confirmation was shown"
T kill-server
rm -f "$WORK/status"
start_pane "$run 'C:\\CV30' E 1440 2> $WORK/err; echo \$? > $WORK/status; sleep 60"
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 2 ] || fail "command line with E: status $(cat "$WORK/status")"
grep -qF "keepsake: the target drive E: is $WORK/e, which is not a directory" "$WORK/err" || fail "reason: $(cat "$WORK/err")"
T kill-server
passed=$((passed + 1))

# a directory that cannot be used is named with its host path
rm -f "$WORK/status"
start_pane "$run 'C:\\NOPE' A 1440 2> $WORK/err; echo \$? > $WORK/status; sleep 60"
wait_for "INVALID directory" 20
keys x
wait_file "$WORK/status" 20
grep -qF "C:\\NOPE\\TEST.TMP ($C/NOPE/TEST.TMP)" "$WORK/err" || fail "no host path: $(cat "$WORK/err")"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
