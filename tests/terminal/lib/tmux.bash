# Helpers of the terminal tests: a private tmux server, a pane of 80x25,
# waiting for text to appear, reading the pane.
set -euo pipefail
export LC_ALL=C.UTF-8
# Each pane gets a server of its own, so that one shutting down never
# races the next one starting.
PANES=0
SOCK="keepsake-test-$$-0"
T() { tmux -L "$SOCK" "$@"; }
WORK=$(mktemp -d)
cleanup() {
  local i
  for ((i = 0; i <= PANES; i++)); do tmux -L "keepsake-test-$$-$i" kill-server 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- pane:" >&2
  T capture-pane -p -t main >&2 2>/dev/null || true
  exit 1
}
# start_pane COMMAND: runs COMMAND (a shell command line) in a fresh 80x25 pane
start_pane() {
  PANES=$((PANES + 1))
  SOCK="keepsake-test-$$-$PANES"
  T -f /dev/null new-session -d -s main -x 80 -y 25 "$1"
  T set-option -t main status off >/dev/null
}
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
[ -n "${KEEPSAKE_TEST_DEBUG:-}" ] && set -x || true
