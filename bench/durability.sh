#!/usr/bin/env bash
# What flushing costs: a 20 MB tree (200 incompressible files of 100 KB)
# backed up by keepsake with the real arj onto 1.44 MB volumes, under
# strace that stops only at the flushing calls (syncfs, fsync, fdatasync)
# and times them. Prints the job's wall time and the time spent in the
# flushes (medians of RUNS) and the set's size. With BUSY=1 another
# program writes to the same file system meanwhile (dd of 1 GB, started
# before each run): the flush is to cost the job its own data only.
# Usage: durability.sh KEEPSAKE [RUNS] [BUSY]
#   prints "durability JOB_NS FLUSH_NS KB" (BUSY: "durability_busy ...").
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
runs=${2:-3}
busy=${3:-0}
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
  dd_pid=
  if [ "$busy" = 1 ]; then
    dd if=/dev/zero of="$WORK/dd.out" bs=1M count=1024 status=none &
    dd_pid=$!
    sleep 0.3
  fi
  t0=$(now_ns)
  (cd "$root" && { printf 'Y'; cat "$answers"; } | strace -f --seccomp-bpf -T -o "$WORK/trace" \
    -e trace=syncfs,fsync,fdatasync "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" 'C:\CV30' A 1440 \
    >/dev/null 2>&1) || { echo "bench: the backup failed" >&2; exit 1; }
  jt+=($(($(now_ns) - t0)))
  if [ -n "$dd_pid" ]; then
    kill "$dd_pid" 2>/dev/null || true
    wait "$dd_pid" 2>/dev/null || true
    rm -f "$WORK/dd.out"
    sync
  fi
  # each call's time, "<0.012345>" at the end of its line
  ft+=($(awk -F'<' '/sync/ { t = $NF; sub(/>.*/, "", t); s += t } END { printf "%d", s * 1e9 }' "$WORK/trace"))
  kb=$(($(cat "$root"/a/keepsake.* | wc -c) / 1024))
done
name=durability
[ "$busy" = 1 ] && name=durability_busy
echo "$name $(median "${jt[@]}") $(median "${ft[@]}") $kb"
