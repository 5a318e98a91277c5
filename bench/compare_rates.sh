#!/bin/sh
# compare_rates.sh [BUILD] [ARGS...]: our engine beside libopenmpt at 48,000
# and 22,050 Hz: when each row starts over the first minute of every bench
# module, when a tempo change takes effect, and the pitch of held notes.
# Builds compare_rates in BUILD (default build/linux, set up as `make bench`
# sets it up) and runs it with ARGS (e.g. --chunk 1, --linear, --rates
# 48000,44100, or modules). Installs libopenmpt-dev when it is missing (as
# root); a build folder set up without it is configured again to find it.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=build/linux
case ${1:-} in
  -*|*.xm|*.XM|"") ;;
  *) build=$1; shift ;;
esac
case $build in /*) ;; *) build="$here/$build" ;; esac
"$here/tools/scripts/ensure-packages" libopenmpt-dev || exit 1
[ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] || {
  echo "compare_rates.sh: $build is not a build folder (make bench sets up build/linux)" >&2
  exit 1
}
if ! cmake --build "$build" --target compare_rates > /dev/null 2>&1; then
  cmake "$build" > /dev/null || exit 1  # a folder configured before libopenmpt was there
  cmake --build "$build" --target compare_rates || {
    echo "compare_rates.sh: compare_rates cannot be built in $build (is libopenmpt found?)" >&2
    exit 1
  }
fi
exec "$build/compare_rates" "$@"
