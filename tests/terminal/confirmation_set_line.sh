#!/usr/bin/env bash
# The backup confirmation names the set it would replace, below the
# prompt: no set; a set of four volumes with its size and date; and after
# a backup killed while arj wrote its new set, still the set that was there.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
unset KEEPSAKE_REMOVABLE  # a fixed disk: the backups run through without questions
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30" "$A"
head -c 1200000 /dev/urandom > "$C/CV30/BIG.DAT"
confirm() {
  rm -f "$WORK/status"
  start_pane "cd $C; echo \$\$ > $WORK/pid; exec $KEEPSAKE --drive C=$C --drive A=$A 'C:\\CV30' A 360"
  wait_for "Ok to continue?"
}
confirm
[ "$(row 23 | sed 's/^ *//;s/ *$//')" = "A: holds no set" ] || fail "no set: row 23 is '$(row 23)'"
pane_colours | sed -n 23p | grep -qF $'\e[96mA: holds no set' || fail "colours: $(pane_colours | sed -n 23p | cat -v)"
[ -z "$(row 24 | tr -d ' ')" ] || fail "row 24: $(row 24)"
keys y
wait_for "Press any key to continue" 60
keys z
T kill-server 2>/dev/null || true
n=$(ls "$A" | grep -c '^keepsake\.0')
[ "$n" = 4 ] || fail "the backup made $n volumes, not 4"
touch -d '2026-12-19 14:02:30' "$A"/keepsake.00*
bytes=$(cat "$A"/keepsake.00* | wc -c)
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }')
want="A: holds a set of 4 volumes, $mb, last written 2026-12-19 14:02;"
confirm
[ "$(row 23 | sed 's/^ *//;s/ *$//')" = "$want" ] || fail "one set: row 23 is '$(row 23)', not '$want'"
[ "$(row 24 | sed 's/^ *//;s/ *$//')" = "it is replaced only when this backup is whole" ] || fail "row 24: $(row 24)"
# killed while arj writes the new set: the old set is what the drive holds
head -c 3000000 /dev/urandom > "$C/CV30/MORE.DAT"
keys y
deadline=$((SECONDS + 60))
until ls "$A"/KEEPSAKE.NEW/* > /dev/null 2>&1 || ls "$A"/keepsake.new/* > /dev/null 2>&1; do
  [ $SECONDS -lt $deadline ] || fail "no new set begun: $(ls -a "$A")"
  sleep 0.05
done
kill -KILL "$(cat "$WORK/pid")"
T kill-server 2>/dev/null || true  # the pane went with the program
sleep 0.5
confirm
[ "$(row 23 | sed 's/^ *//;s/ *$//')" = "$want" ] || fail "after a killed backup: row 23 is '$(row 23)', not '$want'"
keys n
echo "3 passed, 0 failed"
