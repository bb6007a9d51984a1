#!/usr/bin/env bash
# The cost of a big host directory: a command-line backup of C:\CV30 with a
# stand-in arj (does nothing, succeeds), the host directory holding 0,
# 10,000 and 100,000 other files. Wall time (the job's flush of its drives
# included), median of RUNS.
# Usage: dir_size.sh KEEPSAKE [RUNS]   prints "dir_size ENTRIES NS" lines.
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
runs=${2:-5}
stand_in_arj "$WORK/bin"
export PATH="$WORK/bin:$PATH"
for n in 0 10000 100000; do
  root="$WORK/n$n"
  mkdir -p "$root/c/CV30" "$root/a"
  printf '*.BAK\r\n' >"$root/c/EXCLUDE.LST"
  [ "$n" -gt 0 ] && (cd "$root/c/CV30" && seq -f 'F%06g.DAT' 1 "$n" | xargs touch)
  times=()
  for ((i = 0; i < runs; i++)); do
    sync  # the job flushes its file system: let it find only its own writes
    t0=$(now_ns)
    (cd "$root" && printf 'Y' | "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" 'C:\CV30' A 1440 >/dev/null 2>&1) ||
      { echo "bench: the backup failed ($n entries)" >&2; exit 1; }
    times+=($(($(now_ns) - t0)))
  done
  echo "dir_size $n $(median "${times[@]}")"
  rm -rf "$root"
done
