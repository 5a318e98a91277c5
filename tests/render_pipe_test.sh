#!/bin/sh
# render_pipe_test.sh RENDER WINDOWS-RENDER-EXE MODULE: brantwell-render -o -
# of the Windows build, run under Wine into a pipe, gives the bytes the
# native build writes to a file: standard output carries the WAV unchanged,
# without line-end translation, and once through with the length measured
# before the header goes out, the whole file is the same; so it is with the
# module given on standard input.
set -u
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
render=$(absolute "$1")
windows=$(absolute "$2")
module=$(absolute "$3")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/song.xm"
cd "$work" || exit 1
failed=0
for length in "--seconds 2" ""; do
  # shellcheck disable=SC2086
  "$render" song.xm -o file.wav $length || exit 1
  # shellcheck disable=SC2086
  { "$here/tools/scripts/wine-run" "$windows" song.xm -o - $length; echo $? > status; } | cat > piped.wav
  [ "$(cat status)" = 0 ] || { echo "the Windows render to standard output failed (${length:-once through})" >&2; failed=1; }
  cmp file.wav piped.wav || failed=1
done
# The module on standard input too, read without line-end translation.
{ "$here/tools/scripts/wine-run" "$windows" - -o - < song.xm; echo $? > status; } | cat > from-stdin.wav
[ "$(cat status)" = 0 ] || { echo "the Windows render of standard input failed" >&2; failed=1; }
cmp file.wav from-stdin.wav || failed=1
exit $failed
