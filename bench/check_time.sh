#!/usr/bin/env bash
# keepsake --check beside the same `arj t` run directly, on a set made by
# keepsake itself with the real arj: 2,000 files of 10 KB (20 MB,
# incompressible) in C:\CV30 on 1.44 MB volumes.
# Usage: check_time.sh KEEPSAKE CHECK_TIME-BINARY [RUNS]   prints the
# binary's line and "check_volumes N".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
tool=$(realpath "$2")
runs=${3:-5}
root="$WORK/check"
mkdir -p "$root/c/CV30" "$root/a"
printf '*.BAK\r\n' >"$root/c/EXCLUDE.LST"
head -c $((2000 * 10240)) /dev/urandom >"$root/all.dat"
for ((d = 0; d < 20; d++)); do mkdir -p "$root/c/CV30/DIR$d"; done
(cd "$root" && split -a 4 -d -b 10240 all.dat part.)
i=0
for f in "$root"/part.*; do
  mv "$f" "$root/c/CV30/DIR$((i / 100))/F$((i % 100)).DAT"
  i=$((i + 1))
done
rm -f "$root/all.dat"
(cd "$root" && { printf 'Y'; for ((k = 0; k < 200; k++)); do echo y; done; } | "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" 'C:\CV30' A 1440 \
  >/dev/null 2>&1) || { echo "bench: the backup failed" >&2; exit 1; }
"$tool" "$KEEPSAKE" "$root/a" "$runs"
echo "check_volumes $(find "$root/a" -name 'keepsake.*' | wc -l)"
