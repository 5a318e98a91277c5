# Sourced by the scripts that use a program's window: an X server of the
# script's own, 1024 × 768 at 24 bits, on a display number it chooses itself,
# with scratch files in $work. start_virtual_display starts it and exports
# DISPLAY; its process is $xserver.
start_virtual_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xserver=$!
  for try in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "cannot start Xvfb" >&2; return 1; }
  export DISPLAY=":$(cat "$work/display")"
}
