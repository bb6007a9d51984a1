#!/usr/bin/env bash
# Builds keepsake and the measuring tools (RelWithDebInfo, in build-bench)
# and prints every figure with its goal beside it.
# Usage: bash bench/run.sh [BUILD-DIR]
# BENCH_QUICK=1 shortens the runs (fewer repetitions, 100,000 soak keys).
# BENCH_LARGE=1 adds the backup of 200,000 small files beside the same arj
# command line (three runs of each; about ten minutes more).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEEPSAKE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" >/dev/null
bin=$dir/keepsake
WORK_FC=$(mktemp -d "${TMPDIR:-/tmp}/keepsake-flush.XXXXXX")
trap 'rm -rf "$WORK_FC"' EXIT
quick=${BENCH_QUICK:-0}
idle_secs=10 runs=5 job_runs=5 soak_keys=1000000
[ "$quick" = 1 ] && idle_secs=3 runs=3 job_runs=1 soak_keys=100000

echo "measuring (a few minutes)..." >&2
idle=$(bash bench/idle.sh "$bin" "$idle_secs")
read -r _ t_ns t_runs t_secs t_sleeps < <(grep '^idle_title' <<<"$idle")
read -r _ m_ns m_runs m_secs m_sleeps < <(grep '^idle_menu' <<<"$idle")
bytes=$("$dir/bench/session_bytes" xterm-256color)
read -r _ s_real s_naive s_frames < <(grep '^session ' <<<"$bytes")
read -r _ tmux_real _ _ < <("$dir/bench/session_bytes" tmux-256color | grep '^session ')
read -r _ screen_real _ _ < <("$dir/bench/session_bytes" screen-256color | grep '^session ')
lines=$("$dir/bench/session_bytes" linux ascii)
read -r _ linux_real _ _ < <(grep '^session ' <<<"$lines")
xlines=$("$dir/bench/session_bytes" xterm-256color ascii)
lines_echo=$(awk '$1 == "echo" { print $2 }' <<<"$xlines")
# the three keys typed after it (frames 10-12): the most any took
lines_after=$(awk '$1 == "frame" && $2 >= 10 && $2 <= 12 { if ($3 > m) m = $3 } END { print m + 0 }' <<<"$xlines")
move=$(awk '$1 == "cursor_move" { print $2 }' <<<"$bytes")
echo_b=$(awk '$1 == "echo" { print $2 }' <<<"$bytes")
declare -A ds
while read -r _ n ns; do ds[$n]=$ns; done < <(bash bench/dir_size.sh "$bin" "$runs")
read -r _ j_keepsake j_arj j_files j_kb j_kcpu j_acpu < <(bash bench/job_time.sh "$bin" "$job_runs")
large=
[ "${BENCH_LARGE:-0}" = 1 ] && large=$(bash bench/job_time.sh "$bin" 3 200000)
declare -A tc
while read -r _ n c_cpu c_wall a_cpu a_wall _; do tc[$n]="$c_cpu $c_wall $a_cpu $a_wall"; done \
  < <(bash bench/tree_check.sh "$dir/bench/tree_check" "$runs")
read -r _ d_job d_flush d_kb < <(bash bench/durability.sh "$bin" "$job_runs")
read -r _ db_job db_flush _ < <(bash bench/durability.sh "$bin" "$job_runs" 1)
restore=$(bash bench/restore_time.sh "$bin" "$job_runs")
read -r _ r_keepsake r_arj r_volumes r_opens_most r_opens_fewest < <(grep '^restore_time ' <<<"$restore")
read -r _ r_sync < <(grep '^restore_sync ' <<<"$restore")
read -r _ r_waits r_arj_writes < <(grep '^restore_wakeups ' <<<"$restore")
fc=$("$dir/bench/flush_choice" "$WORK_FC" 2000 20000)
read -r _ o_keepsake o_arj o_volumes < <(bash bench/restore_one.sh "$bin" "$job_runs")
read -r _ m_images m_dir m_ratio m_low m_high m_cpu < <(bash bench/media_time.sh "$bin" "$((job_runs * 3))" | grep '^media_time ')
read -r _ p_in p_bare p_wake p_writes p_changes p_bytes p_naive < <(bash bench/progress_cost.sh "$bin" "$job_runs")
read -r _ instr own < <(bash bench/startup.sh "$bin")
read -r _ instr256 own256 < <(bash bench/startup.sh "$bin" xterm-256color)
check=$(bash bench/check_time.sh "$bin" "$dir/bench/check_time" "$runs")
declare -A ckr
while read -r what a b c d e f; do
  case "$what" in
    entries) n=$a ;;
    check_time | list_time) ckr[$what$n]="$a $b $c $d $e $f" ;;
    check_volumes) ckr[vols$n]=$a ;;
  esac
