# Sourced by the program's tests: how they use its window. They set $work,
# $program, fail (which reports a fault) and wait_for_dialog, and give
# start_program the command that runs the program.

# start_program COMMAND...: runs the program in the background; its exit code
# lands in $work/status.
start_program() {
  rm -f "$work/status"
  (cd "$work" && "$@"; echo $? > "$work/status") > "$work/program.log" 2>&1 &
  running=$!
  wait_for_dialog || fail "the window does not appear"
}
# ended_with SECONDS: true when the program ended within SECONDS with exit code 0.
ended_with() {
  for try in $(seq $(($1 * 10))); do [ -f "$work/status" ] && break; sleep 0.1; done
  [ -f "$work/status" ] || { fail "the program is still running"; return 1; }
  running=
  [ "$(cat "$work/status")" = 0 ] || { fail "the program ended with exit code $(cat "$work/status")"; return 1; }
}
# drag FROM-X FROM-Y BY-X BY-Y: a press, a move in steps and a release.
drag() {
  xdotool mousemove "$1" "$2" mousedown 1; sleep 0.3
  xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)); sleep 0.2
  xdotool mousemove $(($1 + $3)) $(($2 + $4)); sleep 0.3
  xdotool mouseup 1; sleep 0.7
}
muldiv() { echo $(( ($1 * $2 * 2 / $3 + 1) / 2 )); }  # MulDiv's rounding, for positive values
