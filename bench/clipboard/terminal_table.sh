#!/bin/bash
# Presses the capture shortcut in every terminal emulator installed here,
# under its own window class and under a class no list knows, and prints a
# row for each: whether the program running in it got SIGINT, and what the
# note holds against the terminal's selection.
#   bench/clipboard/terminal_table.sh BUNDLE_DIR [EMULATOR...]
# BUNDLE_DIR is a build's Quillarium.app; each row runs in a private X server
# and session bus of its own (tests/run-isolated.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
bundle=$(cd "$1" && pwd); shift
helper="$bundle/Contents/Applications/QuillariumClipboard.app/Contents/MacOS/QuillariumClipboard"
emulators=("$@")
[ ${#emulators[@]} -gt 0 ] || emulators=(xterm urxvt stterm kitty alacritty terminator xfce4-terminal lxterminal
  sakura tilix mate-terminal qterminal kgx konsole gnome-terminal termit putty mlterm terminology cool-retro-term zutty)

if [ "${QUILL_TERMINAL_ROW:-}" = "" ]; then
  printf '| emulator | class | SIGINT | note |\n|---|---|---|---|\n'
  for emulator in "${emulators[@]}"; do
    command -v "$emulator" >/dev/null || { printf '| %s | - | not installed | |\n' "$emulator"; continue; }
    for class in default custom; do
      QUILL_TERMINAL_ROW="$emulator $class" timeout 120 "$here/../../tests/run-isolated.sh" --x11 --dbus -- \
        "$0" "$bundle" 2>/dev/null | grep '^|' || printf '| %s | %s | (row failed) | |\n' "$emulator" "$class"
    done
  done
  exit 0
fi

# One row, inside its private X server and bus.
read -r emulator class <<<"$QUILL_TERMINAL_ROW"
work=$(mktemp -d)
tests="$here/../../tests/clipboard"
run="sh $tests/terminal_program.sh $work/int"
pids=()
case "$emulator" in
  xterm|urxvt|stterm|alacritty|mlterm|zutty|cool-retro-term|konsole) "$emulator" -e $run & ;;
  kitty) kitty $run & ;;
  terminator) terminator -x $run & ;;
  xfce4-terminal) xfce4-terminal --disable-server -x $run & ;;
  mate-terminal) mate-terminal --disable-factory -x $run & ;;
  gnome-terminal) gnome-terminal -- $run & ;;
  kgx) GSK_RENDERER=cairo kgx -e $run & ;;
  lxterminal|qterminal|termit|tilix|terminology|sakura) "$emulator" -e "$run" & ;;
  putty)
    # PuTTY talks to a remote shell: a local raw server stands in for it,
    # and a Control+C reaches it as the byte 0x03.
    python3 "$tests/raw_shell.py" "$work/int" >"$work/port" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    putty -raw -P "$(cat "$work/port")" 127.0.0.1 &
    ;;
esac
pids+=($!)
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --class . 2>/dev/null | while read -r w; do
    xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"' && echo "$w"; done | tail -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { printf '| %s | %s | (no window) | |\n' "$emulator" "$class"; exit 0; }
for _ in $(seq 300); do [ -e "$work/int.drawn" ] && break; sleep 0.1; done
shown_class=$(xprop -id "$window" WM_CLASS | sed 's/.*= //')
if [ "$class" = custom ]; then
  xdotool set_window --classname scratch --class Scratchpad "$window"
  shown_class='"scratch", "Scratchpad"'
fi
mkdir -p "$XDG_CONFIG_HOME"
printf '[General]\ncustomShortcutEnabled=true\n' >"$XDG_CONFIG_HOME/KT3WQ8ZP5R.Quillarium.conf"
"$helper" >"$work/out" 2>"$work/err" &
helper_pid=$!
for _ in $(seq 200); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:com.marlowfen.QuillariumClipboard 2>/dev/null | grep -q true && break
  sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool windowfocus "$window" 2>/dev/null
selection=""
for _ in $(seq 10); do
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 5)) click --repeat 2 --delay 60 1
  sleep 0.5
  selection=$(timeout 2 xclip -o -selection primary 2>/dev/null)
  [[ "$selection" =~ ^q+$ ]] && break
done
xdotool key ctrl+shift+c
store="$XDG_DATA_HOME/KT3WQ8ZP5R.Quillarium/Library/Application Support/Quillarium.sqlite"
note=""
for _ in $(seq 100); do
  note=$(sqlite3 "$store" "select body from note limit 1" 2>/dev/null)
  [ -n "$note" ] && break
  grep -q "Nothing was copied" "$work/err" && break
  sleep 0.1
done
sleep 0.5
if [ -s "$work/int" ]; then sigint=yes; else sigint=no; fi
if [ -z "$note" ]; then verdict="none"
elif [ "$note" = "$selection" ]; then verdict="the selection (${#note} chars)"
else verdict="other text: $(printf %q "${note:0:30}")"; fi
printf '| %s | %s | %s | %s |\n' "$emulator" "$shown_class" "$sigint" "$verdict"
kill "$helper_pid" "${pids[@]}" 2>/dev/null
rm -rf "$work"
