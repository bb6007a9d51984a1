#!/usr/bin/env bash
# The overall progress line while arj runs: a backup of seven 1,000,000-byte
# files (20 volumes at 360K; a *.BAK file the exclusion list leaves out)
# onto a plain directory on a fixed disk. The last line drawn while arj
# still had the terminal, replayed from the recorded bytes into a fresh
# pane, stands at 100 % with the tree's totals and the last volume, on the
# working screen's empty row 16 (row 17 above arj's output area untouched);
# arj's output shows "volume N written" before each next volume, and no
# question.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30/DATA" "$A"
for i in 1 2 3 4 5 6 7; do head -c 1000000 /dev/urandom > "$C/CV30/DATA/PART$i.DAT"; done
head -c 5000 /dev/urandom > "$C/CV30/DATA/OLD.BAK"
printf '*.BAK\r\n' > "$C/EXCLUDE.LST"
# (recorded from before the program starts: the replay below is whole)
start_pane "sleep 1; cd $C; env -u KEEPSAKE_REMOVABLE $KEEPSAKE --drive C=$C --drive A=$A 'C:\\CV30' A 360; echo \$? > $WORK/status; sleep 60"
record_output "$WORK/out"
wait_for "Ok to continue?"
keys y
wait_for "Press any key to continue" 120
[ "$(cells 12 16 48)" = "Operation successfully completed with no errors." ] || fail "message: $(row 12)"
[ -f "$A/keepsake.019" ] && [ ! -f "$A/keepsake.020" ] || fail "not 20 volumes: $(ls "$A" | tr '\n' ' ')"
keys z
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"

# the volume lines: one before each next volume's announcement, in order,
# none after the last; no question
grep -qF "next volume" "$WORK/out" && fail "arj asked for the next volume on a fixed disk"
got=$( (grep -ao 'volume [0-9]* written' "$WORK/out" || true) | tr '\n' ' ')
want=$(for n in $(seq 1 19); do printf 'volume %d written ' "$n"; done)
[ "$got" = "$want" ] || fail "volume lines: $got"
for n in 1 9 19; do
  grep -aqF "$(printf 'volume %d written\r\n\aCreating archive  : ' "$n")" "$WORK/out" ||
    fail "volume $n written is not right before arj's next volume"
done

# the last progress line drawn while arj ran (the cursor saved before it,
# put back after it): replayed into a pane of the same size
end=$( (grep -abo $'\e8' "$WORK/out" || true) | tail -1 | cut -d: -f1)
[ -n "$end" ] || fail "no progress line was drawn"
head -c $((end + 2)) "$WORK/out" > "$WORK/replay"
start_pane "stty raw -echo; cat '$WORK/replay'; sleep 60"
sleep 1
line=$(row 16 | sed 's/▒//g; s/^ *//; s/ *$//')
if [ "$(nproc)" -gt 1 ]; then
  want_line="100%   7 of 7 files   7.0 of 7.0 MB   volume 20 of about 20"
else
  echo "note: one core, so the tree check counts no bytes beside arj: the line shows files and bytes done only"
  want_line="100%   7 of 7 files   7.0 MB   volume 20"
fi
[ "$line" = "$want_line" ] || fail "the last progress line: [$line]"
# the line is centred on row 16 in the row's colours (cyan on blue), the
# shading kept either side of it
case "$(row 16)" in
  ▒*" $want_line "*▒) ;;
  *) fail "row 16 is not the shading with the line centred in it: $(row 16)" ;;
esac
# (no colour changes between the shading and the text)
colours=$(pane_colours | sed -n 16p)
[[ "$colours" == *"▒ $want_line ▒"* ]] || fail "row 16 colours: $(cat -v <<<"$colours")"
# nothing drawn outside it while arj ran: rows 15 and 17 stay the image's
# shading (as row 1 has it), arj's own lines are where arj wrote them
shade=$(row 1)
[[ "$shade" == ▒▒▒▒* ]] || fail "row 1 is not the shading: $shade"
[ "$(row 15)" = "$shade" ] && [ "$(row 17)" = "$shade" ] || fail "rows 15 and 17 are not the shading: $(row 15) / $(row 17)"
pane | sed -n '18,25p' | grep -q "file(s)" || fail "arj's output area lost arj's lines"
echo "3 passed, 0 failed"
