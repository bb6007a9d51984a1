#!/usr/bin/env bash
# A key typed while the key bar pauses between its steps is taken by the
# next read, once: the key that ends the title screen is neither lost (the
# menu comes) nor read again by the menu (which would act on it). Typed at
# several moments of the bar's step.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
C=$WORK/c
mkdir -p "$C/CV30" "$C/UTIL"
passed=0
for delay in 0.05 0.13 0.21 0.29 0.37; do
  for key in c r p; do
    start_pane "cd $C/UTIL; $KEEPSAKE --drive C=$C; sleep 60"
    wait_for "Press any key to continue"
    sleep "$delay"
    keys "$key"
    wait_for "Please enter your option:" 3
    sleep 0.6
    pane | grep -qF "Please enter your option:" || fail "$key after ${delay}s: the menu took the title's key as well"
    T kill-server
    passed=$((passed + 1))
  done
done
echo "$passed passed, 0 failed"
