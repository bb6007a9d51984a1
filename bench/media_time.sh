#!/usr/bin/env bash
# A backup onto floppy images against the same backup into a directory
# plus bare mcopy of its volumes onto the same fresh images: 4 MB of
# incompressible files in C:\CV30, three 1.44 MB volumes, the real arj and
# the real mtools. Fresh images are made before each run (not timed).
# Runs come in pairs, the order swapped from one pair to the next, both
# pinned to the same two processors where taskset is there; the figure is
# the median of the pairs' ratios (the machine's speed drifts less within
# a pair than across the whole run), beside the medians of each side.
# Usage: media_time.sh KEEPSAKE [PAIRS]
# prints the rows with their goals, and for bench/run.sh the line
# "media_time IMAGES_NS DIR_AND_MCOPY_NS RATIO_MEDIAN RATIO_LOW RATIO_HIGH CPU_RATIO".
source "$(dirname "$0")/lib.bash"
KEEPSAKE=$(realpath "$1")
pairs=${2:-15}
root="$WORK/media"
mkdir -p "$root/c/CV30" "$root/c/UTIL" "$root/a"
printf '' >"$root/c/EXCLUDE.LST"
for ((i = 0; i < 40; i++)); do head -c 100000 /dev/urandom >"$root/c/CV30/F$i.DAT"; done
for ((i = 0; i < 20; i++)); do echo y; done >"$WORK/answers"
# the same two processors for both sides
pin_to_two_processors
fresh_images() {
  local k
  for k in 1 2 3; do rm -f "$root/b$k.img"; mformat -C -f 1440 -i "$root/b$k.img" :: >/dev/null; done
}
onto_images() {
  (cd "$root/c/UTIL" && { printf 'Y\n'; cat "$WORK/answers"; } | "${pin[@]}" "$KEEPSAKE" --drive "C=$root/c" \
    --drive "A=$root/b1.img" --drive "A=$root/b2.img" --drive "A=$root/b3.img" 'C:\CV30' A 1440 >/dev/null 2>&1)
}
into_directory_then_mcopy() {
  rm -rf "$root/a" && mkdir -p "$root/a"
  (cd "$root/c/UTIL" && { printf 'Y\n'; cat "$WORK/answers"; } | "${pin[@]}" "$KEEPSAKE" --drive "C=$root/c" \
    --drive "A=$root/a" 'C:\CV30' A 1440 >/dev/null 2>&1)
  local k
  for k in 0 1 2; do "${pin[@]}" mcopy -i "$root/b$((k + 1)).img" "$root/a/keepsake.00$k" ::KEEPSAKE.00$k; done
}
# timed SIDE: fresh images, then the side run once; sets t_wall (ns) and
# t_cpu (ms, user and system of every process of the side)
timed() {
  fresh_images
  local t0 f="$WORK/times"
  TIMEFORMAT='%3U %3S'
  t0=$(now_ns)
  { time "$1" || true; } 2>"$f"
  t_wall=$(($(now_ns) - t0))
  t_cpu=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$f")
}
timed onto_images
mdir -i "$root/b3.img" :: 2>/dev/null | grep -q KEEPSAKE || { echo "bench: the backup onto images failed" >&2; exit 1; }
timed into_directory_then_mcopy  # a warm-up of each side
mt=() dt=() ratio=() mc=() dc=()
for ((r = 0; r < pairs; r++)); do
  if ((r % 2 == 0)); then
    timed onto_images; a=$t_wall ac=$t_cpu
    timed into_directory_then_mcopy; b=$t_wall bc=$t_cpu
  else
    timed into_directory_then_mcopy; b=$t_wall bc=$t_cpu
    timed onto_images; a=$t_wall ac=$t_cpu
  fi
  mt+=("$a") dt+=("$b") mc+=("$ac") dc+=("$bc")
  ratio+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%d", a * 1e6 / b }')")  # in millionths
done
m_images=$(median "${mt[@]}") m_dir=$(median "${dt[@]}")
r_med=$(median "${ratio[@]}")
r_low=$(printf '%s\n' "${ratio[@]}" | sort -n | head -1) r_high=$(printf '%s\n' "${ratio[@]}" | sort -n | tail -1)
c_ratio=$(awk -v a="$(median "${mc[@]}")" -v b="$(median "${dc[@]}")" 'BEGIN { printf "%d", b ? a * 1e6 / b : 0 }')
row() { printf '%-44s %-22s %s\n' "$1" "$2" "$3"; }
fr() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e6 }'; }
row "backup onto three 1.44 MB images" "$(awk -v n="$m_images" 'BEGIN { printf "%.1f ms", n / 1e6 }')" "-"
row "into a directory, then bare mcopy of each" "$(awk -v n="$m_dir" 'BEGIN { printf "%.1f ms", n / 1e6 }')" "-"
row "onto images / directory and mcopy ($pairs pairs)" "$(fr "$r_med") ($(fr "$r_low")-$(fr "$r_high"))" "at most 1.05"
row "the same, CPU of every process" "$(fr "$c_ratio")" "-"
echo "media_time $m_images $m_dir $r_med $r_low $r_high $c_ratio"
