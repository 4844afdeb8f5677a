#!/bin/bash
# Runs one test program in its own temporary HOME and XDG folders, so that
# nothing touches the user's files and tests can run in parallel.
#   run-isolated.sh [--x11] [--dbus] -- PROGRAM [ARGS...]
set -u
x11=0
dbus=0
while [ $# -gt 0 ]; do
  case "$1" in
    --x11) x11=1 ;;
    --dbus) dbus=1 ;;
    --) shift; break ;;
    *) echo "run-isolated.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

root=$(mktemp -d "${TMPDIR:-/tmp}/quill-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/runtime" "$root/cache" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_RUNTIME_DIR="$root/runtime" XDG_CACHE_HOME="$root/cache" TMPDIR="$root/tmp"
export QUILL_TEST_ROOT="$root"
unset WAYLAND_DISPLAY

# LeakSanitizer: Qt, fontconfig and the X libraries keep some allocations for
# the life of the process on purpose; those are suppressed by library name,
# our own code is still checked.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

cmd=("$@")
if [ "$dbus" = 1 ]; then
  cmd=(dbus-run-session -- "${cmd[@]}")
fi
if [ "$x11" = 1 ]; then
  unset QT_QPA_PLATFORM
  export QT_QPA_PLATFORM=xcb
  cmd=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${cmd[@]}")
else
  export QT_QPA_PLATFORM=offscreen
  unset DISPLAY
fi
"${cmd[@]}"
