#!/bin/sh
# device_wakeups.sh SECONDS MODULE PLAY...: plays the module with each
# brantwell-play given, in turn and twice over, through ALSA to a PulseAudio
# null sink of the script's own, and prints how often each one's threads
# were switched to (voluntary and forced context switches a second, from
# /proc), measured over the seconds after the first.
set -u
seconds=$1
module=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
. "$here/tests/null_sink.sh"
trap 'stop_null_sink; rm -rf "$work"' EXIT
start_null_sink || exit 1

# Each thread's context switches: "thread-id count" lines.
switches() {
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$task/status" 2>/dev/null)"
  done
}

# The switches a second of each thread, from two readings.
rates() {
  echo "$2" | while read -r id last; do
    first=$(echo "$1" | awk -v id="$id" '$1 == id { print $2 }')
    echo "$(( (last - ${first:-0}) / seconds ))"
  done | tr '\n' ' '
}

measure() {
  "$1" -q -t $((seconds + 2)) "$module" < /dev/null > /dev/null 2>&1 &
  pid=$!
  sleep 1
  first=$(switches $pid)
  sleep "$seconds"
  last=$(switches $pid)
  wait $pid
  each=$(rates "$first" "$last")
  total=0
  for n in $each; do total=$((total + n)); done
  echo "$1: $total switches a second; by thread: $each"
}

for round in 1 2; do
  for play in "$@"; do measure "$play"; done
done
