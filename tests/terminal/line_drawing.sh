#!/usr/bin/env bash
# In a locale whose character set cannot show the box characters, on a
# terminal whose terminfo entry has a line drawing set (TERM=linux: acsc,
# smacs ^N, rmacs ^O, enacs ESC ) 0), the frames, the shade and the lines
# come from the terminal's line drawing set: a terminal attached to the
# pane draws real lines where the UTF-8 screen has them (a double line as a
# single one), every other glyph as in the ASCII look-alikes, and the
# bytes sent stay 7-bit, the letters of the set between smacs and rmacs.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c
mkdir -p "$C/CV30"
# A second server whose pane is a UTF-8 terminal attached to the program's
# pane: it shows what tmux draws, the line drawing set as box characters.
VIEW="keepsake-test-$$-view"
V() { tmux -L "$VIEW" "$@"; }
trap 'V kill-server 2>/dev/null || true; cleanup' EXIT
view() { V capture-pane -p -t view; }
wait_view() {
  local deadline=$((SECONDS + 10))
  while ! view | grep -qF -- "$1"; do
    [ $SECONDS -lt $deadline ] || fail "$2: timed out waiting for the attached view to show: $1"
    sleep 0.1
  done
}
# still_view FILE: the attached view, once two looks 0.3 s apart agree
# (the title's key bar row left out: it moves)
still_view() {
  local before
  view | sed '/Press any key/d' > "$1"
  for ((i = 0; i < 30; i++)); do
    sleep 0.3
    before=$(cat "$1")
    view | sed '/Press any key/d' > "$1"
    [ "$(cat "$1")" != "$before" ] || return 0
  done
}
# shot LABEL ENV: the title and the menu of the program run under ENV,
# as tmux draws them ($WORK/LABEL.title, .menu), and the bytes it wrote
# ($WORK/LABEL.out)
shot() {
  rm -f "$WORK/go"
  start_pane "while [ ! -e $WORK/go ]; do sleep 0.05; done; env $2 $KEEPSAKE --drive C=$C; sleep 60"
  T set-option -g window-size manual >/dev/null
  record_output "$WORK/$1.out"
  V -f /dev/null new-session -d -s view -x 80 -y 26 "env -u TMUX LC_ALL=C.UTF-8 tmux -u -L $SOCK attach -t main"
  V set-option -g status off >/dev/null
  touch "$WORK/go"
  wait_view "Press any key to continue" "$1"
  still_view "$WORK/$1.title"
  keys x
  wait_view "Please enter your option:" "$1"
  still_view "$WORK/$1.menu"
  keys E
  sleep 0.3
  V kill-server
  T kill-server
}
shot utf8 "LC_ALL=C.UTF-8"
# what the UTF-8 screen becomes with the line drawing set: double lines as
# single ones, the small square and the inverted exclamation mark (which
# the set lacks) as their look-alikes; the title's key bar, which moves,
# left out
single() { sed 'y/═║╔╗╚╝/─│┌┐└┘/; s/■/*/g; s/¡/!/g; /Press any key/d' "$1"; }
drawn() { sed '/Press any key/d' "$1"; }
grep -qF "╔═" "$WORK/utf8.menu" || fail "the UTF-8 menu has no double frame: $(head -3 "$WORK/utf8.menu")"
passed=0
for run in "linux-LANG:-u LC_ALL LANG=C TERM=linux" "linux-LC_ALL:LC_ALL=C TERM=linux"; do
  label=${run%%:*}
  shot "$label" "${run#*:}"
  for screen in title menu; do
    diff -u <(single "$WORK/utf8.$screen") <(drawn "$WORK/$label.$screen") > "$WORK/diff" ||
      fail "$label, $screen: not drawn with the terminal's lines: $(cat "$WORK/diff")"
  done
  out=$WORK/$label.out
  [ "$(tr -d '\000-\177' < "$out" | wc -c)" = 0 ] ||
    fail "$label: bytes above 127 sent: $(tr -d '\000-\177' < "$out" | head -c 40 | od -An -tx1)"
  grep -qF $'\e)0' "$out" || fail "$label: the line drawing set was not made ready (enacs)"
  # the frames' letters between smacs and rmacs
  tr '\r\n' '  ' < "$out" > "$out.line"
  grep -qaP '\x0e[^\x0f]*lq{20,}' "$out.line" || fail "$label: no frame top sent as acsc letters: $(head -c 300 "$out" | cat -v)"
  grep -qaP '\x0e[^\x0f]*a{79}' "$out.line" || fail "$label: no shade sent as acsc letters"
  # and the set off again at the end
  [ "$(tr -cd '\016\017' < "$out" | tail -c 1 | od -An -c | tr -d ' ')" = '017' ] ||
    fail "$label: the line drawing set was left on"
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
