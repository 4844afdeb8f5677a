# Shared by the end-to-end scripts; sourced, not run.

# Run by hand, a script starts itself again through the test runner, so that
# it never meets the user's own notes, settings, spool or desktop.
isolated_under() {
  local folder
  for folder in "${HOME:-}" "${XDG_CONFIG_HOME:-}" "${XDG_DATA_HOME:-}" "${TMPDIR:-}"; do
    [[ "$folder" == "$1"/* ]] || return 1
  done
}
if [ -z "${QUILL_TEST_ROOT:-}" ] || ! isolated_under "$QUILL_TEST_ROOT"; then
  if [ -n "${QUILL_TEST_ISOLATING:-}" ]; then
    echo "$0: refusing to run: no HOME and XDG folders of its own" >&2
    exit 2
  fi
  echo "$0: not isolated; starting again through tests/run-isolated.sh" >&2
  export QUILL_TEST_ISOLATING=1
  exec "$(dirname "$0")/../run-isolated.sh" --x11 --dbus -- "$0" "$@"
fi

# Writes a step with the time since the script began to stderr, so that a
# slow step shows in the test's output.
script_began=${EPOCHREALTIME/./}
step() {
  local us=$(( ${EPOCHREALTIME/./} - script_began ))
  printf '%s [%d.%d s] %s\n' "${0##*/}" $((us / 1000000)) $((us / 100000 % 10)) "$*" >&2
}

# Whether the command after $1 succeeds within $1 seconds, asked every tenth
# of a second (a loaded machine makes each ask slow: the deadline is the
# clock's, not a count of asks).
within() {
  local until=$(( ${EPOCHREALTIME/./} + $1 * 1000000 ))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME/./}" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# Prints the id of the last visible window that `xdotool search` finds with
# the given options once one appears (up to 60 s); prints nothing when none
# does.
last_found() {
  local id
  id=$(xdotool search --onlyvisible "$@" 2>/dev/null | tail -1 || true)
  [ -n "$id" ] && printf '%s' "$id"
}
wait_for_search() { within 60 last_found "$@" || true; }

# The visible window titled exactly $1.
wait_for_window() { wait_for_search --name "^$1\$"; }

# Whether the process $1 ends within five minutes. Built with the sanitizers,
# a program looks through its memory for leaks as it exits, which a loaded
# machine stretches from a fraction of a second to a minute or more: the
# end is waited for, never timed.
wait_for_exit() {
  local until=$((SECONDS + 300))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.1
  done
}
