#!/bin/bash
# A fatal error of the real Quillarium on a display: besides the line on
# standard error an alert comes up, and the program ends only once the
# alert is closed. Started without any display, it says so in one line.
#   fatal_alert_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
app=$1
fail() { echo "FAIL: $*" >&2; [ -f "$TMPDIR/app.log" ] && sed 's/^/app: /' "$TMPDIR/app.log" >&2; exit 1; }

# No display at all.
status=0
said=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$app" 2>&1) || status=$?
[ "$status" = 1 ] || fail "without a display the status is $status"
[ "$said" = "Quillarium: cannot start: no X11 display (DISPLAY is not set); Quillarium needs X11" ] ||
  fail "without a display it said: $said"

# A store that cannot be opened: another program's database where the note
# store belongs (a folder there is waited out, as a read-only one is; a file
# that is no database at all is offered to be kept aside as damaged).
mkdir -p "$XDG_DATA_HOME/KT3WQ8ZP5R.Quillarium/Library/Application Support"
sqlite3 "$XDG_DATA_HOME/KT3WQ8ZP5R.Quillarium/Library/Application Support/Quillarium.sqlite" "create table t(x)"
"$app" >/dev/null 2>"$TMPDIR/app.log" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
alert=$(wait_for_window Quillarium)
[ -n "$alert" ] || fail "no alert appeared"
grep -q '^Fatal error: Unresolved error ' "$TMPDIR/app.log" || fail "no fatal error line on standard error"
kill -0 $pid 2>/dev/null || fail "the program ended before the alert was closed"

# (What the alert says is checked by the platform's X11 test.) Without a
# window manager the keys go to the window under the pointer. A loaded
# machine may take a while to give the new alert its keys: Return is
# pressed again until the program ends (up to a minute).
for _ in $(seq 60); do
  xdotool mousemove --window "$alert" 5 5 key Return 2>/dev/null || true
  for _ in $(seq 10); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null || break
done
kill -0 $pid 2>/dev/null && fail "the alert did not close with Return"
status=0
wait $pid || status=$?
[ "$status" = 134 ] || fail "after the alert the status is $status, not abort's 134"
echo "fatal alert end to end: ok"
