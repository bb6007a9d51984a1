#!/usr/bin/env bash
# The path editor's probe file stays while the program runs, and goes when
# the program is ended by SIGTERM, SIGHUP or SIGINT at the menu: every way
# out that puts the terminal back also removes the probe files it made. A
# TEST.TMP the program did not make stays.
KEEPSAKE=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.bash"
drives_with_notes
mkdir -p "$C/CV30/DATA" "$C/CV30/SUB"
printf 'the user\x27s\r\n' > "$C/CV30/SUB/TEST.TMP"
for sig in TERM HUP INT; do
  rm -f "$WORK/pid" "$WORK/status"
  start_pane "cd $C/UTIL; bash -c 'echo \$\$ > $WORK/pid; exec $KEEPSAKE --drive C=$C'; echo \$? > $WORK/status; sleep 60"
  to_menu
  keys p
  wait_for "Corvanta directory."
  keys End '\DATA' Enter
  wait_for "Set At: C:\\CV30\\DATA"
  [ -f "$C/CV30/DATA/TEST.TMP" ] || fail "$sig: no probe file while the program runs"
  kill -$sig "$(cat "$WORK/pid")"
  wait_file "$WORK/status"
  [ ! -e "$C/CV30/DATA/TEST.TMP" ] || fail "$sig: the probe file is left after the program ended (status $(cat "$WORK/status"))"
  [ "$(cat "$C/CV30/SUB/TEST.TMP")" = $'the user\x27s\r' ] || fail "$sig: the user's TEST.TMP was touched"
  T kill-server
done
echo "1 passed, 0 failed"
