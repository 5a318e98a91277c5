#!/bin/sh
# render_once_through.sh RENDER MODULE...: renders every module once through
# with a trace (in the sanitizer build, any fault fails the render) and
# checks that each WAV holds sound and each trace starts at order 0, row 0.
set -u
render=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for module in "$@"; do
  if ! "$render" "$module" -o "$scratch/out.wav" --trace "$scratch/trace.csv" 2>"$scratch/errors"; then
    echo "$module: render failed: $(head -c 300 "$scratch/errors")" >&2
    failed=$((failed + 1))
    continue
  fi
  # Bytes after the 44-byte header that are not zero: the song was heard.
  heard=$(tail -c +45 "$scratch/out.wav" | tr -d '\000' | head -c 1000 | wc -c)
  first=$(sed -n 2p "$scratch/trace.csv" | cut -d, -f1-5)
  if [ "$heard" -lt 1000 ] || [ "$first" != "0,0,$(sed -n 2p "$scratch/trace.csv" | cut -d, -f3),0,0" ]; then
    echo "$module: silent, or the trace does not begin at order 0, row 0, tick 0 ($first)" >&2
    failed=$((failed + 1))
  fi
done
[ $failed -eq 0 ] || { echo "$failed modules failed" >&2; exit 1; }
echo "all $# modules rendered once through"
