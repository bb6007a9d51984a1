#!/usr/bin/env bash
# The restore's cost: a set of 2,000 files of 10 KB (20 MB,
# incompressible) on 1.44 MB volumes, restored by keepsake with the real
# arj into an empty host directory (arj extracting into the staging
# directory, the files then moved into place), and the same `arj x` run
# directly into an empty directory. Runs alternate; medians of RUNS. Then
# one keepsake restore under strace: how often each volume is opened.
# Usage: restore_time.sh KEEPSAKE [RUNS]   prints "restore_time
# KEEPSAKE_NS ARJ_NS VOLUMES MOST_OPENS FEWEST_OPENS".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
runs=${2:-3}
root="$WORK/restore"
job_tree "$root"
(cd "$root" && { printf 'Y'; cat "$WORK/answers"; } | "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" 'C:\CV30' A 1440 >/dev/null 2>&1) ||
  { echo "bench: the backup failed" >&2; exit 1; }
volumes=$(ls "$root/a" | grep -c '^keepsake\.')
# exactly the answers a restore into an empty directory needs: the keys to
# the confirmation, then one y per volume prompt
{ printf 'xRA\rY'; for ((i = 1; i < volumes; i++)); do echo y; done; } >"$WORK/keys"
for ((i = 1; i < volumes; i++)); do echo y; done >"$WORK/volume-answers"
empty_host() { rm -rf "$root/c/CV30" "$root/direct"; mkdir -p "$root/c/CV30" "$root/direct"; }
keepsake_run() {
  empty_host
  (cd "$root" && "$@" "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" <"$WORK/keys" >"$WORK/keepsake.out" 2>&1)
}
arj_run() {
  empty_host
  (cd "$root" && arj x '-&' -i1 -jycn -vv "$root/a/keepsake.000" "$root/direct/" <"$WORK/volume-answers" >"$WORK/arj.out" 2>&1)
}
keepsake_run || { echo "bench: the restore failed: $(tail -3 "$WORK/keepsake.out")" >&2; exit 1; }
[ "$(find "$root/c/CV30" -name '*.DAT' | wc -l)" = 2000 ] || { echo "bench: the restore lost files" >&2; exit 1; }
kt=() at=()
for ((r = 0; r < runs; r++)); do
  t0=$(now_ns); keepsake_run || true; kt+=($(($(now_ns) - t0)))
  t0=$(now_ns); arj_run || true; at+=($(($(now_ns) - t0)))
done
# every successful open of a volume, by any process of the restore
keepsake_run strace -f -qq -e trace=open,openat,openat2 -o "$WORK/trace" ||
  { echo "bench: the traced restore failed" >&2; exit 1; }
opens=$(grep -v ' = -1 ' "$WORK/trace" | grep -o 'keepsake\.[0-9][0-9][0-9]"' | sort | uniq -c | awk '{ print $1 }' | sort -n)
echo "restore_time $(median "${kt[@]}") $(median "${at[@]}") $volumes $(tail -1 <<<"$opens") $(head -1 <<<"$opens")"
