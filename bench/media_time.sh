#!/usr/bin/env bash
# A backup onto floppy images against the same backup into a directory
# plus bare mcopy of its volumes onto the same fresh images: 4 MB of
# incompressible files in C:\CV30, three 1.44 MB volumes, the real arj and
# the real mtools. Fresh images are made before each run (not timed).
# Runs alternate; medians of RUNS.
# Usage: media_time.sh KEEPSAKE [RUNS]   prints "media_time IMAGES_NS DIR_AND_MCOPY_NS".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
runs=${2:-3}
root="$WORK/media"
mkdir -p "$root/c/CV30" "$root/c/UTIL" "$root/a"
printf '' >"$root/c/EXCLUDE.LST"
for ((i = 0; i < 40; i++)); do head -c 100000 /dev/urandom >"$root/c/CV30/F$i.DAT"; done
for ((i = 0; i < 20; i++)); do echo y; done >"$WORK/answers"
fresh_images() {
  local k
  for k in 1 2 3; do rm -f "$root/b$k.img"; mformat -C -f 1440 -i "$root/b$k.img" :: >/dev/null; done
}
onto_images() {
  (cd "$root/c/UTIL" && { printf 'Y\n'; cat "$WORK/answers"; } | "$KEEPSAKE" --drive "C=$root/c" \
    --drive "A=$root/b1.img" --drive "A=$root/b2.img" --drive "A=$root/b3.img" 'C:\CV30' A 1440 >/dev/null 2>&1)
}
into_directory_then_mcopy() {
  rm -rf "$root/a" && mkdir -p "$root/a"
  (cd "$root/c/UTIL" && { printf 'Y\n'; cat "$WORK/answers"; } | "$KEEPSAKE" --drive "C=$root/c" \
    --drive "A=$root/a" 'C:\CV30' A 1440 >/dev/null 2>&1)
  local k
  for k in 0 1 2; do mcopy -i "$root/b$((k + 1)).img" "$root/a/keepsake.00$k" ::KEEPSAKE.00$k; done
}
fresh_images
onto_images || { echo "bench: the backup onto images failed" >&2; exit 1; }
mt=() dt=()
for ((r = 0; r < runs; r++)); do
  fresh_images
  t0=$(now_ns); onto_images || true; mt+=($(($(now_ns) - t0)))
  fresh_images
  t0=$(now_ns); into_directory_then_mcopy || true; dt+=($(($(now_ns) - t0)))
done
echo "media_time $(median "${mt[@]}") $(median "${dt[@]}")"
