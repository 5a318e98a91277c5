# Sourced by the scripts that play in real time: a PulseAudio server of the
# script's own in a scratch folder $work, with a null sink "cap" at the
# player's format and rate standing in for a sound card, and ALSA's default
# device routed to it. start_null_sink starts it; stop_null_sink ends it.
start_null_sink() {
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$HOME/.asoundrc"
  pulseaudio -n --daemonize=yes --exit-idle-time=-1 --log-target=file:"$work/pulse.log" \
    -L "module-null-sink sink_name=cap rate=44100 format=s16le channels=2" -L module-native-protocol-unix \
    || { echo "cannot start a PulseAudio server" >&2; return 1; }
  for try in 1 2 3 4 5 6 7 8 9 10; do pactl info >/dev/null 2>&1 && break; sleep 0.3; done
  pactl set-sink-volume cap 100%
}

# record_sink FILE: records the sink's monitor into FILE until ended.
record_sink() {
  exec parec -d cap.monitor --format=s16le --rate=44100 --channels=2 --raw > "$1"
}

# start_recording FILE: records the sink's monitor into FILE in the
# background ($recorder), once the monitor has had its moment to start.
start_recording() {
  (record_sink "$1") &
  recorder=$!
  sleep 3
}

# stop_recording: ends the recording a moment after the music.
stop_recording() {
  sleep 0.5
  kill "$recorder"
  wait "$recorder" 2>/dev/null
  recorder=
}

stop_null_sink() {
  pulseaudio --kill 2>/dev/null
}
