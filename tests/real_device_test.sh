#!/bin/sh
# real_device_test.sh PLAY RENDER MODULE [WINDOWS-PLAY-EXE]: plays the module
# in real time through ALSA's default device routed to a PulseAudio server of
# the test's own, whose null sink runs at the player's format and rate like a
# sound card; records the sink's monitor and checks that what was played is
# the offline render, byte for byte. With a Windows build, does the same for
# it under Wine through the same server. With UNDER_LOAD=1 the playing runs
# while every core is kept busy and processes are started one after another,
# all by the test and for a bounded time.
set -u
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
play=$(absolute "$1")
render=$(absolute "$2")
module=$(absolute "$3")
windows=${4:-}
[ -n "$windows" ] && windows=$(absolute "$windows")
here=$(cd "$(dirname "$0")/.." && pwd)
compare=$(dirname "$render")/tests/capture_compare
work=$(mktemp -d)
. "$here/tests/null_sink.sh"
load=
cleanup() {
  stop_load
  [ -n "${recorder:-}" ] && kill "$recorder" 2>/dev/null
  stop_null_sink
  [ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
start_null_sink || exit 1
"$render" "$module" -o "$work/render.wav" --seconds 12 || exit 1

# Busy loops on every core and a loop starting processes, each ended after
# LOAD_SECONDS at the latest, started when UNDER_LOAD is set.
LOAD_SECONDS=20
start_load() {
  [ -n "${UNDER_LOAD:-}" ] || return 0
  for core in $(seq "$(nproc)"); do
    timeout "$LOAD_SECONDS" sh -c 'while :; do :; done' &
    load="$load $!"
  done
  timeout "$LOAD_SECONDS" sh -c 'while :; do /bin/true; done' &
  load="$load $!"
}
stop_load() {
  [ -n "$load" ] && kill $load 2>/dev/null
  [ -n "$load" ] && wait $load 2>/dev/null
  load=
}

# capture NAME SKIP COMMAND...: records while the command plays (eight
# seconds, with -t 8), and compares the recording with the render after SKIP
# seconds.
capture() {
  name=$1
  skip=$2
  shift 2
  start_recording "$work/$name.raw"
  start_load
  "$@" < /dev/null > "$work/$name.log" 2>&1
  status=$?
  stop_load
  stop_recording
  if [ $status -ne 0 ]; then
    echo "$name: the player failed: $(cat "$work/$name.log")" >&2
    return 1
  fi
  "$compare" --skip-start "$skip" "$work/$name.raw" "$work/render.wav" || { echo "$name: what was played is not the song" >&2; return 1; }
}

failed=0
capture linux 0 "$play" -t 8 "$module" || failed=1
if [ -n "$windows" ]; then
  cp "$module" "$work/module.xm"
  # Wine plays through its ALSA driver (wine-run's choice), so both builds go
  # through the same stack (its PulseAudio driver drops frames of a looping
  # buffer at start).
  (cd "$work" && capture windows 0 "$here/tools/scripts/wine-run" "$windows" -t 8 module.xm) \
    || failed=1
fi
exit $failed
