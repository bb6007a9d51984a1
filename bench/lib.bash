# Helpers of the benchmarks: a private tmux server, nanosecond clocks,
# medians, scratch directories removed at exit.
set -euo pipefail
export LC_ALL=C.UTF-8
WORK=$(mktemp -d "${TMPDIR:-/tmp}/keepsake-bench.XXXXXX")
SOCK="keepsake-bench-$$"
T() { tmux -L "$SOCK" "$@"; }
bench_cleanup() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap bench_cleanup EXIT
now_ns() { date +%s%N; }
# median of the numbers given as arguments
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# job_tree ROOT: the job benchmarks' setup under ROOT: C:\CV30 holding
# 2,000 incompressible files of 10 KB (20 MB) in 20 directories, an
# EXCLUDE.LST, an empty floppy A:, and $WORK/answers with 200 "y" lines.
job_tree() {
  local root=$1 d i f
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
  for ((i = 0; i < 200; i++)); do echo y; done >"$WORK/answers"
}
# small_tree ROOT FILES: the large job benchmark's setup under ROOT: C:\CV30
# holding FILES small files (one line each, 100 to a directory, 20
# directories to a top one), an EXCLUDE.LST, an empty floppy A:, and
# $WORK/answers with 2,000 "y" lines.
small_tree() {
  local root=$1 n=$2 i d top lines
  mkdir -p "$root/c/CV30" "$root/a"
  printf '*.BAK\r\n' >"$root/c/EXCLUDE.LST"
  lines="$WORK/lines"
  for ((i = 0; i < 100; i++)); do echo "record $i of a small file of the tree"; done >"$lines"
  for ((i = 0; i < n; i += 100)); do
    top=$(printf 'D%03d' $((i / 2000))) d=$(printf 'S%02d' $((i / 100 % 20)))
    mkdir -p "$root/c/CV30/$top/$d"
    (cd "$root/c/CV30/$top/$d" && split -l 1 -a 2 -d --additional-suffix=.TXT "$lines" F)
  done
  for ((i = 0; i < 2000; i++)); do echo y; done >"$WORK/answers"
}
# stand_in_arj DIR: an "arj" in DIR that reads nothing and succeeds; a
# backup leaves an empty first volume (the archive follows -h*), since a
# backup that writes no volume is no success
stand_in_arj() {
  mkdir -p "$1"
  printf '#!/bin/sh\n[ "$1" = a ] && : > "$3"\nexit 0\n' >"$1/arj"
  chmod +x "$1/arj"
}
# wait_pane TEXT: until the tmux pane shows TEXT (10 s at most)
wait_pane() {
  local i
  for ((i = 0; i < 100; i++)); do
    T capture-pane -p -t main | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "bench: the pane never showed: $1" >&2
  T capture-pane -p -t main >&2
  return 1
}

# pin: a command prefix that runs on the same two processors (the first two
# this shell may use), where taskset is there; both sides of a comparison
# run under it, so that neither pays for waking an idle processor the other
# does not
pin_to_two_processors() {
  pin=()
  if command -v taskset >/dev/null 2>&1; then
    local cpus
    cpus=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //' | tr ',' '\n' | while read -r r; do
      if [[ $r == *-* ]]; then seq "${r%-*}" "${r#*-}"; else echo "$r"; fi
    done | head -2 | paste -sd, -)
    [ -n "$cpus" ] && pin=(taskset -c "$cpus")
  fi
  return 0
}
