#!/usr/bin/env bash
# keepsake --check and --list beside the same `arj t` and `arj v` run
# directly, on sets made by keepsake itself with the real arj on 1.44 MB
# volumes: 2,000 files of 10 KB (20 MB, incompressible) in C:\CV30, and
# 20,000 small files of one line.
# Usage: check_time.sh KEEPSAKE CHECK_TIME-BINARY [RUNS]   prints, for each
# set, "entries N", the binary's two lines and "check_volumes N".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
tool=$(realpath "$2")
runs=${3:-5}
for n in 2000 20000; do
  root="$WORK/check$n"
  if [ "$n" = 2000 ]; then job_tree "$root"; else small_tree "$root" "$n"; fi
  (cd "$root" && { printf 'Y'; cat "$WORK/answers"; } | "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" 'C:\CV30' A 1440 \
    >/dev/null 2>&1) || { echo "bench: the backup failed" >&2; exit 1; }
  echo "entries $n"
  "$tool" "$KEEPSAKE" "$root/a" "$runs"
  echo "check_volumes $(find "$root/a" -name 'keepsake.*' | wc -l)"
  rm -rf "$root"
done
