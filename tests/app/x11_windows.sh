# Shared by the end-to-end scripts; sourced, not run.

# Prints the id of the visible window titled exactly $1 once it appears
# (up to 60 s); prints nothing when it does not.
wait_for_window() {
  local id=""
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  printf '%s' "$id"
}
