#!/bin/bash
# Runs one test program in its own temporary HOME and XDG folders, so that
# nothing touches the user's files and tests can run in parallel.
#   run-isolated.sh [--x11 [--window-manager] [--autorepeat]] [--dbus] [--high-priority] -- PROGRAM [ARGS...]
# --x11 : a private Xvfb for this test alone, behind its own cookie; the
#         server picks a free display number itself (-displayfd), so
#         parallel tests never race for one, and it ends with the test.
#         Its process id is in QUILL_TEST_X_SERVER_PID, for tests of a
#         server that stops answering (SIGSTOP); it is sent SIGCONT before
#         it is ended.
#         Held keys do not repeat there unless --autorepeat: xdotool lets
#         go of Control before the key it modifies, so a key held past the
#         repeat delay by a loaded machine would type itself, unmodified.
# --dbus: a private session bus for this test alone; without it the test
#         has no session bus at all.
# --window-manager: with --x11, a window manager (openbox) runs on that
#         server before the test starts, for tests that must hold both with
#         and without one.
# --high-priority: the test, its X server and everything it starts run at a
#         higher CPU priority, for tests of the capture helper's short time
#         rules (two copies pair within 1 s; an owner silent for 1 s is
#         given up on and asked again, with twice the patience each time):
#         a loaded machine must not eat those margins.
set -u

# Ends every process that still carries this test's root in its
# environment: whatever the test started, also what left its process tree.
# TERM first, KILL for those still there a few seconds later.
end_processes_of() {
  local mark="QUILL_TEST_ROOT=$1" dir pid var env pids=()
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] && continue
    { mapfile -d '' -t env <"$dir/environ"; } 2>/dev/null || continue
    for var in "${env[@]}"; do
      if [ "$var" = "$mark" ]; then pids+=("$pid"); break; fi
    done
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -TERM "${pids[@]}" 2>/dev/null
  for _ in $(seq 50); do
    any_living "${pids[@]}" || return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null
  return 0
}

# Whether any of the processes is still there and not merely waiting for
# its parent to collect it.
any_living() {
  local pid stat
  for pid; do
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || continue
    stat=${stat##*) }
    [ "${stat%% *}" = Z ] || return 0
  done
  return 1
}

# The watcher (below): once the test's runner has gone, however it went,
# what it left goes too.
if [ "${1:-}" = --after ]; then
  tail --pid="$2" -f /dev/null
  end_processes_of "$3"
  rm -rf "$3"
  exit 0
fi

x11=0
window_manager=0
dbus=0
high_priority=0
autorepeat=-r
while [ $# -gt 0 ]; do
  case "$1" in
    --x11) x11=1 ;;
    --window-manager) window_manager=1 ;;
    --dbus) dbus=1 ;;
    --high-priority) high_priority=1 ;;
    --autorepeat) autorepeat=r ;;
    --) shift; break ;;
    *) echo "run-isolated.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

root=$(mktemp -d "${TMPDIR:-/tmp}/quill-test.XXXXXX")
# ctest ends a test that outlives its timeout with SIGKILL, which no trap
# sees: a watcher outside this process tree (so that kill does not reach
# it) cleans up after this script then.
setsid --fork "$0" --after $$ "$root" </dev/null >/dev/null 2>&1
xvfb_pid=""
test_pid=""
# Whatever way the test ends (passes, fails, crashes, or this script is
# told to stop), the test, all it started and its X server go before the
# folders do.
finish() {
  if [ -n "$test_pid" ]; then kill -TERM -- "-$test_pid" 2>/dev/null; wait "$test_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill -CONT "$xvfb_pid" 2>/dev/null; kill -TERM "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  end_processes_of "$root"
  rm -rf "$root"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$root/home" "$root/config" "$root/data" "$root/state" "$root/runtime" "$root/cache" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state"
export XDG_RUNTIME_DIR="$root/runtime" XDG_CACHE_HOME="$root/cache" TMPDIR="$root/tmp"
export QUILL_TEST_ROOT="$root"
unset WAYLAND_DISPLAY
# Never the caller's desktop: no display and no session bus unless this
# test gets its own below. The bus address names a socket that is not
# there, so that nothing starts a bus of its own for the display.
unset DISPLAY XAUTHORITY
export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/no-session-bus"

# LeakSanitizer: Qt, fontconfig and the X libraries keep some allocations for
# the life of the process on purpose; those are suppressed by library name,
# our own code is still checked.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Starts Xvfb on a display number of its own choosing and exports DISPLAY
# once it accepts connections. The server reads every cookie in the file
# whatever display it is written for, so the cookie goes in before the
# number is known and again under that number for the clients.
start_private_x_server() {
  export XAUTHORITY="$root/Xauthority"
  local cookie number
  cookie=$(mcookie)
  : >"$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie" || return 1
  mkfifo "$root/displayfd"
  # The parent-death signal ends the server even if this script is killed
  # outright, before its own clean-up can run.
  setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$XAUTHORITY" \
    -screen 0 1280x1024x24 $autorepeat 3>"$root/displayfd" </dev/null 2>"$root/xvfb.log" &
  xvfb_pid=$!
  export QUILL_TEST_X_SERVER_PID=$xvfb_pid
  # A generous ceiling for a loaded machine; the server closes the pipe
  # without a number if it cannot start.
  read -r -t 120 number <"$root/displayfd"
  rm -f "$root/displayfd"
  if [ -z "${number:-}" ]; then
    echo "run-isolated.sh: Xvfb did not start:" >&2
    sed 's/^/  Xvfb: /' "$root/xvfb.log" >&2
    return 1
  fi
  xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie" || return 1
  export DISPLAY=":$number"
}

# Starts openbox on the private server and waits until it manages the
# screen (it names itself on the root window then).
start_window_manager() {
  if ! command -v openbox >/dev/null; then
    echo "run-isolated.sh: --window-manager needs openbox (scripts/setup installs it)" >&2
    return 1
  fi
  setpriv --pdeathsig TERM -- openbox --sm-disable </dev/null >"$root/openbox.log" 2>&1 &
  local _
  for _ in $(seq 1200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  echo "run-isolated.sh: openbox did not start:" >&2
  sed 's/^/  openbox: /' "$root/openbox.log" >&2
  return 1
}

if [ "$high_priority" = 1 ]; then
  # Needs the right to raise priority (root, CAP_SYS_NICE); without it the
  # test runs as it would anyway.
  renice -n -10 -p $$ >/dev/null 2>&1 || true
fi

cmd=("$@")
if [ "$dbus" = 1 ]; then
  cmd=(dbus-run-session -- "${cmd[@]}")
fi
if [ "$x11" = 1 ]; then
  export QT_QPA_PLATFORM=xcb
  start_private_x_server || exit 1
  if [ "$window_manager" = 1 ]; then start_window_manager || exit 1; fi
else
  export QT_QPA_PLATFORM=offscreen
fi

# In the background, so that a signal to this script is acted on at once;
# in a process group of its own, so that all it started can be ended.
setsid "${cmd[@]}" &
test_pid=$!
wait "$test_pid"
status=$?
test_pid=""
exit "$status"
