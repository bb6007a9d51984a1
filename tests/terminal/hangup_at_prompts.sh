#!/usr/bin/env bash
# The terminal hangs up while a prompt waits: keepsake's own confirmation
# dialog, and arj's overwrite question during a restore (asked once arj
# has extracted the set into the staging directory). Nothing is left
# running, no scratch file stays, the log keeps its earlier record and the
# job's own record (when one was begun) is complete, and keepsake ends by
# SIGHUP (or, when its read saw the hang-up first, as for input that
# ended). A hang-up at arj's volume prompt: terminate_during_arj.sh.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30/SUB" "$C/UTIL" "$A" "$WORK/tmp"
printf 'one\r\n' > "$C/CV30/SUB/One.Txt"
head -c 300000 /dev/urandom > "$C/CV30/BIN.DAT"
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
cp "$C/CV30/BIN.DAT" "$WORK/BIN.DAT"
printf 'an earlier record\r\n' > "$WORK/earlier"
# a set to restore from: a piped command-line backup
(cd "$C/UTIL" && printf 'Yy\ny\ny\n' | "$KEEPSAKE" --drive "C=$C" --drive "A=$A" 'C:\CV30' A 1440 > /dev/null 2>&1) ||
  fail "the backup to restore from failed"
# The pane's shell stands for the session's controlling process: on the
# hang-up it passes SIGHUP to the whole process group, as the kernel does
# when a controlling process ends, and lives on to record the status.
cat > "$WORK/run.sh" <<RUN
trap 'trap "" HUP; kill -HUP 0' HUP
cd "$C/UTIL"
TMPDIR="$WORK/tmp" "$KEEPSAKE" --drive "C=$C" --drive "A=$A" "\$@" < /dev/tty &
child=\$!
echo \$child > "$WORK/pid"
wait \$child
st=\$?
while kill -0 \$child 2>/dev/null; do wait \$child; st=\$?; done
echo \$st > "$WORK/status"
RUN
start() {
  rm -f "$WORK/pid" "$WORK/status"
  cp "$WORK/earlier" "$C/CV30/KEEPSAKE.LOG"
  start_pane "bash $WORK/run.sh $*"
  wait_file "$WORK/pid"
  kpid=$(cat "$WORK/pid")
  # the program must meet the hang-up with SIGHUP's own handling
  [ $((0x$(sed -n 's/^SigIgn:\t//p' "/proc/$kpid/status") & 1)) = 0 ] || fail "SIGHUP is ignored in keepsake"
}
after_hangup() {
  wait_file "$WORK/status" 15
  # SIGHUP, or (when the read saw the hang-up before the signal came) the
  # input that ended: at keepsake's prompt status 4, at arj's the job's FATAL
  case "$(cat "$WORK/status")" in 129 | "$2") ;; *) fail "$1: exit status $(cat "$WORK/status"), neither SIGHUP's nor $2" ;; esac
  ! kill -0 "$kpid" 2>/dev/null || fail "$1: keepsake still runs"
  [ -z "${apid:-}" ] || ! kill -0 "$apid" 2>/dev/null || fail "$1: arj still runs"
  for f in TEMPWORK.BAT 'TEMP.$$$'; do [ ! -e "$C/CV30/$f" ] || fail "$1: $f left behind"; done
  [ ! -e "$C/UTIL/TEMP.@@@" ] || fail "$1: TEMP.@@@ left behind"
  [ -z "$(ls -A "$WORK/tmp")" ] || fail "$1: temporary files left behind: $(ls -A "$WORK/tmp")"
  head -c "$(stat -c %s "$WORK/earlier")" "$C/CV30/KEEPSAKE.LOG" | cmp -s - "$WORK/earlier" || fail "$1: the earlier record is gone"
}

start "'C:\\CV30' A 1440"
wait_for "Ok to continue?"
apid=
T kill-server
after_hangup "the confirmation dialog" 4
cmp -s "$C/CV30/KEEPSAKE.LOG" "$WORK/earlier" || fail "the confirmation dialog: a record was written: $(cat "$C/CV30/KEEPSAKE.LOG")"

# a newer copy of One.Txt: arj asks before it overwrites it
printf 'newer\r\n' > "$C/CV30/SUB/One.Txt"
start
to_restore_path
keys Enter
wait_for "Files will be restore to:"
keys y
wait_for "Overwrite?" 60
apid=
! pgrep -P "$kpid" -x arj >/dev/null || fail "arj still runs at the overwrite question"
[ -d "$C/CV30/KEEPSAKE.STG" ] || fail "no staging directory while the question waits"
T kill-server
after_hangup "arj's overwrite question" 11
[ ! -e "$C/CV30/KEEPSAKE.STG" ] || fail "the staging directory was left behind"
tail -c 300 "$C/CV30/KEEPSAKE.LOG" | grep -q "^Log file closed at " || fail "the restore's record has no trailer"
grep -q "Restore operation was started" "$C/CV30/KEEPSAKE.LOG" || fail "no restore record"
[ "$(cat "$C/CV30/SUB/One.Txt")" = $'newer\r' ] || fail "the file arj asked about was changed"
cmp -s "$C/CV30/BIN.DAT" "$WORK/BIN.DAT" || fail "BIN.DAT is not whole"
echo "2 passed, 0 failed"
