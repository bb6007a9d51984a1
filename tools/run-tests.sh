#!/usr/bin/env bash
# Builds keepsake in the given directory (default: build) and runs every
# test. KEEPSAKE_SANITIZE=1 builds with ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
bash tools/setup.sh
san=OFF
[ "${KEEPSAKE_SANITIZE:-0}" = 1 ] && san=ON
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEEPSAKE_SANITIZE=$san >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
