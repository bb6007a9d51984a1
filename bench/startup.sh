#!/usr/bin/env bash
# Instructions from the start of the process (the dynamic loader included)
# to the end of the first frame's rendering, counted by callgrind, with
# keepsake's output on a terminal (an 80x25 tmux pane).
# Usage: startup.sh KEEPSAKE   prints "startup INSTRUCTIONS".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
command -v valgrind >/dev/null || { echo "bench: valgrind is not installed" >&2; exit 1; }
mkdir -p "$WORK/c/CV30"
# standard input from /dev/null: the program ends at its first prompt
T -f /dev/null new-session -d -s main -x 80 -y 25 \
  "valgrind --tool=callgrind --callgrind-out-file=$WORK/cg.out '--dump-after=render_frame*' $KEEPSAKE --drive C=$WORK/c </dev/null 2>$WORK/vg.log; touch $WORK/done"
for ((i = 0; i < 300; i++)); do [ -e "$WORK/done" ] && break; sleep 0.1; done
first=$(ls "$WORK"/cg.out.1 2>/dev/null || true)
[ -n "$first" ] || { echo "bench: callgrind made no dump at the first frame" >&2; cat "$WORK/vg.log" >&2; exit 1; }
echo "startup $(awk '/^summary:|^totals:/ { print $2; exit }' "$first")"
