#!/usr/bin/env bash
# The cost of a still screen: keepsake waits at the main menu in a tmux
# pane for SECONDS (default 10); prints the processor time it used and the
# share of one core.
set -euo pipefail
KEEPSAKE=$(realpath "${1:-build/keepsake}")
secs=${2:-10}
sock=keepsake-bench-$$
work=$(mktemp -d)
trap 'tmux -L $sock kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/c/CV30"
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
  "sh -c 'echo \$\$ > $work/pid; exec $KEEPSAKE --drive C=$work/c'"
sleep 1
tmux -L "$sock" send-keys x
sleep 0.5
pid=$(cat "$work/pid")
tick=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu)
sleep "$secs"
after=$(cpu)
awk -v t=$((after - before)) -v hz="$tick" -v s="$secs" \
  'BEGIN { printf "menu idle %d s: %.3f s of processor time, %.5f of a core\n", s, t / hz, t / hz / s }'
