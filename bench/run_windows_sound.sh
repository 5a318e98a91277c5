#!/bin/sh
# run_windows_sound.sh: what `make run-windows` plays, against the song's
# offline render, while one busy loop per core loads the machine. The
# program runs under Wine on a virtual display of its own, playing through
# ALSA to a PulseAudio null sink of its own; 35 s are recorded (its start
# and at least 20 s of music): the first 20 s from the first sound must
# equal the render, and how much of the whole recording does is said. Give
# WINEDLLOVERRIDES to try another of Wine's drivers (for its PulseAudio
# driver: WINEDLLOVERRIDES='winepulse.drv=b;winealsa.drv=d').
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=35 heard=20
work=$(mktemp -d)
. "$here/tests/virtual_display.sh"
. "$here/tests/null_sink.sh"
(cd "$here" && make run-linux run-windows-build >/dev/null) || exit 1
start_virtual_display || exit 1
start_null_sink || exit 1
loops=""
for core in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  loops="$loops $!"
done
start_recording "$work/capture.raw"
(cd "$here" && make run-windows > "$work/run.log" 2>&1) &
runner=$!
while [ "$(stat -c %s "$work/capture.raw")" -lt $((seconds * 44100 * 4)) ]; do sleep 1; done
stop_recording
kill $loops
WINEPREFIX="$here/build/wine-prefix" wineserver -k
wait $runner
"$here/build/linux/brantwell-render" "$here/build/linux/resources/brantwell.xm" -o "$work/render.wav" --seconds $((seconds + 5))
# The capture from its start to $heard s after its first sound: the music's opening, heard whole or not.
first=$(cmp "$work/capture.raw" /dev/zero 2>/dev/null | sed -n 's/.* byte \([0-9]*\).*/\1/p')
head -c $((${first:-1} - 1 + heard * 44100 * 4)) "$work/capture.raw" > "$work/opening.raw"
"$here/build/linux/tests/capture_compare" --from-first-sound --at-least $heard "$work/opening.raw" "$work/render.wav"
status=$?
"$here/build/linux/tests/capture_compare" "$work/capture.raw" "$work/render.wav" > "$work/whole.txt" 2>&1
echo "run_windows_sound: of all $seconds s recorded, $(sed -n 's/capture_compare: \(.* s\) of the capture.*/\1/p' "$work/whole.txt") equal the render"
stop_null_sink
kill "$xserver"
[ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
exit $status
