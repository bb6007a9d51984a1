#!/usr/bin/env bash
# The progress line's cost, in an 80x25 tmux pane: a backup of the job
# tree (2,000 files, 20 MB, 1.44 MB volumes) onto a plain directory on a
# fixed disk, keepsake run with the real arj behind a wrapper that times
# arj and reads keepsake's run count (/proc/PID/schedstat: each run is a
# wake-up) as arj starts and ends; then the same arj command line run
# directly in a pane of its own, writing to the terminal itself, and once
# under strace for the number of its writes. From the pane's recorded
# bytes: the progress line's changes (each drawn between a saved and a
# restored cursor) and their bytes, against a naive repaint of the screen.
# Runs alternate; medians of RUNS.
# Usage: progress_cost.sh KEEPSAKE [RUNS]   prints "progress_cost ARJ_IN_NS
# ARJ_BARE_NS WAKEUPS ARJ_WRITES CHANGES BYTES NAIVE_FRAME" (wake-ups,
# changes and bytes of the first run, while arj ran; arj's writes of the
# strace run).
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
runs=${2:-3}
root="$WORK/job"
job_tree "$root"
real_arj=$(command -v arj)
mkdir -p "$WORK/spy"
cat >"$WORK/spy/arj" <<SPY
#!/bin/bash
pwd > "$WORK/arj.cwd"
printf '%s\0' "\$@" > "$WORK/arj.args"
for a in "\$@"; do case "\$a" in -x!*) mkdir -p "$WORK/list"; cp "\${a#-x!}" "$WORK/list/" ;; esac; done
read -r _ _ r0 < /proc/\$PPID/schedstat
t0=\$(date +%s%N)
"$real_arj" "\$@"
rc=\$?
t1=\$(date +%s%N)
read -r _ _ r1 < /proc/\$PPID/schedstat
echo "\$((t1 - t0)) \$((r1 - r0))" > "$WORK/arj.time"
exit \$rc
SPY
chmod +x "$WORK/spy/arj"
panes=0
pane_run() {  # pane_run COMMAND: in a fresh 80x25 pane (a server of its own), recorded into $WORK/out
  T kill-server 2>/dev/null || true
  panes=$((panes + 1))
  SOCK="keepsake-bench-$$-$panes"
  rm -f "$WORK/out" "$WORK/done"
  T -f /dev/null new-session -d -s main -x 80 -y 25 "sleep 0.5; $1; touch $WORK/done; sleep 600"
  T set-option -t main status off >/dev/null
  T pipe-pane -o -t main "cat >> '$WORK/out'"
}
wait_done() {
  local i
  for ((i = 0; i < 3000; i++)); do [ -e "$WORK/done" ] && return 0; sleep 0.1; done
  echo "bench: the run never ended" >&2
  return 1
}
keepsake_run() {
  rm -f "$root"/a/* "$root"/c/KEEPSAKE.IDX "$WORK/arj.time"
  pane_run "cd $root && PATH=$WORK/spy:\$PATH $KEEPSAKE --drive C=$root/c --drive A=$root/a 'C:\\CV30' A 1440"
  wait_pane "Ok to continue?"
  T send-keys -t main y
  local i
  for ((i = 0; i < 3000; i++)); do [ -e "$WORK/arj.time" ] && break; sleep 0.1; done
  wait_pane "Press any key to continue"
  T send-keys -t main x
  wait_done
}
keepsake_run
mapfile -d '' args <"$WORK/arj.args"
# (the set goes to A: itself, not through the job's descriptor of its new set)
for ((k = 0; k < ${#args[@]}; k++)); do
  case "${args[k]}" in
    -x!*) args[k]="-x!$WORK/list/$(basename "${args[k]#-x!}")" ;;
    /proc/self/fd/*/*) args[k]="$root/a/${args[k]##*/}" ;;
    -w*) wdir=${args[k]#-w} ;;  # the job's own work directory, gone with the job
  esac
done
cwd=$(cat "$WORK/arj.cwd")
printf '%q ' "${args[@]}" >"$WORK/args.sh"
# the first run's figures: wake-ups, the line's changes and bytes
read -r _ wakeups <"$WORK/arj.time"
changes=$( (grep -ao $'\e7' "$WORK/out" || true) | wc -l)
bytes=$( (grep -ao $'\e7[^\a]*\e8' "$WORK/out" || true) | awk '{ n += length($0) } END { print n + 0 }')
# a naive repaint of the working screen for each change (as the session's
# budget counts one: every row from its first column, a colour sequence
# wherever the colour changes, the cursor last), from the screen's dump
naive=$(LC_ALL=C awk '{
  row = substr($0, 1, 2) + 0; rest = substr($0, 4); bar = index(rest, "  |")
  n += length("\033[" row ";1H") + bar - 1
  hex = substr(rest, bar + 3)
  for (c = 0; c < 80; c++) { a = substr(hex, 2 * c + 1, 2); if (a != last) { last = a; n += (a ~ /^[89A-F]/) ? 12 : 10 } }
} END { print n + 3 + 8 + 6 }' "$(dirname "$0")/../tests/screens/working_screen.dump")
arj_bare() {
  rm -f "$root"/a/* "$root"/c/KEEPSAKE.IDX
  mkdir -p "$wdir"
  pane_run "cd '$cwd' && t0=\$(date +%s%N) && $real_arj $(cat "$WORK/args.sh") ; echo \$((\$(date +%s%N) - t0)) > $WORK/bare.time"
  wait_done
}
writes=$(mkdir -p "$wdir" && cd "$cwd" && rm -f "$root"/a/* && strace -f -c -e trace=write -o "$WORK/strace" "$real_arj" "${args[@]}" </dev/null >/dev/null 2>&1; awk '$NF == "write" { print $4 }' "$WORK/strace")
kt=() at=()
for ((r = 0; r < runs; r++)); do
  keepsake_run; read -r t _ <"$WORK/arj.time"; kt+=("$t")
  arj_bare; at+=("$(cat "$WORK/bare.time")")
done
echo "progress_cost $(median "${kt[@]}") $(median "${at[@]}") $wakeups ${writes:-0} $changes $bytes $naive"
