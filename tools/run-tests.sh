#!/usr/bin/env bash
# Builds keepsake in the given directory (default: build) and runs every
# test, with warnings as errors. KEEPSAKE_SANITIZE=1 builds with ASan and
# UBSan; CXX picks the compiler (default: the system's c++).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
bash tools/setup.sh
san=OFF
[ "${KEEPSAKE_SANITIZE:-0}" = 1 ] && san=ON
cmake -S . -B "$dir" -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEEPSAKE_WERROR=ON -DKEEPSAKE_SANITIZE=$san
cmake --build "$dir"
# KEEPSAKE_CTEST_EXCLUDE: a ctest -E pattern of tests this build leaves out
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" ${KEEPSAKE_CTEST_EXCLUDE:+-E "$KEEPSAKE_CTEST_EXCLUDE"}
