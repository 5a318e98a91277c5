#!/bin/sh
# music_start.sh PLAY [MODULE...]: how long MusicStart takes (loading, opening
# the device and rendering the whole ring before it starts), as brantwell-play
# reports it, through ALSA's default device routed to a PulseAudio server of
# our own with a null sink. Each module is started REPEATS times; the median
# per module and the median of those are printed. No modules: every .xm under
# /usr/share/games.
set -u
REPEATS=${REPEATS:-9}
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
[ $# -ge 1 ] || { echo "usage: music_start.sh PLAY [MODULE...]" >&2; exit 2; }
play=$(absolute "$1")
shift
[ $# -ge 1 ] || set -- $(find /usr/share/games -name '*.xm' | sort)
work=$(mktemp -d)
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$HOME/.asoundrc"
cleanup() {
  pulseaudio --kill 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
pulseaudio -n --daemonize=yes --exit-idle-time=-1 --log-target=file:"$work/pulse.log" \
  -L "module-null-sink sink_name=bench rate=44100 format=s16le channels=2" -L module-native-protocol-unix \
  || { echo "music_start.sh: cannot start a PulseAudio server" >&2; exit 1; }
for try in 1 2 3 4 5 6 7 8 9 10; do pactl info >/dev/null 2>&1 && break; sleep 0.3; done

# median: the middle of the numbers on standard input (mean of the two middle ones).
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-44s %12s\n' "module" "MusicStart"
for module in "$@"; do
  : > "$work/times"
  r=0
  while [ $r -lt "$REPEATS" ]; do
    echo | "$play" "$module" 2>&1 | sed -n 's/.*(started in \([0-9.]*\) ms).*/\1/p' >> "$work/times"
    r=$((r + 1))
  done
  if [ ! -s "$work/times" ]; then
    printf '%-44s %12s\n' "$(basename "$(dirname "$module")")/$(basename "$module")" "failed"
    continue
  fi
  m=$(median < "$work/times")
  echo "$m" >> "$work/medians"
  printf '%-44s %9.2f ms\n' "$(basename "$(dirname "$module")")/$(basename "$module")" "$m"
done
[ -s "$work/medians" ] || exit 1
printf 'median MusicStart %.2f ms over %d modules, %d starts each\n' "$(median < "$work/medians")" \
  "$(wc -l < "$work/medians")" "$REPEATS"
