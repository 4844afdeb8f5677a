#!/bin/bash
# The whole product on an X server and session bus of its own: the real
# Quillarium starts its clipboard helper from the bundle; a double copy from
# another X client shows up in the open window; turning the system shortcut
# off in the preferences window (real clicks) stops the next double copy;
# quitting the window ends the program and leaves the helper running. (That
# a quit does not wait for a remote configuration request is checked where
# the request is made; this build sends none.)
#   shell_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
source "$(dirname "$0")/capture_helper.sh"
app=$1
store="$XDG_DATA_HOME/KT3WQ8ZP5R.Quillarium/Library/Application Support/Quillarium.sqlite"
suite="$XDG_CONFIG_HOME/KT3WQ8ZP5R.Quillarium.conf"
mkdir -p "$XDG_CONFIG_HOME/marlowfen"
printf '[General]\nonboardingState=done\n' > "$XDG_CONFIG_HOME/marlowfen/Quillarium.conf"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$TMPDIR/app.log" ] && sed 's/^/app: /' "$TMPDIR/app.log" >&2
  exit 1
}

start_with_helper "$app"
win=$(wait_for_window Quillarium)
[ -n "$win" ] || fail "the window did not appear"

# The first start registers the login item; the check a second later starts
# the helper from the bundle. (Its speed is a benchmark's business; the wait
# here only allows for the sanitizer build.)
wait_for helper_running 100 || fail "the clipboard helper is not running"
helper_pid=$(bus GetConnectionUnixProcessID | awk '{print $2}')
[ -f "$XDG_CONFIG_HOME/autostart/com.marlowfen.QuillariumHelper.desktop" ] || fail "no login item was written"
wait_for_helper_started || fail "the helper did not say it started"

# A double copy becomes a note, and the window shows it: copying the
# editor's whole text gives the captured text back.
captured='captured by the helper'
double_copy "$captured"
wait_for '[ "$(note_count)" = 1 ]' 150 || fail "the double copy gave $(note_count) notes"
# The window reloads when the helper's signal arrives.
wait_for_editor_text "$win" "$captured" || fail "the window's editor does not show the captured note"

# Preferences: a click on "Use system shortcut" turns double copies off.
xdotool key ctrl+comma
prefs=$(wait_for_window "Preferences — Quillarium")
pause
[ -n "$prefs" ] || fail "the preferences window did not open"
eval "$(xdotool getwindowgeometry --shell "$prefs")"
# The label of the behaviour section's second checkbox.
xdotool mousemove $((X + 200)) $((Y + 189)) click 1; pause
wait_for 'grep -q "systemClipboardEnabled=false" "$suite"' 20 || fail "the click did not turn the system shortcut off"
double_copy 'not captured'
pause 2.5
# Asked by text: on a loaded machine the helper may take two of the editor
# copies above, 1.5 s apart, as a double copy of the note's own text.
[ "$(sqlite3 "$store" "select count(*) from note where body = 'not captured'")" = 0 ] ||
  fail "a double copy was captured with the system shortcut off"

# A second start hands over to the running program and ends.
second=$(timeout -k 10 300 "$app" 2>&1) || fail "a second start ended with status $?: $second"
grep -q "already running" <<<"$second" || fail "a second start said: $second"
kill -0 "$pid" 2>/dev/null || fail "a second start ended the first"

# Quit from the notes window: the program ends, the helper keeps running.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 600)) $((Y + 300)) click 1; pause
xdotool key ctrl+q
wait_for_exit "$pid" || fail "the program did not quit"
helper_running || fail "the clipboard helper stopped with the window"
kill -0 "$helper_pid" 2>/dev/null || fail "the clipboard helper process is gone"
# The note store is the only database the programs made.
stores=$(find "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" -name '*.sqlite' | wc -l)
[ "$stores" = 1 ] || fail "$stores database files were made: $(find "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" -name '*.sqlite')"
echo "application shell end to end: ok"
