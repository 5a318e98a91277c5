#!/bin/sh
# music_start.sh PLAY [MODULE...]: how long MusicStart takes (loading, opening
# the device and rendering the whole ring before it starts), as brantwell-play
# reports it, through ALSA's default device in two settings, interleaved:
#   pulse: routed to a PulseAudio server of our own with a null sink, as a
#          desktop plays; the first open loads ALSA's PulseAudio plugin;
#   null:  ALSA's own null PCM under a configuration of one line, so that
#          neither the system's configuration files nor the plugins they
#          load are read: what the player costs with a device that opens at
#          once, as a sound card opened directly nearly does.
# Each module is started REPEATS times in each; the median per module and the
# median of those are printed. No modules: every .xm under /usr/share/games.
set -u
REPEATS=${REPEATS:-9}
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
[ $# -ge 1 ] || { echo "usage: music_start.sh PLAY [MODULE...]" >&2; exit 2; }
play=$(absolute "$1")
shift
[ $# -ge 1 ] || set -- $(find /usr/share/games -name '*.xm' | sort)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
. "$here/tests/null_sink.sh"
cleanup() {
  stop_null_sink
  rm -rf "$work"
}
trap cleanup EXIT
start_null_sink > /dev/null || { echo "music_start.sh: cannot start a PulseAudio server" >&2; exit 1; }
printf 'pcm.!default { type null }\n' > "$work/null.conf"

# median: the middle of the numbers on standard input (mean of the two middle ones).
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# start_time DEVICE MODULE: the start-up time brantwell-play reports on that device.
start_time() {
  if [ "$1" = null ]; then
    ALSA_CONFIG_PATH="$work/null.conf" "$play" -t 0.1 "$2" < /dev/null 2>&1
  else
    "$play" -t 0.1 "$2" < /dev/null 2>&1
  fi | sed -n 's/.*(started in \([0-9.]*\) ms).*/\1/p'
}

printf '%-44s %12s %12s\n' "module" "pulse" "null"
: > "$work/pulse.medians"
: > "$work/null.medians"
for module in "$@"; do
  : > "$work/pulse.times"
  : > "$work/null.times"
  r=0
  while [ $r -lt "$REPEATS" ]; do
    start_time pulse "$module" >> "$work/pulse.times"
    start_time null "$module" >> "$work/null.times"
    r=$((r + 1))
  done
  name="$(basename "$(dirname "$module")")/$(basename "$module")"
  line=$(printf '%-44s' "$name")
  for device in pulse null; do
    if [ -s "$work/$device.times" ]; then
      m=$(median < "$work/$device.times")
      echo "$m" >> "$work/$device.medians"
      line="$line$(printf ' %9.2f ms' "$m")"
    else
      line="$line$(printf ' %12s' failed)"
    fi
  done
  echo "$line"
done
[ -s "$work/pulse.medians" ] || exit 1
printf 'median MusicStart %.2f ms through PulseAudio, %.2f ms on ALSA'"'"'s null PCM; %d modules, %d starts each\n' \
  "$(median < "$work/pulse.medians")" "$(median < "$work/null.medians")" "$(wc -l < "$work/pulse.medians")" "$REPEATS"
