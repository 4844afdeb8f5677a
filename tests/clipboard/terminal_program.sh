# The program a terminal emulator runs for the terminal tests: once the
# emulator has settled on a size, a screen of rows holding one long word
# each, so that a double click anywhere in it selects a row; drawn once (a
# redraw would end a selection made meanwhile), then "drawn" is written
# beside the interrupt file. A SIGINT is written to the interrupt file.
#   sh terminal_program.sh INTERRUPT_FILE
interrupts=$1
trap 'echo INT >> "$interrupts"' INT
size() { stty size 2>/dev/null || echo "24 80"; }
last=""
while now=$(size); [ "$now" != "$last" ] || [ "${now#* }" -lt 10 ]; do last=$now; sleep 0.5; done
set -- $now
word=$(head -c $(($2 - 2)) /dev/zero | tr '\0' q)
printf '\033[2J\033[H'
i=1
while [ "$i" -lt "$1" ]; do printf '%s\n' "$word"; i=$((i + 1)); done
echo drawn > "$interrupts.drawn"
while :; do sleep 0.2; done