done <<<"$check"
read -r _ soak_n soak_runs hwm0 hwm1 < <("$dir/bench/soak" "$soak_keys" | grep '^soak ')

ms() { awk -v n="$1" 'BEGIN { printf "%.1f ms", n / 1e6 }'; }
row() { printf '%-44s %-22s %s\n' "$1" "$2" "$3"; }
row "figure" "measured" "goal"
row "--------------------------------------------" "----------------------" "--------------------"
row "still screen (menu): wake-ups per second" "$(awk -v r="$m_runs" -v s="$m_secs" 'BEGIN { printf "%.1f", r / s }')" "0"
row "still screen (menu): sleeps per second" "$(awk -v r="$m_sleeps" -v s="$m_secs" 'BEGIN { printf "%.1f", r / s }')" "0"
row "still screen (menu): share of one core" "$(awk -v n="$m_ns" -v s="$m_secs" 'BEGIN { printf "%.6f", n / 1e9 / s }')" "0"
row "key bar (title): wake-ups per second" "$(awk -v r="$t_runs" -v s="$t_secs" 'BEGIN { printf "%.1f", r / s }')" "4.5 (one per 220 ms)"
row "key bar (title): sleeps per second" "$(awk -v r="$t_sleeps" -v s="$t_secs" 'BEGIN { printf "%.1f", r / s }')" "4.5 (one per 220 ms)"
row "key bar (title): share of one core" "$(awk -v n="$t_ns" -v s="$t_secs" 'BEGIN { printf "%.6f", n / 1e9 / s }')" "-"
row "session bytes ($s_frames frames, xterm-256color)" "$s_real" "-"
row "session bytes, naive full repaint" "$s_naive" "-"
row "session bytes / naive, xterm-256color" "$(awk -v a="$s_real" -v b="$s_naive" 'BEGIN { printf "%.3f", a / b }')" "at most 0.23"
row "session bytes / naive, tmux-256color" "$(awk -v a="$tmux_real" -v b="$s_naive" 'BEGIN { printf "%.3f", a / b }')" "at most 0.23"
row "session bytes / naive, screen-256color" "$(awk -v a="$screen_real" -v b="$s_naive" 'BEGIN { printf "%.3f", a / b }')" "at most 0.23"
row "session bytes / naive, linux, line drawing" "$(awk -v a="$linux_real" -v b="$s_naive" 'BEGIN { printf "%.3f", a / b }')" "at most 0.23"
row "bytes for one echoed key" "$echo_b" "-"
row "bytes for one echoed key, line drawing" "$lines_echo" "at most 11"
row "bytes for each next key, line drawing" "$lines_after" "1"
row "bytes for one cursor move" "$move" "3 (relative move)"
row "backup, stand-in arj, 0 entries" "$(ms "${ds[0]}")" "-"
row "backup, stand-in arj, 10,000 entries" "$(ms "${ds[10000]}")" "-"
row "backup, stand-in arj, 100,000 entries" "$(ms "${ds[100000]}")" "-"
row "100,000 entries / empty" "$(awk -v a="${ds[100000]}" -v b="${ds[0]}" 'BEGIN { printf "%.2f", a / b }')" "at most 1.5"
row "backup with arj ($j_files files, $((j_kb / 1000)) MB)" "$(ms "$j_keepsake")" "-"
row "the same arj command line directly" "$(ms "$j_arj")" "-"
row "keepsake job / arj directly" "$(awk -v a="$j_keepsake" -v b="$j_arj" 'BEGIN { printf "%.3f", a / b }')" "about 1"
row "  keepsake's own CPU (all of it but arj's)" "$(ms $((j_kcpu - j_acpu)))" "-"
if [ -n "$large" ]; then
  read -r _ l_keepsake l_arj l_files _ l_kcpu l_acpu <<<"$large"
  row "backup with arj ($l_files small files)" "$(ms "$l_keepsake")" "-"
  row "the same arj command line directly" "$(ms "$l_arj")" "-"
  row "keepsake job / arj directly, $l_files files" "$(awk -v a="$l_keepsake" -v b="$l_arj" 'BEGIN { printf "%.3f", a / b }')" "at most 1.01"
  row "  keepsake's own CPU (all of it but arj's)" "$(ms $((l_kcpu - l_acpu)))" "-"
