#!/usr/bin/env bash
# Instructions from the start of the process (the dynamic loader included)
# to the end of the first frame's rendering, counted by callgrind, with
# keepsake's output on a terminal (an 80x25 tmux pane, with the TERM tmux
# sets there, "screen", or the TERM given); also the program's own share:
# all but those of the dynamic loader (ld.so: loading, relocating, binding
# symbols).
# Usage: startup.sh KEEPSAKE [TERM]   prints "startup TOTAL OWN".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
command -v valgrind >/dev/null || { echo "bench: valgrind is not installed" >&2; exit 1; }
mkdir -p "$WORK/c/CV30"
# standard input from /dev/null: the program ends at its first prompt
T -f /dev/null new-session -d -s main -x 80 -y 25 \
  "${2:+TERM=$2 }valgrind --tool=callgrind --callgrind-out-file=$WORK/cg.out '--dump-after=render_frame*' $KEEPSAKE --drive C=$WORK/c </dev/null 2>$WORK/vg.log; touch $WORK/done"
for ((i = 0; i < 300; i++)); do [ -e "$WORK/done" ] && break; sleep 0.1; done
first=$(ls "$WORK"/cg.out.1 2>/dev/null || true)
[ -n "$first" ] || { echo "bench: callgrind made no dump at the first frame" >&2; cat "$WORK/vg.log" >&2; exit 1; }
total=$(awk '/^summary:|^totals:/ { print $2; exit }' "$first")
# exclusive instructions of the dynamic loader: each cost line belongs to
# the object of the last ob= line; the line after calls= is a call's
# inclusive cost, counted where the callee is
loader=$(awk '
  function object(s,   id, rest) {
    if (!match(s, /^\([0-9]+\)/)) return s
    id = substr(s, 2, RLENGTH - 2); rest = substr(s, RLENGTH + 2)
    if (rest != "") names[id] = rest
    return names[id]
  }
  /^ob=/ { ob = object(substr($0, 4)); next }
  /^cob=/ { object(substr($0, 5)); next }
  /^calls=/ { skip = 1; next }
  /^[0-9+*-]/ { if (skip) { skip = 0; next } if (ob ~ /\/ld-linux[^\/]*$/) { split($0, f, " "); n += f[2] } }
  END { print n + 0 }' "$first")
echo "startup $total $((total - loader))"
