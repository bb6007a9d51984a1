#!/usr/bin/env bash
# What flushing costs: a 20 MB tree (200 incompressible files of 100 KB)
# backed up by keepsake with the real arj onto 1.44 MB volumes, under
# strace that stops only at the flushing calls (syncfs, fsync, fdatasync)
# and times them. Prints the job's wall time and the time spent in the
# flushes (medians of RUNS) and the set's size.
# Usage: durability.sh KEEPSAKE [RUNS]   prints "durability JOB_NS FLUSH_NS KB".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
runs=${2:-3}
root="$WORK/durable"
mkdir -p "$root/c/CV30" "$root/a"
printf '*.BAK\r\n' >"$root/c/EXCLUDE.LST"
for ((i = 0; i < 200; i++)); do head -c 102400 /dev/urandom >"$root/c/CV30/F$i.DAT"; done
answers="$WORK/answers"
for ((i = 0; i < 200; i++)); do echo y; done >"$answers"  # as job_tree (lib.bash) writes them
jt=() ft=() kb=0
for ((r = 0; r < runs; r++)); do
  rm -f "$root"/a/* "$root"/c/keepsake.idx
  sync
  t0=$(now_ns)
  (cd "$root" && { printf 'Y'; cat "$answers"; } | strace -f --seccomp-bpf -T -o "$WORK/trace" \
    -e trace=syncfs,fsync,fdatasync "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" 'C:\CV30' A 1440 \
    >/dev/null 2>&1) || { echo "bench: the backup failed" >&2; exit 1; }
  jt+=($(($(now_ns) - t0)))
  # each call's time, "<0.012345>" at the end of its line
  ft+=($(awk -F'<' '/sync/ { t = $NF; sub(/>.*/, "", t); s += t } END { printf "%d", s * 1e9 }' "$WORK/trace"))
  kb=$(($(cat "$root"/a/keepsake.* | wc -c) / 1024))
done
echo "durability $(median "${jt[@]}") $(median "${ft[@]}") $kb"
