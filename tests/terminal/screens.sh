#!/usr/bin/env bash
# Every screen image drawn in a real terminal: the pane shows exactly the
# text of the stored cells (read back with the viewer's dump), and the
# captures are kept for review when KEEPSAKE_CAPTURE_DIR is set.
SCREENVIEW=$(realpath "$3")
source "$(dirname "$0")/lib/tmux.bash"
passed=0
for name in title_screen menu_screen path_screen target_drive_screen size_screen backup_confirm_screen \
            restore_drive_screen restore_confirm_screen working_screen completion_screen; do
  start="0"
  [ "$name" = completion_screen ] && start=482
  "$SCREENVIEW" "$name" --dump --start "$start" | cut -c4- | sed 's/ |[0-9A-F]*$//; s/ *$//' > "$WORK/want"
  start_pane "$SCREENVIEW $name --start $start; sleep 60"
  sleep 0.3
  wait_for "$(sed -n 6p "$WORK/want" | tr -s ' ' | cut -c1-20 | sed 's/^ //')" 5
  pane | sed 's/ *$//' | head -n 25 > "$WORK/got"
  diff -u "$WORK/want" "$WORK/got" > "$WORK/diff" || fail "$name differs: $(cat "$WORK/diff")"
  if [ -n "${KEEPSAKE_CAPTURE_DIR:-}" ]; then
    mkdir -p "$KEEPSAKE_CAPTURE_DIR"
    pane_colours > "$KEEPSAKE_CAPTURE_DIR/$name.ansi"
    cp "$WORK/got" "$KEEPSAKE_CAPTURE_DIR/$name.txt"
  fi
  T kill-server
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
