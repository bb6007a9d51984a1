#!/usr/bin/env bash
# keepsake --check and --list beside the same `arj t` and `arj v` run
# directly, on a set made by keepsake itself with the real arj: 2,000
# files of 10 KB (20 MB,
# incompressible) in C:\CV30 on 1.44 MB volumes.
# Usage: check_time.sh KEEPSAKE CHECK_TIME-BINARY [RUNS]   prints the
# binary's line and "check_volumes N".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
tool=$(realpath "$2")
runs=${3:-5}
root="$WORK/check"
job_tree "$root"
(cd "$root" && { printf 'Y'; cat "$WORK/answers"; } | "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" 'C:\CV30' A 1440 \
  >/dev/null 2>&1) || { echo "bench: the backup failed" >&2; exit 1; }
"$tool" "$KEEPSAKE" "$root/a" "$runs"
echo "check_volumes $(find "$root/a" -name 'keepsake.*' | wc -l)"
