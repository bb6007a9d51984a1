#!/usr/bin/env bash
# keepsake's own cost on a real backup: a tree in C:\CV30 backed up onto
# 1.44 MB volumes by keepsake with the real arj, and the same arj command
# line (taken from a first run, in the same working directory) run
# directly. FILES 2000 (the default): 2,000 files of 10 KB (20 MB,
# incompressible); any other number: that many small files of one line.
# Runs alternate; medians of RUNS. Processor time is all of each run's
# (bash's `times` of its children: keepsake, its threads and the arj it
# ran; or arj alone).
# Usage: job_time.sh KEEPSAKE [RUNS] [FILES]   prints "job_time KEEPSAKE_NS
# ARJ_NS FILES KB KEEPSAKE_CPU_NS ARJ_CPU_NS".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
runs=${2:-3}
want=${3:-2000}
root="$WORK/job"
if [ "$want" = 2000 ]; then job_tree "$root"; else small_tree "$root" "$want"; fi
files=$(find "$root/c/CV30" -type f | wc -l)
kb=$(($(find "$root/c/CV30" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }') / 1024))
answers="$WORK/answers"
real_arj=$(command -v arj)
# the command line keepsake gives arj, and its working directory
mkdir -p "$WORK/spy"
cat >"$WORK/spy/arj" <<SPY
#!/bin/bash
pwd > "$WORK/arj.cwd"
printf '%s\0' "\$@" > "$WORK/arj.args"
for a in "\$@"; do case "\$a" in -x!*) mkdir -p "$WORK/list"; cp "\${a#-x!}" "$WORK/list/" ;; esac; done
exec "$real_arj" "\$@"
SPY
chmod +x "$WORK/spy/arj"
keepsake_run() {
  rm -f "$root"/a/* "$root"/c/KEEPSAKE.IDX
  (cd "$root" && { printf 'Y'; cat "$answers"; } | "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" 'C:\CV30' A 1440 >/dev/null 2>&1)
}
PATH="$WORK/spy:$PATH" keepsake_run || { echo "bench: the backup failed" >&2; exit 1; }
mapfile -d '' args <"$WORK/arj.args"
# the list file lived in a directory of that run: use its copy; the new
# set was written into a directory of its own beside the drive's root,
# named to arj by a descriptor (/proc/self/fd/N): arj writes into A: itself
for ((k = 0; k < ${#args[@]}; k++)); do
  case "${args[k]}" in -x!*) args[k]="-x!$WORK/list/$(basename "${args[k]#-x!}")" ;; esac
  args[k]=$(sed -E "s|/proc/self/fd/[0-9]+|$root/a|" <<<"${args[k]}")
done
cwd=$(cat "$WORK/arj.cwd")
# arj's work directory, the job's own, is made for each run
work=
for a in "${args[@]}"; do case "$a" in -w*) work=${a#-w} ;; esac; done
arj_run() {
  rm -f "$root"/a/* "$root"/c/KEEPSAKE.IDX
  [ -z "$work" ] || mkdir -p "$work"
  (cd "$cwd" && "$real_arj" "${args[@]}" <"$answers" >"$WORK/arj.out" 2>&1)
}
# the processor time of the children of a subshell running "$@", in ns
cpu_of() {
  (
    "$@" || true
    times >"$WORK/times"
    tail -1 "$WORK/times" | awk '{
      split($0, t, " "); ns = 0
      for (i = 1; i <= 2; i++) { m = t[i]; sub(/m.*/, "", m); s = t[i]; sub(/^[0-9]+m/, "", s); sub(/s$/, "", s); ns += (m * 60 + s) * 1e9 }
      printf "%.0f\n", ns }'
  )
}
kt=() at=() kc=() ac=()
for ((r = 0; r < runs; r++)); do
  t0=$(now_ns); kc+=($(cpu_of keepsake_run)); kt+=($(($(now_ns) - t0)))
  t0=$(now_ns); ac+=($(cpu_of arj_run)); at+=($(($(now_ns) - t0)))
done
grep -q "Can.t open\|Error" "$WORK/arj.out" && { echo "bench: arj alone failed: $(tail -3 "$WORK/arj.out")" >&2; exit 1; }
echo "job_time $(median "${kt[@]}") $(median "${at[@]}") $files $kb $(median "${kc[@]}") $(median "${ac[@]}")"
