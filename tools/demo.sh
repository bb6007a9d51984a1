#!/usr/bin/env bash
# The demo: builds keepsake, lays out a demo host tree (drive C:, holding
# C:\CV30 and C:\EXCLUDE.LST) and an empty demo floppy (drive A:) under
# ./demo, and runs the command-line backup "keepsake 'C:\CV30' A 1440" there
# (the tree needs two 1440 KB volumes, so arj asks for the next one).
# Any further arguments replace "'C:\CV30' A 1440" ("--menu" alone: the
# interactive program; "--yes" alone: the same backup, answered by the
# script itself, Y at the confirmation and y at each volume prompt).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
echo "Building keepsake in ./build ..."
if ! cmake -S . -B build -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=RelWithDebInfo ||
   ! cmake --build build --target keepsake; then
  echo "demo: the build failed (see above)" >&2
  exit 1
fi
demo=$PWD/demo
# a demo tree from before the ledger outgrew one volume gets the larger ledger
if [ -f "$demo/C/CV30/DATA/LEDGER.DAT" ] && [ "$(stat -c %s "$demo/C/CV30/DATA/LEDGER.DAT")" -lt 2000000 ]; then
  head -c 2000000 /dev/urandom > "$demo/C/CV30/DATA/LEDGER.DAT"
fi
if [ ! -d "$demo/C/CV30" ]; then
  mkdir -p "$demo/C/CV30/DATA" "$demo/C/CV30/REPORTS/1994" "$demo/A"
  printf 'CORVANTA 4.4 SETTINGS\r\nUSER=KEEPER\r\n' > "$demo/C/CV30/CV.INI"
  for m in 01 02 03 04 05 06; do
    printf 'Monthly report %s\r\n' "$m" > "$demo/C/CV30/REPORTS/1994/REP$m.TXT"
  done
  head -c 2000000 /dev/urandom > "$demo/C/CV30/DATA/LEDGER.DAT"
  seq 1 20000 | sed 's/$/\r/' > "$demo/C/CV30/DATA/Index.Dat"
  printf 'scratch\r\n' > "$demo/C/CV30/DATA/WORK.TMP"
  printf '*.TMP\r\nDATA\\SCRATCH.*\r\n' > "$demo/C/EXCLUDE.LST"
fi
args=("C:\\CV30" A 1440)
answered=0
if [ $# -gt 0 ]; then
  case "$1" in
    --menu) args=() ;;
    --yes) answered=1 ;;
    *) args=("$@") ;;
  esac
fi
keepsake=$PWD/build/keepsake
cd "$demo/C"
if [ $answered = 1 ]; then
  # Y for the confirmation, then a y line for each of arj's volume prompts
  # (the program's own status; the writer may find the pipe closed)
  set +o pipefail
  { printf 'Y'; printf 'y\n%.0s' {1..20}; } 2>/dev/null | "$keepsake" --drive "C=$demo/C" --drive "A=$demo/A" -- "${args[@]}"
  exit "${PIPESTATUS[1]}"
fi
exec "$keepsake" --drive "C=$demo/C" --drive "A=$demo/A" -- "${args[@]}"
