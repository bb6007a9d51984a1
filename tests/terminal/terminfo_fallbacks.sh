#!/usr/bin/env bash
# An entry without absolute cursor moves, or of a hardcopy terminal, is
# refused as TERM=dumb is (one line, status 2, nothing else sent); a TERM
# with no entry at all gets the screens as for xterm, and one line saying
# so at the end.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
command -v tic >/dev/null || { echo "SKIP: tic is not installed (ncurses-bin)"; exit 77; }
C=$WORK/c
mkdir -p "$C/CV30" "$WORK/terminfo"
printf 'nocup|a terminal that can clear but not address the cursor,\n\tam, cols#80, lines#25,\n\tbel=^G, clear=\\E[H\\E[J, cr=\\r, cud1=\\n,\n' > "$WORK/nocup.src"
printf 'hcterm|a hardcopy terminal,\n\thc, cols#80,\n\tbel=^G, cr=\\r,\n' >> "$WORK/nocup.src"
tic -o "$WORK/terminfo" "$WORK/nocup.src" || fail "tic"
passed=0
for term in nocup hcterm; do
  rm -f "$WORK/status" "$WORK/out"
  start_pane "while [ ! -e $WORK/go ]; do sleep 0.05; done; env TERMINFO=$WORK/terminfo TERM=$term $KEEPSAKE --drive C=$C; echo \$? > $WORK/status; sleep 60"
  record_output "$WORK/out"
  touch "$WORK/go"
  wait_file "$WORK/status"
  rm -f "$WORK/go"
  expect_refused "$term" "keepsake: TERM=$term: cannot draw the screen (set TERM, or redirect output)"
  T kill-server
  passed=$((passed + 1))
done

rm -f "$WORK/status"
start_pane "env TERM=nosuchterm $KEEPSAKE --drive C=$C; echo \$? > $WORK/status; sleep 60"
wait_for "Corvanta Backup Utility Version 4.4"
keys x
wait_for "Please enter your option:"
keys E
wait_file "$WORK/status"
sleep 0.3
[ "$(cat "$WORK/status")" = 0 ] || fail "no entry: exit status $(cat "$WORK/status")"
pane | grep -qxF "keepsake: TERM=nosuchterm: no terminfo entry; drawn as for xterm" ||
  fail "no entry: the note is missing"
[ "$(pane | grep -c '^keepsake:')" = 1 ] || fail "no entry: more than one note"
echo "$((passed + 1)) passed, 0 failed"
