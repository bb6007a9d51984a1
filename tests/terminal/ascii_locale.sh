#!/usr/bin/env bash
# LC_ALL=C (a character set that is neither UTF-8 nor code page 437), on a
# terminal whose entry has no line drawing set: the screens arrive as plain
# ASCII, one column per glyph, so every row lines up with the same screen
# drawn in UTF-8.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c
mkdir -p "$C/CV30"
# the pane's own entry without its line drawing set (acsc, smacs, rmacs, enacs)
export TERMINFO=$WORK/terminfo
infocmp -1 -x screen | grep -vE '^[[:space:]]*(acsc|smacs|rmacs|enacs)=' | tic -x -o "$TERMINFO" - ||
  fail "could not make a terminfo entry without line drawing"
infocmp -1 screen | grep -q acsc && fail "the entry kept its line drawing set"
# the title screen, then the main menu, in the given locale
capture() {
  rm -f "$WORK/go" "$WORK/$1.out"
  start_pane "while [ ! -e $WORK/go ]; do sleep 0.05; done; TERM=screen LC_ALL=$1 $KEEPSAKE --drive C=$C; sleep 60"
  record_output "$WORK/$1.out"
  touch "$WORK/go"
  to_menu
  pane > "$WORK/$1.pane"
  keys E
  sleep 0.3
  T kill-server
}
capture C.UTF-8
capture C
[ "$(tr -d '\000-\177' < "$WORK/C.out" | wc -c)" = 0 ] || fail "bytes above 127 sent: $(tr -d '\000-\177' < "$WORK/C.out" | head -c 40 | od -An -tx1)"
[ "$(tr -d '\000-\177' < "$WORK/C.UTF-8.out" | wc -c)" -gt 0 ] || fail "the UTF-8 run sent no UTF-8"
# same layout: rows of the same length, the same ASCII text in the same columns
mapfile -t utf < "$WORK/C.UTF-8.pane"
mapfile -t asc < "$WORK/C.pane"
[ "${#utf[@]}" = "${#asc[@]}" ] || fail "rows: ${#utf[@]} in UTF-8, ${#asc[@]} in ASCII"
for ((r = 0; r < ${#utf[@]}; r++)); do
  u=${utf[r]} a=${asc[r]}
  [ "${#u}" = "${#a}" ] || fail "row $((r + 1)) is ${#a} columns, not ${#u}: $a"
  for ((c = 0; c < ${#u}; c++)); do
    ch=${u:c:1}
    if [[ $ch == [[:print:]] && $(printf '%s' "$ch" | wc -c) = 1 ]]; then
      [ "${a:c:1}" = "$ch" ] || fail "row $((r + 1)) column $((c + 1)): '${a:c:1}', not '$ch'"
    fi
  done
done
# the shade, the frames and the bar of squares as their ASCII look-alikes
[ "${asc[0]:0:79}" = "$(printf ':%.0s' {1..79})" ] || fail "the shade: ${asc[0]}"
grep -qF "| ***********" "$WORK/C.pane" || fail "the bar of squares: $(sed -n 3p "$WORK/C.pane")"
grep -q "+=====*+" "$WORK/C.pane" || fail "no double frame"
echo "1 passed, 0 failed"