else
  row "backup job, 200,000 files / arj directly" "left out (BENCH_LARGE)" "at most 1.01"
fi
for n in 2000 20000 200000; do
  label=$(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$n")
  if [ -z "${tc[$n]:-}" ]; then
    row "tree check, $label files" "left out (BENCH_QUICK)" "-"
    continue
  fi
  read -r c_cpu c_wall a_cpu a_wall <<<"${tc[$n]}"
  row "tree check, $label files: CPU / wall" "$(awk -v c="$c_cpu" -v w="$c_wall" 'BEGIN { printf "%.1f / %.1f ms", c / 1e6, w / 1e6 }')" "-"
  row "arj on the same tree: CPU / wall" "$(awk -v c="$a_cpu" -v w="$a_wall" 'BEGIN { printf "%.0f / %.0f ms", c / 1e6, w / 1e6 }')" "-"
  row "tree check / arj: CPU / wall" "$(awk -v a="$c_cpu" -v b="$a_cpu" -v c="$c_wall" -v d="$a_wall" 'BEGIN { printf "%.1f %% / %.1f %%", 100 * a / b, 100 * c / d }')" "at most 5 %"
done
row "backup of a $((d_kb / 1000)) MB set (real arj)" "$(ms "$d_job")" "-"
row "  of it flushing to the disk before success" "$(ms "$d_flush")" "-"
row "  flushing / the whole job" "$(awk -v a="$d_flush" -v b="$d_job" 'BEGIN { printf "%.3f", a / b }')" "a small share"
row "  the same with dd writing 1 GB beside it" "$(ms "$db_job")" "-"
row "  of it flushing (the job's own data only)" "$(ms "$db_flush")" "about the same as alone"
while read -r _ n each whole; do
  row "restore's flush, $n files, dd beside: each / syncfs" "$(ms "$each") / $(ms "$whole")" "the job takes the cheaper"
done < <(grep '^flush_choice ' <<<"$fc")
row "restore with arj ($r_volumes volumes)" "$(ms "$r_keepsake")" "-"
row "the same arj x into an empty directory" "$(ms "$r_arj")" "-"
row "restore / arj x directly" "$(awk -v a="$r_keepsake" -v b="$r_arj" 'BEGIN { printf "%.3f", a / b }')" "at most 1.10"
row "the same arj x, then sync (the anchor)" "$(ms "$r_sync")" "-"
row "restore / (arj x, then sync)" "$(awk -v a="$r_keepsake" -v b="$r_sync" 'BEGIN { printf "%.3f", a / b }')" "at most 1.05"
row "answer feed: wake-ups / arj's writes" "$r_waits / $r_arj_writes" "at most one per write, 0 while silent"
row "one file back ($o_volumes volumes) / arj x of it" "$(awk -v a="$o_keepsake" -v b="$o_arj" 'BEGIN { printf "%.3f", a / b }')" "at most 1.10"
row "backup onto three 1.44 MB images" "$(ms "$m_images")" "-"
row "into a directory, then bare mcopy of each" "$(ms "$m_dir")" "-"
row "onto images / directory and mcopy (pairs)" "$(awk -v r="$m_ratio" -v l="$m_low" -v h="$m_high" 'BEGIN { printf "%.3f (%.2f-%.2f)", r / 1e6, l / 1e6, h / 1e6 }')" "at most 1.05"
row "the same, CPU of every process" "$(awk -v r="$m_cpu" 'BEGIN { printf "%.3f", r / 1e6 }')" "-"
row "progress line: arj's run, 20 MB (in a pane)" "$(ms "$p_in")" "-"
row "the same arj directly in a pane" "$(ms "$p_bare")" "-"
row "arj under the progress line / directly" "$(awk -v a="$p_in" -v b="$p_bare" 'BEGIN { printf "%.3f", a / b }')" "at most 1.01"
row "progress line: changes per second" "$(awk -v n="$p_changes" -v t="$p_in" 'BEGIN { printf "%.1f", n / (t / 1e9) }')" "at most 4"
row "progress line: terminal bytes per second" "$(awk -v n="$p_bytes" -v t="$p_in" 'BEGIN { printf "%.0f", n / (t / 1e9) }')" "-"
row "progress line bytes / naive repaint per change" "$(awk -v a="$p_bytes" -v c="$p_changes" -v n="$p_naive" 'BEGIN { printf "%.3f", c ? a / (c * n) : 0 }')" "at most 0.23"
row "keepsake's wake-ups per second while arj runs" "$(awk -v n="$p_wake" -v t="$p_in" 'BEGIN { printf "%.0f", n / (t / 1e9) }')" "-"
row "  of arj's writes (one wake-up per write at most)" "$p_wake / $p_writes" "at most one per write"
row "opens of each volume during a restore" "$r_opens_fewest to $r_opens_most" "1 (strace)"
row "start-up instructions to the first frame" "$(awk -v n="$instr" 'BEGIN { printf "%.2f M", n / 1e6 }')" "at most 2.2 M"
row "the same, dynamic loader left out" "$(awk -v n="$own" 'BEGIN { printf "%.2f M", n / 1e6 }')" "at most 0.35 M"
row "start-up, TERM=xterm-256color (total, own)" "$(awk -v n="$instr256" -v o="$own256" 'BEGIN { printf "%.2f M, %.2f M", n / 1e6, o / 1e6 }')" "-"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
for n in 2000 20000; do
  label=$(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$n")
  read -r ck_wall ck_cpu ka_wall ka_cpu kp_wall kp_cpu <<<"${ckr[check_time$n]}"
  read -r ls_wall ls_cpu va_wall va_cpu vp_wall vp_cpu <<<"${ckr[list_time$n]}"
  row "--check, $label entries (${ckr[vols$n]} volumes): wall" "$(ms "$ck_wall")" "-"
  row "the same arj t directly, >/dev/null: wall" "$(ms "$ka_wall")" "-"
  row "--check / arj t: wall" "$(ratio "$ck_wall" "$ka_wall")" "at most 1.05"
  row "--check / arj t: CPU, all keepsake's / arj" "$(ratio "$ck_cpu" "$ka_cpu")" "at most 1.05"
  row "  arj t unbuffered into a pipe / arj t" "$(ratio "$kp_wall" "$ka_wall")" "- (arj as it is)"
  row "--list, the same set: wall" "$(ms "$ls_wall")" "-"
  row "the same arj v directly, >/dev/null: wall" "$(ms "$va_wall")" "-"
  row "--list / arj v: wall" "$(ratio "$ls_wall" "$va_wall")" "at most 1.05"
  row "--list / arj v: CPU, all keepsake's / arj" "$(ratio "$ls_cpu" "$va_cpu")" "at most 1.05"
  row "  arj v unbuffered into a pipe / arj v" "$(ratio "$vp_wall" "$va_wall")" "- (arj as it is)"
done
row "soak: keys read ($soak_runs runs)" "$soak_n" "$soak_keys"
row "soak: peak RSS after the first 1 % of keys" "$hwm0 kB" "-"
row "soak: peak RSS at the end" "$hwm1 kB" "the same as at the start"
