#!/bin/sh
# program_test.sh PROGRAM.exe PROBE.exe BANNER-CHECK BANNER.bmp RENDER SONG.xm
#                 CAPTURE-COMPARE SCREENSHOT.png
# Uses the program under Wine on a virtual display as a person would: looks
# at it (geometry against what its dialog template implies, the banner's
# pixels, the opacity), presses keys, drags it by the banner, the frame and a
# button, opens the information box twice, closes it with "Close" and, in a
# second run without any sound device, with Alt+F4. What the first run plays
# through ALSA to a PulseAudio null sink of the test's own is compared with
# the offline render of the song. The screenshot is kept.
set -u
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
program=$(absolute "$1"); probe=$(absolute "$2"); banner_check=$(absolute "$3"); banner=$(absolute "$4")
render=$(absolute "$5"); song=$(absolute "$6"); compare=$(absolute "$7"); screenshot=$(absolute "$8")
here=$(cd "$(dirname "$0")/../.." && pwd)
wine_run() { "$here/tools/scripts/wine-run" "$@"; }
. "$here/tests/program/using_the_window.sh"
begin_session program_test

# windows: what the probe sees now (lines "window dialog|box ..." and "control ...").
windows() { wine_run "$probe" windows | tr -d '\r'; }
boxes() { windows | grep -c '^window box'; }
dialog_field() { windows | awk -v n="$1" '$2 == "dialog" { print $n }'; }
window_x() { dialog_field 6; }
window_y() { dialog_field 7; }
wait_for_dialog() {
  for try in $(seq 60); do [ -n "$(dialog_field 6)" ] && return 0; sleep 0.5; done
  return 1
}

start_recording "$work/capture.raw"
export WINEDLLOVERRIDES="winepulse.drv=d"
start_program wine_run "$program"
expect=$(wine_run "$probe" expect "$program" | tr -d '\r')
value() { echo "$expect" | awk -v k="$1" -v n="$2" '$1 == k { print $(n + 1) }'; }
ux=$(value units 1); uy=$(value units 2); fx=$(value frame 1); fy=$(value frame 2)
width=$(value window 1); height=$(value window 2); sw=$(value screen 1); sh=$(value screen 2)

# The window: the template's size in this font, centred, captionless, layered at 204/255.
left=$(dialog_field 6); top=$(dialog_field 7); right=$(dialog_field 8); bottom=$(dialog_field 9)
[ $((right - left)) = "$width" ] && [ $((bottom - top)) = "$height" ] \
  || fail "the window is $((right - left)) × $((bottom - top)), the template implies $width × $height"
centred $left $top $width $height || fail "the window at $left, $top is not centred on the $sw × $sh screen"
style=$(value style 1)
[ $((style & 0x00C00000)) = 0 ] && [ $((style & 0x00080000)) = 0 ] || fail "the window has a caption or system menu"
[ "$(dialog_field 13)" = 204 ] && [ "$(dialog_field 15)" = 2 ] || fail "the window's own opacity is not 204/255"
xid=$(xdotool search --name '^Brantwell$' | head -n 1)
opacity=$(xprop -id "$xid" _NET_WM_WINDOW_OPACITY | awk '{ print $3 }')
[ "$opacity" = 3435973836 ] || fail "the X server sees an opacity of $opacity, not 204/255 (3435973836)"

# The controls where the template puts them: number, x, y, width, height in dialog units.
ox=$((left + fx)); oy=$((top + fy))
for control in "1002 230 195 24 15" "1003 258 195 50 15" "-1 0 0 314 136"; do
  set -- $control
  kind=Button; [ "$1" = -1 ] && kind=Static
  want=$(template_rect $2 $3 $4 $5)
  got=$(windows | awk -v id="$1" -v k="$kind" '$1 == "control" && $2 == id && $3 == k { print $4, $5, $6, $7 }')
  [ "$got" = "$want" ] || fail "control $1 lies at ($got), the template puts it at ($want)"
done

# The screenshot: the banner centred and clipped inside the picture control's border, above the frame.
import -window root "$screenshot"
convert "$screenshot" "$work/shot.ppm"
set -- $(windows | awk '$1 == "control" && $2 == -1 && $3 == "Static" { print $8, $9, $10, $11 }')
frame_top=$((oy + $(muldiv 130 $uy 8)))
"$banner_check" "$work/shot.ppm" "$banner" "$1" "$2" "$3" "$4" $frame_top \
  || fail "the screenshot does not show the banner where the template puts it"

use_the_window program_test

# Without any sound device the window opens and works; Alt+F4 ends it with exit code 0.
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d"
start_program wine_run "$program"
close_silent_with_alt_f4
# Tab to "Close" and Enter end it too.
start_program wine_run "$program"
close_with_tab_and_enter
[ $failed = 0 ] && echo "program_test: the program looks, moves, answers, plays and ends as it should"
exit $failed
