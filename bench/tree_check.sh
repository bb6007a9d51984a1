#!/usr/bin/env bash
# The check of the tree before a backup beside the real arj's own time on
# the same tree, at 2,000, 20,000 and 200,000 small files (the last one
# left out with BENCH_QUICK=1). Each tree is built in a scratch directory
# and removed after its run.
# Usage: tree_check.sh TREE_CHECK-BINARY [RUNS]   prints one line of the
# binary per size: "tree_check FILES CHECK_CPU_NS CHECK_WALL_NS ARJ_CPU_NS
# ARJ_WALL_NS REPORTED".
source "$(dirname "$0")/lib.bash"
bin=$(realpath "$1")
runs=${2:-3}
sizes=(2000 20000 200000)
[ "${BENCH_QUICK:-0}" = 1 ] && sizes=(2000 20000)
for n in "${sizes[@]}"; do
  r=$runs
  [ "$n" -ge 200000 ] && r=1  # arj alone takes a while there
  [ "$n" -ge 20000 ] && [ "$r" -gt 3 ] && r=3
  mkdir -p "$WORK/tree$n"
  "$bin" "$n" "$WORK/tree$n" "$r"
  rm -rf "$WORK/tree$n"
done
