# Sourced by the program's tests: the session they run in and how they use
# the program's window. They set $here (the checkout), call begin_session,
# give wait_for_dialog and start_program the command that runs the program,
# and say where their probe puts the window's corner (window_x, window_y).

# begin_session NAME: a scratch folder $work (kept when KEEP is set), fail
# reporting a fault under the test's NAME, a virtual display and a null sink
# of the test's own, and at exit an end to all the test started: the
# recorder, the program, the sound server, the window manager ($manager) and
# the session bus ($bus) where it started them, and the display.
begin_session() {
  session=$1
  work=$(mktemp -d)
  failed=0
  trap end_session EXIT
  . "$here/tests/virtual_display.sh"
  . "$here/tests/null_sink.sh"
  start_virtual_display || exit 1
  start_null_sink || exit 1
}
fail() { echo "$session: $*" >&2; failed=1; }
end_session() {
  [ -n "${recorder:-}" ] && kill "$recorder" 2>/dev/null
  [ -n "${running:-}" ] && kill "$running" 2>/dev/null
  stop_null_sink
  [ -n "${manager:-}" ] && kill "$manager" 2>/dev/null
  [ -n "${bus:-}" ] && kill "$bus" 2>/dev/null
  [ -n "${xserver:-}" ] && kill "$xserver" 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}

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
# template_rect X Y WIDTH HEIGHT: the screen rectangle (left top right bottom)
# of a control the template places there, in dialog units from the client
# area's corner $ox, $oy with units $ux × $uy.
template_rect() {
  x=$((ox + $(muldiv $1 $ux 4))); y=$((oy + $(muldiv $2 $uy 8)))
  echo "$x $y $((x + $(muldiv $3 $ux 4))) $((y + $(muldiv $4 $uy 8)))"
}
# centred LEFT TOP WIDTH HEIGHT: whether a window there lies centred on the
# $sw × $sh screen, give or take a pixel.
centred() {
  [ $(($1 - (sw - $3) / 2)) -ge -1 ] && [ $(($1 - (sw - $3) / 2)) -le 1 ] \
    && [ $(($2 - (sh - $4) / 2)) -ge -1 ] && [ $(($2 - (sh - $4) / 2)) -le 1 ]
}
# click X Y: the pointer rests on the spot before the button goes down and up.
click() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool click 1; }
# box_ids: the X windows of the information boxes on the screen.
box_ids() { xdotool search --onlyvisible --name '^Brantwell$' | grep -vx "$xid"; }
# boxes_aside: every box to the screen's corner, off the dialog's buttons.
boxes_aside() {
  for box in $(box_ids); do xdotool windowmove "$box" 0 0; done
  sleep 0.5
}
# moved_by FROM-X FROM-Y BY-X BY-Y: how far a drag from the point moved the window.
moved_by() {
  x0=$(window_x); y0=$(window_y)
  drag "$1" "$2" "$3" "$4"
  echo "$(($(window_x) - x0)) $(($(window_y) - y0))"
}

