#!/usr/bin/env bash
# The restore's cost: a set of 2,000 files of 10 KB (20 MB,
# incompressible) on 1.44 MB volumes, restored by keepsake with the real
# arj into an empty host directory (arj extracting into the staging
# directory, the files then moved into place), and the same `arj x` run
# directly into an empty directory. Runs alternate; medians of RUNS. Then
# one keepsake restore under strace: how often each volume is opened; the
# anchor of the goal, `arj x` then `sync` (keepsake makes the files
# durable, bare arj does not); and under strace -f, how often keepsake's
# answer feed woke (poll, nanosleep) against arj's writes.
# Usage: restore_time.sh KEEPSAKE [RUNS]   prints "restore_time
# KEEPSAKE_NS ARJ_NS VOLUMES MOST_OPENS FEWEST_OPENS", "restore_sync
# ARJ_THEN_SYNC_NS" and "restore_wakeups KEEPSAKE_WAITS ARJ_WRITES".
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
kt=() at=() st=()
for ((r = 0; r < runs; r++)); do
  sync
  t0=$(now_ns); keepsake_run || true; kt+=($(($(now_ns) - t0)))
  sync
  t0=$(now_ns); arj_run || true; at+=($(($(now_ns) - t0)))
  sync
  t0=$(now_ns); arj_run || true; sync; st+=($(($(now_ns) - t0)))
done
# every successful open of a volume, by any process of the restore
keepsake_run strace -f -qq -e trace=open,openat,openat2 -o "$WORK/trace" ||
  { echo "bench: the traced restore failed" >&2; exit 1; }
opens=$(grep -v ' = -1 ' "$WORK/trace" | grep -o 'keepsake\.[0-9][0-9][0-9]"' | sort | uniq -c | awk '{ print $1 }' | sort -n)
keepsake_run strace -f -qq -e trace=poll,ppoll,nanosleep,clock_nanosleep,write -o "$WORK/wakes" ||
  { echo "bench: the traced restore failed" >&2; exit 1; }
main_pid=$(head -1 "$WORK/wakes" | awk '{ print $1 }')
arj_pid=$(grep -m1 -E '^[0-9]+ +write\(1, "\s*ARJ' "$WORK/wakes" | awk '{ print $1 }')
waits=$(awk -v p="$main_pid" '$1 == p && $2 ~ /^(poll|ppoll|nanosleep|clock_nanosleep)\(/' "$WORK/wakes" | wc -l)
arj_writes=$(awk -v p="${arj_pid:-none}" '$1 == p && $2 ~ /^write\(1,/' "$WORK/wakes" | wc -l)
echo "restore_time $(median "${kt[@]}") $(median "${at[@]}") $volumes $(tail -1 <<<"$opens") $(head -1 <<<"$opens")"
echo "restore_sync $(median "${st[@]}")"
echo "restore_wakeups $waits $arj_writes"
