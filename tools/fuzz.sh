#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan and UBSan) in their
# own build directory and runs each for SECONDS (default 20) from its seed
# corpus in fuzz/corpus/<target>/. New inputs go to the build directory,
# never into the tree; a crash, leak, hang or sanitizer report is kept as
# <build>/artifacts/<target>-crash-... and makes the script fail.
#
#   bash tools/fuzz.sh [SECONDS]        KEEPSAKE_FUZZ_BUILD: build directory (build-fuzz)
#   KEEPSAKE_FUZZ_TARGETS="batch program" bash tools/fuzz.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
dir=${KEEPSAKE_FUZZ_BUILD:-build-fuzz}
targets=${KEEPSAKE_FUZZ_TARGETS:-key_decoder command_tail dos_path batch screengen dosbox_conf program arj_pattern arj_report arj_progress}

bash tools/setup.sh
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
have_libfuzzer() {
  command -v clang++ >/dev/null || return 1
  local t
  t=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$t/f.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$t/f.cpp" -o "$t/f" 2>/dev/null
  local ok=$?
  rm -rf "$t"
  return $ok
}
if ! have_libfuzzer; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q clang
  # libFuzzer and the sanitizer runtimes: their own package since LLVM 14
  ver=$(clang++ -dumpversion | cut -d. -f1)
  if apt-cache show "libclang-rt-$ver-dev" >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "libclang-rt-$ver-dev"
  fi
  have_libfuzzer || { echo "fuzz.sh: clang cannot link libFuzzer programs" >&2; exit 1; }
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEEPSAKE_FUZZ=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir"

top=$(pwd)
work="$top/$dir/corpus"
art="$top/$dir/artifacts"
mkdir -p "$art"
failed=()
for t in $targets; do
  mkdir -p "$work/$t"
  echo "== fuzz_$t for ${secs}s"
  # libFuzzer writes into the first corpus directory; the seeds stay as they are
  if ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
     "$top/$dir/fuzz/fuzz_$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$art/$t-" "$work/$t" "$top/fuzz/corpus/$t" \
       >"$art/$t.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$art/$t.log" | tail -1
  else
    echo "fuzz_$t FAILED (log: $art/$t.log):"
    grep -E 'ERROR|SUMMARY|Test unit written' "$art/$t.log" | head -5
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: all targets ran ${secs}s without a finding"
