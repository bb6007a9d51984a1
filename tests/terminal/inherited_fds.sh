#!/usr/bin/env bash
# arj inherits no descriptor of keepsake's beyond 0, 1 and 2 (and, for a
# backup, the converted exclusion list its -x! names and the new set's
# directory its archive path goes through): a stand-in arj lists
# its open descriptors, in a real terminal, while a backup and a restore run
# (the log is open then, and the terminal is keepsake's).
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
drives_with_notes
mkdir -p "$WORK/bin"
# every descriptor with what it leads to (ls adds the directory it lists)
cat > "$WORK/bin/arj" <<ARJ
#!/bin/sh
[ "\$1" = a ] && : > "\$3"  # a backup leaves its first volume (the archive follows -h*)
echo "\$*" > "$WORK/args.\$1"
exec ls -l /proc/self/fd >> "$WORK/fds.\$1"
ARJ
chmod +x "$WORK/bin/arj"
# (the number is the field before "->": a memory file's target has a blank)
list() {
  awk '{ for (i = 1; i < NF; i++) if ($(i + 1) == "->" && $(i + 2) !~ /^\/proc\/[0-9]+\/fd$/) print $i }' "$1" |
    sort -n | tr '\n' ' '
}

run="cd $C/UTIL; PATH=$WORK/bin:\$PATH; ls -l /proc/self/fd > $WORK/fds.shell; $KEEPSAKE --drive C=$C --drive A=$A"
start_pane "$run 'C:\\CV30' A 1440; echo \$? > $WORK/status; sleep 60"
wait_for "Ok to continue?"
[ "$(list "$WORK/fds.shell")" = "0 1 2 " ] || fail "the pane's shell itself passes more: $(cat "$WORK/fds.shell")"
keys y
wait_for "Press any key to continue" 20
keys z
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "backup: exit status $(cat "$WORK/status")"
[ -s "$WORK/fds.a" ] || fail "the stand-in arj was not run for the backup"
list_fd=$(grep -o -- '-x!/proc/self/fd/[0-9]*' "$WORK/args.a" | grep -o '[0-9]*$') || fail "no list handed to arj: $(cat "$WORK/args.a")"
# and the directory of the new set, which the archive's path goes through
set_fd=$(grep -o -- '/proc/self/fd/[0-9]*/keepsake.000' "$WORK/args.a" | grep -o 'fd/[0-9]*' | grep -o '[0-9]*') ||
  fail "the new set is not written through its directory's descriptor: $(cat "$WORK/args.a")"
want=$(printf '%s\n' 0 1 2 "$list_fd" "$set_fd" | sort -n | tr '\n' ' ')
[ "$(list "$WORK/fds.a")" = "$want" ] || fail "arj a inherited: $(cat "$WORK/fds.a")"
T kill-server

rm -f "$WORK/status"
touch "$A/keepsake.000"  # the stand-in made no set; the restore looks for its first volume
start_pane "$run; echo \$? > $WORK/status; sleep 60"
to_restore_path
keys Enter
wait_for "Files will be restore to:"
keys y
wait_for "Press any key to continue" 20
keys z
wait_file "$WORK/status"
# one pass, started in the staging directory (a descriptor that is not passed on)
[ ! -e "$WORK/fds.t" ] || fail "a separate test pass ran"
[ -s "$WORK/fds.x" ] || fail "the stand-in arj was not run for arj x"
[ "$(list "$WORK/fds.x")" = "0 1 2 " ] || fail "arj x inherited: $(cat "$WORK/fds.x")"
echo "2 passed, 0 failed"
