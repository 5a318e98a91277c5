#!/bin/sh
# program_native_test.sh PROGRAM RESOURCES.res PROBE BANNER-CHECK BANNER.bmp
#                        RENDER SONG.xm CAPTURE-COMPARE SCREENSHOT.png
# Uses the native program on a virtual display with a window manager
# (openbox) as a person would, and makes the checks of the test under Wine:
# looks at it (geometry against what its dialog template implies in the
# font this display gives, the banner's pixels, the opacity), presses keys,
# drags it by the banner, the frame and a button, opens the information box
# twice, closes it with "Close" and, in a second run without any sound
# device, with Alt+F4. The windows and their texts are read from beside the
# program through assistive technology (AT-SPI), as a screen reader reads
# them. What the first run plays through ALSA to a PulseAudio null sink of
# the test's own is compared with the offline render of the song. The
# screenshot is kept.
set -u
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
program=$(absolute "$1"); resources=$(absolute "$2"); probe=$(absolute "$3"); banner_check=$(absolute "$4")
banner=$(absolute "$5"); render=$(absolute "$6"); song=$(absolute "$7"); compare=$(absolute "$8")
screenshot=$(absolute "$9")
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/tests/program/using_the_window.sh"
# A virtual display of our own with a window manager, and a sound server of
# our own whose null sink runs at the player's format.
begin_session program_native_test
export XDG_CONFIG_HOME="$work/home/.config"
openbox --sm-disable > "$work/openbox.log" 2>&1 &
manager=$!
for try in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "program_native_test: no window manager" >&2; exit 1; }

# A session bus of our own, on which the accessibility bus starts when asked.
dbus-daemon --session --fork --print-address=1 --print-pid=1 > "$work/bus" \
  || { echo "program_native_test: cannot start a session bus" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p "$work/bus")"
bus=$(sed -n 2p "$work/bus")


# windows: what the probe sees now (lines "window dialog|box ..." and "control ...").
windows() { "$probe" windows; }
boxes() { windows | grep -c '^window box'; }
dialog_field() { windows | awk -v n="$1" '$2 == "dialog" { print $n }'; }
window_x() { dialog_field 4; }
window_y() { dialog_field 5; }
wait_for_dialog() {
  for try in $(seq 60); do [ -n "$(dialog_field 4)" ] && return 0; sleep 0.5; done
  return 1
}
start_recording "$work/capture.raw"
start_program "$program"
expect=$("$probe" expect "$resources")
value() { echo "$expect" | awk -v k="$1" -v n="$2" '$1 == k { print $(n + 1) }'; }
ux=$(value units 1); uy=$(value units 2); cw=$(value client 1); ch=$(value client 2)
sw=$(value screen 1); sh=$(value screen 2)
echo "program_native_test: the template's font $(value font 1) $(value font 2) is $(value found 1) $(value found 2) here, units $ux × $uy"

# The window: the template's size in this font inside an even frame, centred, layered at 204/255.
left=$(dialog_field 4); top=$(dialog_field 5); right=$(dialog_field 6); bottom=$(dialog_field 7)
width=$((right - left)); height=$((bottom - top)); fx=$(((width - cw) / 2)); fy=$(((height - ch) / 2))
[ $((width - cw)) = $((2 * fx)) ] && [ $((height - ch)) = $((2 * fy)) ] && [ "$fx" = "$fy" ] && [ "$fx" -ge 1 ] \
  || fail "the window is $width × $height, the template implies $cw × $ch inside a frame of even width"
centred $left $top $width $height || fail "the window at $left, $top is not centred on the $sw × $sh screen"
xid=$(xdotool search --onlyvisible --name '^Brantwell$' | head -n 1)
extents=$(xprop -id "$xid" _NET_FRAME_EXTENTS | sed 's/.*= //')
[ "$extents" = "0, 0, 0, 0" ] || fail "the window manager gives the window a frame or caption ($extents)"
opacity=$(xprop -id "$xid" _NET_WM_WINDOW_OPACITY | awk '{ print $3 }')
[ "$opacity" = 3435973836 ] || fail "the X server sees an opacity of $opacity, not 204/255 (3435973836)"
xprop -id "$xid" _NET_WM_ICON | grep -q 'Icon (64 x 64)' || fail "the window does not carry the program's 64 × 64 icon"

# The controls where the template puts them: id, role, x, y, width, height in dialog units.
ox=$((left + fx)); oy=$((top + fy))
for control in "1002 push 230 195 24 15" "1003 push 258 195 50 15" "-1 drawing 0 0 314 136" "-1 panel 0 130 314 85"; do
  set -- $control
  want=$(template_rect $3 $4 $5 $6)
  got=$(windows | awk -v id="$1" -v role="$2" '$1 == "control" && $2 == id && $3 == role { print $(NF - 3), $(NF - 2), $(NF - 1), $NF }')
  [ "$got" = "$want" ] || fail "control $1 ($2) lies at ($got), the template puts it at ($want)"
done

# The screenshot: the banner centred and clipped inside the picture control's border, above the frame.
import -window root "$screenshot"
convert "$screenshot" "$work/shot.ppm"
set -- $(windows | awk '$1 == "control" && $2 == -1 && $3 == "drawing" { print $(NF - 3), $(NF - 2), $(NF - 1), $NF }')
frame_top=$((oy + $(muldiv 130 $uy 8)))
"$banner_check" "$work/shot.ppm" "$banner" $(($1 + 1)) $(($2 + 1)) $(($3 - 1)) $(($4 - 1)) $frame_top \
  || fail "the screenshot does not show the banner where the template puts it"

our_boxes=1  # the boxes are our window layer's own: the first must go when dismissed
use_the_window program_native_test

# Without any sound device the window opens and works; Alt+F4 ends it with exit code 0.
printf 'pcm.!default { type hw card 31 }\nctl.!default { type hw card 31 }\n' > "$HOME/.asoundrc"
start_program "$program"
close_silent_with_alt_f4
# Tab to "Close" and Enter end it too.
start_program "$program"
close_with_tab_and_enter
[ $failed = 0 ] && echo "program_native_test: the program looks, moves, answers, plays and ends as it should"
exit $failed
