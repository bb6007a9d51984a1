#!/usr/bin/env bash
# 100 kB of keys the path editor refuses, pasted into the terminal: each
# refused key beeps for 220 ms, but at most 15 keys wait meanwhile and the
# rest are dropped, so within 10 s the editor hears Escape again and goes
# back to the menu.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
drives_with_notes
start_pane "cd $C; $KEEPSAKE --drive C=$C; echo \$? > $WORK/status; sleep 60"
wait_for "Press any key to continue"
keys x
wait_for "Please enter your option:"
keys p
wait_for "Corvanta directory."
head -c 100000 /dev/zero | tr '\0' '~' > "$WORK/flood"
T load-buffer "$WORK/flood"
start=$SECONDS
T paste-buffer -t main
# Escape once a second (one sent while 15 keys wait is dropped, as on a PC)
until pane | grep -qF "Please enter your option:"; do
  [ $((SECONDS - start)) -lt 10 ] || fail "still deaf 10 s after the paste"
  keys Escape
  sleep 1
done
echo "1 passed, 0 failed"
