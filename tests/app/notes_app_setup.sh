# Shared start of the end-to-end scripts that drive the notes window alone:
# the store's path, onboarding already done, and a failure that shows the
# program's log.
store="$XDG_DATA_HOME/KT3WQ8ZP5R.Quillarium/Library/Application Support/Quillarium.sqlite"
mkdir -p "$XDG_CONFIG_HOME/marlowfen"
printf '[General]\nonboardingState=done\n' > "$XDG_CONFIG_HOME/marlowfen/Quillarium.conf"

fail() { echo "FAIL: $*" >&2; [ -f "$TMPDIR/app.log" ] && sed 's/^/app: /' "$TMPDIR/app.log" >&2; exit 1; }
