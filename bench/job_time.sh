#!/usr/bin/env bash
# keepsake's own cost on a real backup: a tree of 2,000 files of 10 KB
# (20 MB, incompressible) in C:\CV30, backed up onto 1.44 MB volumes by
# keepsake with the real arj, and the same arj command line (taken from a
# first run, in the same working directory) run directly. Runs alternate;
# medians of RUNS.
# Usage: job_time.sh KEEPSAKE [RUNS]   prints "job_time KEEPSAKE_NS ARJ_NS
# FILES KB".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
runs=${2:-3}
root="$WORK/job"
job_tree "$root"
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
# the list file lived in a directory of that run: use its copy
for ((k = 0; k < ${#args[@]}; k++)); do
  case "${args[k]}" in -x!*) args[k]="-x!$WORK/list/$(basename "${args[k]#-x!}")" ;; esac
done
cwd=$(cat "$WORK/arj.cwd")
arj_run() {
  rm -f "$root"/a/* "$root"/c/KEEPSAKE.IDX
  (cd "$cwd" && "$real_arj" "${args[@]}" <"$answers" >"$WORK/arj.out" 2>&1)
}
kt=() at=()
for ((r = 0; r < runs; r++)); do
  t0=$(now_ns); keepsake_run || true; kt+=($(($(now_ns) - t0)))
  t0=$(now_ns); arj_run || true; at+=($(($(now_ns) - t0)))
done
echo "job_time $(median "${kt[@]}") $(median "${at[@]}") $files $kb"
