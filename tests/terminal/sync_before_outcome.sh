#!/usr/bin/env bash
# Before the completion screen shows an outcome, what the job wrote is on
# the medium, and no more: strace (of keepsake and arj) shows, before the
# write that draws the message, an fsync of KEEPSAKE.LOG after its last
# write, of the index and each volume (a backup) or each restored file (a
# restore) and of the directories naming them, and no syncfs of a whole
# drive; for a backup and for a restore, with the real arj. A restore
# flushes nothing on the drive it reads, nor the index; a directory it
# makes to restore into is flushed in its parent before arj runs.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
if ! command -v strace >/dev/null; then
  echo "SKIP: strace is not installed (apt-get install strace)"
  exit 77
fi
C=$WORK/c A=$WORK/a
# the target on a file system of its own where the machine has one
if [ -d /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$WORK")" ]; then
  A=$(mktemp -d /dev/shm/keepsake-test.XXXXXX)
  trap 'cleanup; rm -rf "$A"' EXIT
fi
mkdir -p "$C/CV30/SUB" "$A"
head -c 400000 /dev/urandom > "$C/CV30/DATA.BIN"
printf 'one\r\n' > "$C/CV30/SUB/ONE.TXT"
printf '*.bak\r\n' > "$C/EXCLUDE.LST"
trace=$WORK/trace
# (LeakSanitizer, in a sanitizer build, cannot work under a tracer)
run="cd $C; ASAN_OPTIONS=\${ASAN_OPTIONS:-}:detect_leaks=0 strace -f -y -s 100000 -o $trace -e trace=syncfs,fsync,fdatasync,sync,write $KEEPSAKE --drive C=$C --drive A=$A"

# first_flush PATH: the line of the first fsync or fdatasync of PATH, or
# nothing
first_flush() {
  grep -n -E "^[0-9]+ +f(data)?sync\([0-9]+<$1>\) += 0" "$trace" | head -1 | cut -d: -f1 || true
}

# check_order MESSAGE FILE...: the flushes come before the write that draws
# MESSAGE: the log's after its last write, each FILE's (host paths: the
# job's own files and directories) and the host directory's entries; and
# for these few files no file system is flushed whole (the job pays for
# its own data only)
check_order() {
  local shown log_written log_synced at f
  shown=$(grep -n -F -- "$1" "$trace" | head -1 | cut -d: -f1) || true
  shift
  [ -n "$shown" ] || fail "the message was never drawn"
  log_written=$(grep -n -E "^[0-9]+ +write\([0-9]+<[^>]*/KEEPSAKE.LOG>" "$trace" | tail -1 | cut -d: -f1) || true
  log_synced=$(grep -n -E "^[0-9]+ +f(data)?sync\([0-9]+<[^>]*/KEEPSAKE.LOG>\) = 0" "$trace" | tail -1 | cut -d: -f1) || true
  [ -n "$log_written" ] || fail "no write to the log"
  [ -n "$log_synced" ] || fail "the log was never flushed: $(grep -E 'sync' "$trace")"
  [ "$log_synced" -gt "$log_written" ] || fail "the log was flushed before its last write"
  [ "$log_synced" -lt "$shown" ] || fail "the log was flushed after the message was drawn"
  for f in "$C/CV30" "$@"; do
    at=$(first_flush "$f")
    [ -n "$at" ] || fail "$f was never flushed: $(grep -E 'sync' "$trace")"
    [ "$at" -lt "$shown" ] || fail "$f was flushed after the message was drawn"
  done
  ! grep -q -E "^[0-9]+ +syncfs\(" "$trace" || fail "a whole file system was flushed: $(grep -E 'syncfs' "$trace")"
}

start_pane "$run 'C:\\CV30' A 1440; echo \$? > $WORK/status; sleep 60"
wait_for "Ok to continue?" 20
keys y
wait_for "Press any key to continue" 60
check_order "Operation successfully completed with no errors." "$A/KEEPSAKE.NEW/keepsake.000" "$A" "$C/keepsake.idx" "$C"
keys z
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "backup: exit status $(cat "$WORK/status")"
T kill-server

# the restore, into an emptied host directory
rm -rf "$C/CV30" "$WORK/status"
mkdir -p "$C/CV30"
start_pane "$run; echo \$? > $WORK/status; sleep 60"
to_restore_path
keys Enter
wait_for "Files will be restore to:"
keys y
wait_for "Press any key to continue" 60
check_order "Operation successfully completed with no errors." "$C/CV30/DATA.BIN" "$C/CV30/SUB/ONE.TXT" "$C/CV30/SUB"
# and no more: a restore writes nothing on the drive it reads, nor the index
for f in "$A" "$C/keepsake.idx"; do
  [ -z "$(first_flush "$f")" ] || fail "the restore flushed $f, which it did not write"
done
keys z
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "restore: exit status $(cat "$WORK/status")"
[ -f "$C/CV30/SUB/ONE.TXT" ] || fail "nothing restored"
T kill-server

# a restore into a directory it makes: the new name is flushed in its
# parent before arj writes anything into it
rm -f "$trace"
# (the leak check does not work under ptrace: left out of the traced run)
(cd "$C" && ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -f -y -o "$trace" -e trace=mkdir,fsync,fdatasync,syncfs,execve "$KEEPSAKE" --drive "C=$C" --drive "A=$A" \
  --yes --restore A 'C:\FRESH' </dev/null >/dev/null 2>"$WORK/err") || fail "restore into C:\FRESH: $(cat "$WORK/err")"
made=$(grep -n -E "mkdir\(\"$C/FRESH\"" "$trace" | head -1 | cut -d: -f1) || true
[ -n "$made" ] || fail "C:\FRESH was not made: $(grep mkdir "$trace")"
parent=$(grep -n -E "^[0-9]+ +fsync\([0-9]+<$C>\) += 0" "$trace" | head -1 | cut -d: -f1) || true
arj=$(grep -n -E "execve\(\"[^\"]*/arj\".* = 0" "$trace" | head -1 | cut -d: -f1) || true
[ -n "$parent" ] || fail "C:\ was never flushed after C:\FRESH was made"
[ -n "$arj" ] || fail "arj never ran"
[ "$parent" -gt "$made" ] && [ "$parent" -lt "$arj" ] || fail "C:\ flushed at line $parent, not between the mkdir ($made) and arj ($arj)"
[ -f "$C/FRESH/SUB/ONE.TXT" ] || fail "nothing restored into C:\FRESH"
echo "3 passed, 0 failed"