# first_box_leaves_when_dismissed: the first of two boxes ($first_box),
# dismissed with its OK while the second is open, leaves the screen at once.
# The second moves down out of its way; the first, the higher one, is
# pressed at its button. Only for boxes of our own window layer ($our_boxes
# set): under Wine the boxes are Wine's.
first_box_leaves_when_dismissed() {
  for box in $(box_ids); do [ "$box" != "$first_box" ] && xdotool windowmove "$box" 0 420; done
  sleep 0.5
  set -- $(windows | sed -n 's/^window box.* rect [-0-9]* \([-0-9]*\) .* at \([-0-9]*\) \([-0-9]*\) \([-0-9]*\) \([-0-9]*\) length .*/\1 \2 \3 \4 \5/p' |
    sort -n | head -1)
  [ $# = 5 ] && click $((($2 + $4) / 2)) $((($3 + $5) / 2))
  sleep 1
  [ "$(boxes)" = 1 ] && [ -z "$(box_ids | grep -x "$first_box")" ] \
    || fail "the first box, dismissed while the second is open, is still on the screen"
}

# use_the_window NAME: with music playing (the capture in $recorder) and the
# dialog's client area at $ox, $oy in units $ux × $uy, as a person would:
# Escape and Enter, drags on the banner, the frame and "?", "?" twice (and
# with $our_boxes the first of them dismissed), and "Close"; then what was heard against the render of $song. Needs the
# script's window_x, window_y, windows, boxes, and $xid, the dialog's X window.
use_the_window() {
  click $((ox + 20)) $((oy + 20)); sleep 0.5
  xdotool key Escape; sleep 0.5; xdotool key Return; sleep 1
  [ -n "$(window_x)" ] && [ "$(boxes)" = 0 ] && [ ! -f "$work/status" ] \
    || fail "Escape or Enter closed the window or opened a box"

  # Dragging by the banner and by the empty frame moves the window; by a button it does not.
  [ "$(moved_by $((ox + 200)) $((oy + 100)) 40 30)" = "40 30" ] || fail "a drag on the banner does not move the window"
  ox=$((ox + 40)); oy=$((oy + 30))
  [ "$(moved_by $((ox + 60)) $((oy + $(muldiv 180 $uy 8))) -25 20)" = "-25 20" ] \
    || fail "a drag on the empty frame does not move the window"
  ox=$((ox - 25)); oy=$((oy + 20))
  question_x=$((ox + $(muldiv 242 $ux 4))); question_y=$((oy + $(muldiv 202 $uy 8)))
  [ "$(moved_by $question_x $question_y 60 -50)" = "0 0" ] || fail "a drag on the \"?\" button moves the window"
  [ "$(boxes)" = 0 ] || fail "a press on \"?\" released elsewhere opened a box"

  # "?" twice: two boxes, the dialog working while the first is open, each with the information text.
  click $question_x $question_y; sleep 1.5
  first_box=$(box_ids)
  boxes_aside
  click $question_x $question_y; sleep 1.5
  boxes_aside
  [ "$(boxes)" = 2 ] || fail "pressing \"?\" twice gives $(boxes) boxes, not 2"
  windows | grep '^window box' | while read -r line; do
    case $line in
      *" icon 1 buttons 1 button OK at "*" length 600 text "*'\r\n'*) ;;
      *) echo "$1: a box is not the information box: $line" >&2; exit 1 ;;
    esac
  done || failed=1
  [ -n "${our_boxes:-}" ] && first_box_leaves_when_dismissed

  # "Close" ends the program at once, music playing and boxes open.
  click $((ox + $(muldiv 283 $ux 4))) $((oy + $(muldiv 202 $uy 8)))
  ended_with 5 || fail "\"Close\" does not end the program at once with exit code 0"
  stop_recording

  # What it played is the song from its first frame, byte for byte.
  "$render" "$song" -o "$work/render.wav" --seconds 90 || fail "cannot render the song"
  "$compare" --from-first-sound --at-least 10 "$work/capture.raw" "$work/render.wav" \
    || fail "what the program played is not the song"
}

# close_silent_with_alt_f4: the program, started without a sound device,
# works and ends with exit code 0 on Alt+F4.
close_silent_with_alt_f4() {
  click $(($(window_x) + 100)) $(($(window_y) + 100)); sleep 0.5
  xdotool key alt+F4
  ended_with 10 || fail "Alt+F4 does not end the silent program with exit code 0"
}

# close_with_tab_and_enter: Tab from the first tab stop ("?") to "Close"
# makes it the button Enter presses, as the dialog manager makes a push
# button the default when Tab moves to it: the program ends with exit code 0.
close_with_tab_and_enter() {
  click $(($(window_x) + 100)) $(($(window_y) + 100)); sleep 0.5
  xdotool key Tab; sleep 0.5
  xdotool key Return
  ended_with 10 || fail "Enter after Tab to \"Close\" does not end the program with exit code 0"
}
