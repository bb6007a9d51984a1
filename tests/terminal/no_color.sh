#!/usr/bin/env bash
# NO_COLOR set and not empty: not one colour sequence reaches the terminal;
# what tells fields apart stays (reverse video where the background is not
# black, bold for a bright foreground), as on a monochrome adapter.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c
mkdir -p "$C/CV30"
start_pane "while [ ! -e $WORK/go ]; do sleep 0.05; done; NO_COLOR=1 $KEEPSAKE --drive C=$C; sleep 60"
record_output "$WORK/out"
touch "$WORK/go"
to_menu
keys E
wait_for "Thank you for using"
sleep 0.3
grep -ao $'\e\\[[0-9;]*m' "$WORK/out" | sort -u > "$WORK/sgr"
[ -s "$WORK/sgr" ] || fail "no attribute sequences at all"
while IFS= read -r seq; do
  params=${seq:2:-1}
  for p in ${params//;/ }; do
    case $p in 0 | 1 | 5 | 7) ;; *) fail "a colour sequence: $(printf '%s' "$seq" | cat -v)" ;; esac
  done
done < "$WORK/sgr"
# (the renderer may send only the attributes that change)
grep -qE $'\e\\[([0-9;]*;)?7(;[0-9;]*)?m' "$WORK/sgr" || fail "no reverse video: $(cat -v "$WORK/sgr")"
grep -qE $'\e\\[([0-9;]*;)?1(;[0-9;]*)?m' "$WORK/sgr" || fail "no bold for bright text: $(cat -v "$WORK/sgr")"
# without NO_COLOR (or with it empty) the colours are there
rm -f "$WORK/go"
start_pane "while [ ! -e $WORK/go ]; do sleep 0.05; done; NO_COLOR= $KEEPSAKE --drive C=$C; sleep 60"
record_output "$WORK/out2"
touch "$WORK/go"
wait_for "Corvanta Backup Utility Version 4.4"
grep -qE $'\e\\[([0-9;]*;)?4[0-7](;[0-9;]*)?m' "$WORK/out2" || fail "an empty NO_COLOR took the colours away"
echo "1 passed, 0 failed"
