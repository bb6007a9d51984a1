#!/usr/bin/env bash
# The folders of src/ are layers. A file may include a header of its own
# room or of a room listed before it below, never one listed after it (so
# no two rooms include each other), and no two files include each other,
# even through others. Prints each include that breaks this and exits 1.
# Usage: check-layers.sh [SOURCE-DIR]   (default: the checkout's)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
rooms=(
  platform/host     # the host's files, programs and locale: whole reads and writes, children, printable names
  platform/runtime  # run-time services: error numbers, strings, clock, reason lines, the end
  platform/console  # the console, its terminal, the keyboard, the speaker
  platform/dos      # drives, DOS names, numbered files, the command interpreter
  platform/sets     # a drive's set and a job's bookkeeping: volumes, locks, staging
  platform/media    # FAT media (images, disks) through mtools: capacity, copies out and in, bad media
  platform/arj      # arj's command lines, exit codes, questions and reports
  platform/cli      # the program's own command line and the DOSBox configuration
  control           # dispatcher, state, error handlers
  ui                # widgets: the one-key prompt, key bars, screen images
  jobs              # backup and restore, the arj run, log, outcome, set inspection
  steps             # the interactive screens, from the title to the dialogs
  .                 # main.cpp
)
rank_of() {
  local i
  for i in "${!rooms[@]}"; do [ "${rooms[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
bad=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r f; do
  rel=${f#src/}
  room=$(dirname "$rel")
  r=$(rank_of "$room")
  if [ "$r" -lt 0 ]; then
    echo "src/$rel: its folder $room is no room (tools/check-layers.sh lists them)"
    bad=1
    continue
  fi
  unit=${rel%.*}
  while IFS= read -r inc; do
    [ -f "src/$inc" ] || continue
    ir=$(rank_of "$(dirname "$inc")")
    if [ "$ir" -gt "$r" ]; then
      echo "src/$rel includes $inc: $(dirname "$inc") is a room above $room"
      bad=1
    fi
    [ "${inc%.*}" = "$unit" ] || echo "$unit ${inc%.*}" >>"$edges"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f")
done < <(find src -name '*.cpp' -o -name '*.h' | sort)
if ! loops=$(tsort "$edges" 2>&1 >/dev/null); [ -n "$loops" ]; then
  echo "files that include each other (through the files listed):"
  echo "$loops" | sed "s|^tsort: $edges: input contains a loop:|  a loop:|; s|^tsort: |    |"
  bad=1
fi
[ $bad = 0 ] && echo "layers: every include goes down or across, and none goes round"
exit $bad
