# Helpers of the terminal tests: a private tmux server, a pane of 80x25,
# waiting for text to appear, reading the pane. A test without tmux (or
# without arj, for one that calls needs_arj) is skipped: exit status 77.
set -euo pipefail
export LC_ALL=C.UTF-8
if ! command -v tmux >/dev/null; then
  echo "SKIP: tmux is not installed (apt-get install tmux)"
  exit 77
fi
needs_arj() {
  if ! command -v arj >/dev/null; then
    echo "SKIP: arj is not installed (apt-get install arj)"
    exit 77
  fi
}
# Each pane gets a server of its own, so that one shutting down never
# races the next one starting.
PANES=0
SOCK="keepsake-test-$$-0"
T() { tmux -L "$SOCK" "$@"; }
WORK=$(mktemp -d)
# the servers' sockets live in WORK, and go with it
export TMUX_TMPDIR=$WORK
# the targets are plain directories standing for floppy drives: arj asks at
# each volume, as on removable media (a fixed-disk test unsets it)
export KEEPSAKE_REMOVABLE=AB
# whether a process of session $1 is still there (a pane's processes are
# its session: tmux starts each pane's command as a session's leader)
session_alive() {
  local f rest
  for f in /proc/[0-9]*/stat; do
    read -r rest 2>/dev/null <"$f" || continue
    rest=${rest##*) }  # past the command's name: state ppid pgrp session
    read -r _ _ _ sid _ <<<"$rest"
    [ "$sid" = "$1" ] && return 0
  done
  return 1
}
# the servers go, and WORK once every pane's programs have ended (a program
# hung up by the server's end may still be writing in WORK as it ends)
cleanup() {
  local i s sessions=() deadline=$((SECONDS + 60))
  for ((i = 0; i <= PANES; i++)); do
    sessions+=($(tmux -L "keepsake-test-$$-$i" list-panes -a -F '#{pane_pid}' 2>/dev/null || true))
    tmux -L "keepsake-test-$$-$i" kill-server 2>/dev/null || true
  done
  for s in "${sessions[@]}"; do
    while session_alive "$s" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- pane:" >&2
  T capture-pane -p -t main >&2 2>/dev/null || true
  exit 1
}
# start_pane COMMAND [COLS ROWS]: runs COMMAND (a shell command line) in a
# fresh pane of 80x25 (or COLS x ROWS)
start_pane() {
  PANES=$((PANES + 1))
  SOCK="keepsake-test-$$-$PANES"
  T -f /dev/null new-session -d -s main -x "${2:-80}" -y "${3:-25}" "$1"
  T set-option -t main status off >/dev/null
}
# record_output FILE: from now on, every byte the pane's program writes is
# appended to FILE
record_output() { T pipe-pane -o -t main "cat >> '$1'"; }
pane() { T capture-pane -p -t main; }
pane_colours() { T capture-pane -p -e -t main; }
# row N of the pane (1-based)
row() { pane | sed -n "${1}p"; }
# cells ROW COL LEN: LEN characters of row ROW from column COL
cells() {
  local line
  line=$(row "$1")
  printf '%s' "${line:$(($2 - 1)):$3}"
}
# wait_for TEXT [SECONDS]: until the pane shows TEXT
wait_for() {
  local deadline=$((SECONDS + ${2:-10}))
  while ! pane | grep -qF -- "$1"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for: $1"
    sleep 0.1
  done
}
# wait_file PATH [SECONDS]: until PATH exists
wait_file() {
  local deadline=$((SECONDS + ${2:-10}))
  while [ ! -e "$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $1"
    sleep 0.1
  done
}
keys() { T send-keys -t main "$@"; }
# start_shell: an interactive bash (prompt "$") in a fresh pane; tty is
# the pane's terminal and cooked its settings before anything ran there
start_shell() {
  start_pane "env PS1='$ ' bash --norc --noprofile --noediting -i"
  wait_for '$'
  tty=$(T display-message -p -t main '#{pane_tty}')
  cooked=$(stty -g -F "$tty")
}
# drives_with_notes: C: ($C) holding CV30\NOTES.TXT, UTIL and EXCLUDE.LST,
# and an empty A: ($A)
drives_with_notes() {
  C=$WORK/c A=$WORK/a
  mkdir -p "$C/CV30" "$C/UTIL" "$A"
  printf 'hello\r\n' > "$C/CV30/NOTES.TXT"
  printf '*.bak\r\n' > "$C/EXCLUDE.LST"
}
# to_menu: from the title, with a key, to the main menu as it stands
to_menu() {
  wait_for "Corvanta Backup Utility Version 4.4"
  keys x
  wait_for "Please enter your option:"
  sleep 0.3
}
# expect_refused LABEL REASON: the run ended with status 2 ($WORK/status)
# after the one line REASON, and sent no escape sequence ($WORK/out)
expect_refused() {
  [ "$(cat "$WORK/status")" = 2 ] || fail "$1: exit status $(cat "$WORK/status")"
  sleep 0.3
  [ "$(row 1)" = "$2" ] || fail "$1: the reason: $(row 1)"
  [ -z "$(row 2)" ] || fail "$1: more than one line: $(row 2)"
  ! grep -q $'\e' "$WORK/out" || fail "$1: escape sequences sent: $(cat -v "$WORK/out")"
}
# to_restore_path: from the title through the menu's R and drive A to the
# restore's path field
to_restore_path() {
  wait_for "Press any key to continue"
  keys x
  wait_for "Please enter your option:"
  keys r
  wait_for "Source drive to restore from:"
  keys a
  wait_for "Corvanta directory."
}
[ -n "${KEEPSAKE_TEST_DEBUG:-}" ] && set -x || true
