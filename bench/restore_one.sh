#!/usr/bin/env bash
# One file back from a set of 2,000 files of 10 KB (20 MB, incompressible)
# on 1.44 MB volumes: `keepsake --yes --restore A 'C:\CV30' 'DIR7\F42.DAT'`
# into the whole tree that lacks that one file, against `arj x` of that
# file from the same set into an empty directory. Runs alternate, both
# pinned to the same two processors; medians of RUNS. Usage: restore_one.sh KEEPSAKE [RUNS]   prints "restore_one
# KEEPSAKE_NS ARJ_NS VOLUMES".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
runs=${2:-3}
root="$WORK/restore_one"
job_tree "$root"
(cd "$root" && { printf 'Y'; cat "$WORK/answers"; } | "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" 'C:\CV30' A 1440 >/dev/null 2>&1) ||
  { echo "bench: the backup failed" >&2; exit 1; }
volumes=$(ls "$root/a" | grep -c '^keepsake\.')
for ((i = 1; i < volumes; i++)); do echo y; done >"$WORK/volume-answers"
want=$(sha1sum <"$root/c/CV30/DIR7/F42.DAT")
keepsake_run() {
  rm -f "$root/c/CV30/DIR7/F42.DAT"
  (cd "$root" && "${pin[@]}" "$KEEPSAKE" --drive "C=$root/c" --drive "A=$root/a" --yes --restore A 'C:\CV30' 'DIR7\F42.DAT' \
    <"$WORK/volume-answers" >"$WORK/keepsake.out" 2>&1)
}
arj_run() {
  rm -rf "$root/direct"; mkdir -p "$root/direct"
  (cd "$root" && "${pin[@]}" arj x '-&' -i1 -jycn -vv "$root/a/keepsake.000" "$root/direct/" DIR7/F42.DAT \
    <"$WORK/volume-answers" >"$WORK/arj.out" 2>&1)
}
# both sides on the same two processors
pin_to_two_processors
keepsake_run || { echo "bench: the restore failed: $(tail -3 "$WORK/keepsake.out")" >&2; exit 1; }
[ "$(sha1sum <"$root/c/CV30/DIR7/F42.DAT")" = "$want" ] || { echo "bench: the file did not come back" >&2; exit 1; }
arj_run || { echo "bench: arj x failed" >&2; exit 1; }
[ "$(find "$root/direct" -type f | wc -l)" = 1 ] || { echo "bench: arj x extracted more than the file" >&2; exit 1; }
kt=() at=()
for ((r = 0; r < runs; r++)); do
  t0=$(now_ns); keepsake_run || true; kt+=($(($(now_ns) - t0)))
  t0=$(now_ns); arj_run || true; at+=($(($(now_ns) - t0)))
done
echo "restore_one $(median "${kt[@]}") $(median "${at[@]}") $volumes"
