#!/usr/bin/env bash
# The console, keyboard and terminal services in a real terminal: keys sent
# with send-keys arrive as PC key texts, and the terminal is left as it was
# found, on a normal end and on SIGTERM; a terminal made too small gets a
# notice, and the screen is drawn again once it is large enough.
FIXTURE=$(realpath "$2")
source "$(dirname "$0")/lib/tmux.bash"

# A pane whose shell records the terminal settings around the program.
start_pane "stty -g > $WORK/before; $FIXTURE $WORK/keys; echo \$? > $WORK/status; stty -g > $WORK/after; sleep 60"
wait_for "ready"
row 1 | grep -qF "keepsake terminal fixture ☺☻♥" || fail "control bytes not shown as glyphs"
pane_colours | head -1 | grep -qF $'\e[93m\e[44mkeepsake' || fail "colours of the first row"
for k in F1 BTab C-Left M-F1; do
  keys "$k"
  sleep 0.2
done
keys Escape
sleep 0.4   # a lone Escape: told from a sequence by the timeout
# too small a terminal gets a notice; enlarged again, the screen comes back
T resize-window -t main -x 60 -y 20
wait_for "this terminal is 60x20."
T resize-window -t main -x 80 -y 25
wait_for "ready"
row 1 | grep -qF "keepsake terminal fixture" || fail "no redraw after the resize"
keys q
wait_file "$WORK/after"
expected=$'0 59 \n0 15 \n0 115 \n0 104 \n27 \n113 '
[ "$(cat "$WORK/keys")" = "$expected" ] || fail "keys read: $(cat "$WORK/keys" | tr '\n' '|')"
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
cmp -s "$WORK/before" "$WORK/after" || fail "terminal settings changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
T kill-server

# SIGTERM: the terminal is restored before the program dies of it
start_pane "stty -g > $WORK/before2; sh -c 'echo \$\$ > $WORK/pid; exec $FIXTURE'; stty -g > $WORK/after2; echo AFTER; sleep 60"
wait_for "ready"
kill -TERM "$(cat "$WORK/pid")"
wait_file "$WORK/after2"
cmp -s "$WORK/before2" "$WORK/after2" || fail "terminal settings changed after SIGTERM"
wait_for AFTER
pane_colours | grep -F AFTER | grep -qF $'\e[' && fail "colours left set after SIGTERM: $(pane_colours | grep -F AFTER | cat -v)"
T kill-server

# SIGTSTP puts the terminal back while stopped; SIGCONT (fg in a shell with
# job control) takes it again and draws the whole screen anew over what was
# written meanwhile
start_shell
keys "sh -c 'echo \$\$ > $WORK/pid3; exec $FIXTURE'" Enter
wait_for "ready"
pid=$(cat "$WORK/pid3")
raw=$(stty -g -F "$tty")
[ "$raw" != "$cooked" ] || fail "the fixture did not put the terminal in raw mode"
kill -TSTP "$pid"
wait_for "Stopped"
grep -q '^State:.*T' "/proc/$pid/status" || fail "not stopped"
[ "$(stty -g -F "$tty")" = "$cooked" ] || fail "terminal not restored on SIGTSTP"
keys "printf 'scribble\\n'" Enter
wait_for "scribble"
keys "fg" Enter
wait_for "ready"
sleep 0.3
pane | grep -qF scribble && fail "not drawn anew after SIGCONT"
[ "$(stty -g -F "$tty")" = "$raw" ] || fail "raw mode not taken back after SIGCONT"
keys q
echo "1 passed, 0 failed"
