#!/usr/bin/env bash
# A terminal larger than 80x25 shows the 80x25 screen in its middle (the
# margins above and to the left rounded down: 10 columns and 2 rows in
# 100x30), the margins blank in the terminal's own colours; a resize
# moves it to the middle of the new size, down to the top left corner of an
# 80x25 one; Ctrl-L redraws it there; and while arj runs its output
# scrolls in the screen's rows 18-25, wherever they are, the rows above
# staying in view.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
needs_arj
C=$WORK/c A=$WORK/a
mkdir -p "$C/CV30" "$A"
head -c 1000000 /dev/urandom > "$C/CV30/BIN.DAT"
prog="$KEEPSAKE --drive C=$C --drive A=$A"
run="cd $C; $prog"
# the menu in an 80x25 terminal: what every larger one shows in its middle
start_pane "$run; sleep 60"
to_menu
pane > "$WORK/menu80"
keys e
T kill-server
[ "$(wc -l < "$WORK/menu80")" = 25 ] || fail "the 80x25 menu is not 25 rows"

# centred LABEL ROWS COLS: the pane is the 80x25 menu with TOP blank rows
# above and LEFT blank columns to its left, nothing below or to its right
centred() {
  local top=$((($2 - 25) / 2)) left=$((($3 - 80) / 2)) r
  [ $top -ge 0 ] || top=0
  [ $left -ge 0 ] || left=0
  {
    for ((r = 0; r < top; r++)); do echo; done
    while IFS= read -r line; do
      [ -n "$line" ] && printf '%*s%s\n' $left '' "$line" || echo
    done < "$WORK/menu80"
    for ((r = top + 25; r < $2; r++)); do echo; done
  } | sed 's/ *$//' > "$WORK/want"
  # (a resize takes a moment to reach the program: up to ten seconds)
  local deadline=$((SECONDS + 10))
  until pane | sed 's/ *$//' > "$WORK/have" && diff -u "$WORK/want" "$WORK/have" > "$WORK/diff"; do
    [ $SECONDS -lt $deadline ] || fail "$1: not the menu at row $((top + 1)), column $((left + 1)): $(cat "$WORK/diff")"
    sleep 0.2
  done
  # the margins in the terminal's own colours: no colour before the screen's
  # first column (tmux's capture shows no colour of a row's blank end, so
  # the left margin stands for them all)
  local colours
  colours=$(pane_colours)
  if [ $left -gt 0 ]; then
    sed -n "$((top + 1))p" <<<"$colours" | grep -q "^ \{$left\}"$'\e' ||
      fail "$1: the left margin has colours: $(sed -n "$((top + 1))p" <<<"$colours" | cat -v)"
  fi
  passed=$((passed + 1))
}
settle() { sleep 0.2; }
passed=0
# on entries that erase in the background colour (bce) too, where an
# erase would colour the margins
for term in xterm-256color linux; do
  start_pane "cd $C; TERM=$term $prog; sleep 60" 100 30
  to_menu
  centred "100x30, TERM=$term" 30 100
  keys e
  T kill-server
done
start_pane "$run; sleep 60" 100 30
to_menu
centred "100x30" 30 100
T resize-window -t main -x 120 -y 35
settle
centred "resized to 120x35" 35 120
T resize-window -t main -x 91 -y 28
settle
centred "resized to 91x28" 28 91
T resize-window -t main -x 80 -y 25
settle
centred "resized to 80x25" 25 80
T resize-window -t main -x 70 -y 20
wait_for "Please enlarge it."
T resize-window -t main -x 100 -y 30
settle
centred "back to 100x30 from too small a terminal" 30 100
# another program writes over the screen and into the margins; Ctrl-L
tty=$(T display-message -p -t main '#{pane_tty}')
printf '\033[44m\033[2J\033[1;1Hanother program\033[30;90Hwrote here\033[m' > "$tty"
sleep 0.3
pane | grep -qF "another program" || fail "the scribble did not show"
keys C-l
settle
centred "Ctrl-L" 30 100

# a backup of three volumes onto A: (360K): arj's output and its question
# in the screen's rows 18-25 (the pane's 20-27), the working screen above
keys c
wait_for "Target drive to backup to:"
keys a
wait_for "Enter the size of the target drive:"
keys a
wait_for "Ok to continue?"
keys y
wait_for "OK to process next volume" 60
settle
pane > "$WORK/arj"
row_of() { grep -nF -- "$1" "$WORK/arj" | head -1 | cut -d: -f1; }
q=$(row_of "OK to process next volume")
[ "$q" -ge 20 ] && [ "$q" -le 27 ] || fail "arj's question on row $q, not in rows 20-27: $(cat "$WORK/arj")"
for r in 1 2 28 29 30; do
  [ -z "$(sed -n "${r}p" "$WORK/arj" | tr -d ' ')" ] || fail "row $r, outside the screen, holds: $(sed -n "${r}p" "$WORK/arj")"
done
# the working screen's rows 1-17, in place above arj's output
[ "$(sed -n 3p "$WORK/arj")" = "          $(printf '▒%.0s' {1..79})" ] || fail "the shade's first row: $(sed -n 3p "$WORK/arj")"
[ "$(sed -n 19p "$WORK/arj")" = "          $(printf '▒%.0s' {1..79})" ] || fail "the shade's last row: $(sed -n 19p "$WORK/arj")"
line=$(sed -n 8p "$WORK/arj")
[ "${line:26:46}" = "Program execution will now be passed on to ARJ" ] || fail "the working screen's row 6: $line"
line=$(sed -n 14p "$WORK/arj")
[ "${line:42:10}" = "Working..." ] || fail "the working screen's row 12: $line"
# every arj line below row 19
first=$(grep -nE "ARJ32|Creating archive|Adding|Volume" "$WORK/arj" | head -1 | cut -d: -f1)
[ -n "$first" ] && [ "$first" -ge 20 ] || fail "arj's output starts on row ${first:-none}: $(cat "$WORK/arj")"
# ... and in the screen's columns: the margin on its left stays blank, and
# arj's lines start in the screen's first column (the pane's 11th)
for ((r = 20; r <= 27; r++)); do
  l=$(sed -n "${r}p" "$WORK/arj")
  [ "${l:0:10}" = "          " ] || [ -z "$l" ] || fail "arj's row $r is not inside the screen's columns: $l"
done
grep -qE "^          (Creating archive|Adding)" "$WORK/arj" || fail "no line of arj's starts in the screen's first column: $(cat "$WORK/arj")"
passed=$((passed + 1))
for ((i = 0; i < 5; i++)); do
  pane | grep -qF "OK to process next volume" || break
  keys y Enter
  sleep 1
  # after an answer too (the terminal's echo of Enter ends at its first column)
  pane > "$WORK/arj"
  for ((r = 20; r <= 27; r++)); do
    l=$(sed -n "${r}p" "$WORK/arj")
    [ "${l:0:10}" = "          " ] || [ -z "$l" ] || fail "after answer $((i + 1)), arj's row $r is not inside the screen's columns: $l"
  done
done
wait_for "Press any key to continue" 60
[ -f "$A/keepsake.000" ] || fail "no archive"
line=$(row 14)
[ "${line:25:48}" = "Operation successfully completed with no errors." ] || fail "the completion message: $line"
echo "$passed passed, 0 failed"
