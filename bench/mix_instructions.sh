#!/bin/sh
# mix_instructions.sh RENDER_BENCH [MODULE...]: the mixer's instructions per
# voice-frame, counted by callgrind (this virtual machine gives perf no cycle
# counters): the instructions executed inside MixVoices over the bench's
# minute of each module, divided by the voice-frames it mixed, all of them
# (silent voices included) and those heard. "wide" is the generated
# 32-channel module. No modules: the worst of the bench, one of its median
# ones and the 32-channel module.
set -u
[ $# -ge 1 ] || { echo "usage: mix_instructions.sh RENDER_BENCH [MODULE...]" >&2; exit 2; }
bench=$1
shift
[ $# -ge 1 ] || set -- /usr/share/games/bomberclone/music/cerror-bomberclone_numero_2.xm \
  /usr/share/games/heroes/mod/heroes05.xm wide
command -v valgrind >/dev/null || { echo "mix_instructions.sh: needs valgrind"; exit 0; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "MixVoices instructions per voice-frame (callgrind; all sounding voices / voices heard):"
for module in "$@"; do
  valgrind --tool=callgrind --toggle-collect='MixVoices(float*, int)' --callgrind-out-file="$out/cg" \
    "$bench" --voice-frames "$module" >"$out/frames" 2>"$out/log" || { echo "$module: failed"; continue; }
  ir=$(sed -n 's/^summary: *//p' "$out/cg")
  awk -v ir="$ir" '{ printf "%-44s %6.2f / %6.2f  (%s voice-frames, %s heard)\n", $1, ir / $3, ir / $5, $3, $5 }' "$out/frames"
done
