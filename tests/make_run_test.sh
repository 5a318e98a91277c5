#!/bin/sh
# make_run_test.sh: `make run` as a new user meets it, without a display and
# without a sound device, on a build folder of its own:
# - the first run sets the folder up without the tests' and the benchmarks'
#   packages: GoogleTest and benchmark are hidden from CMake, libxmp from
#   pkg-config (AT-SPI stays: GTK's own development files need it);
# - MODULE may be any path (spaces, quotes, a dollar), and a missing device
#   is one line and status 0, as for the program's own song;
# - a second run does not configure again;
# - a module that cannot be played ends in a failure that says why;
# - with a sound device (ALSA's null one) and no terminal, the program's song,
#   which loops, plays until a line comes on standard input or it ends.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="$work/linux"
song="$work/two notes \"it's\" \$HOME.xm"
cp "$here/tests/fixtures/two_notes.xm" "$song"
mkdir -p "$work/home"
printf 'pcm.!default { type hw card 31 device 7 }\n' > "$work/home/.asoundrc"
mkdir -p "$work/pkgconfig"
for folder in $(pkg-config --variable pc_path pkg-config | tr : ' '); do
  for file in "$folder"/*.pc; do
    case ${file##*/} in libxmp.pc) ;; *) [ -e "$file" ] && ln -sf "$file" "$work/pkgconfig/" ;; esac
  done
done
hidden="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
failed=0
fail() { echo "make run: $*" >&2; failed=1; }

# make_run HOME [MAKE-ARGUMENT...]: `make run` on the folder, without a
# display, with the sound device HOME's configuration names, within a limit
# that only keeps a fault from hanging the run (timeout ends it all with
# status 124).
make_run() {
  home=$1
  shift
  timeout 300 env -u DISPLAY -u WAYLAND_DISPLAY -u MODULE -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
    HOME="$home" ALSA_CONFIG_PATH= PKG_CONFIG_LIBDIR="$work/pkgconfig" PKG_CONFIG_PATH= \
    make -C "$here" run LINUX="$build" JOBS=4 CMAKE_ARGS="$hidden" "$@"
}
# run NAME [MAKE-ARGUMENT...]: `make run` with no sound device and Enter on
# its input; the output in $work/NAME.out and .err, the status in $status.
run() {
  name=$1
  shift
  echo | make_run "$work/home" "$@" > "$work/$name.out" 2> "$work/$name.err"
  status=$?
}
# says NAME TEXT: NAME's output has exactly one line of ours, and it holds TEXT.
says() {
  ours=$(grep '^Brantwell: ' "$work/$1.out")
  [ "$(printf '%s\n' "$ours" | grep -c .)" = 1 ] && case $ours in *"$2"*) true ;; *) false ;; esac ||
    fail "$1: expected one line saying \"$2\", got: $ours"
}
configured() { grep -q 'Build files have been written' "$work/$1.out"; }

run first MODULE="$song"
[ "$status" = 0 ] || fail "first: status $status; $(tail -5 "$work/first.err")"
says first "no sound device"
grep -qxF "$song" "$work/first.out" && grep -qF "Contents     2 channels" "$work/first.out" ||
  fail "first: the module's description is missing"
configured first || fail "first: the build folder was not set up"
grep -qx 'BRANTWELL_TESTS:BOOL=OFF' "$build/CMakeCache.txt" || fail "first: the folder was set up with the tests"
[ ! -e "$build/tests" ] || fail "first: the tests were built"
cp "$build/CMakeCache.txt" "$work/cache-before"

run again MODULE="$song"
[ "$status" = 0 ] || fail "again: status $status"
says again "no sound device"
! configured again && cmp -s "$build/CMakeCache.txt" "$work/cache-before" || fail "again: configured a second time"

run own_song
[ "$status" = 0 ] || fail "own_song: status $status"
grep -q "^Brantwell: no display" "$work/own_song.out" || fail "own_song: did not say there is no display"
[ "$(grep -c '^Brantwell: ' "$work/own_song.out")" = 2 ] && grep -q "^Brantwell: no sound device" "$work/own_song.out" ||
  fail "own_song: $(cat "$work/own_song.out" | grep '^Brantwell')"

# MODULE, what its failure says.
for case in "missing.xm|cannot open the file" "$here/tests/fixtures/pattern_cut_short.xm|is cut short"; do
  module=${case%%|*}
  run failing MODULE="$module"
  [ "$status" != 0 ] || fail "$module: status 0"
  grep -qF "${case#*|}" "$work/failing.err" || fail "$module: $(cat "$work/failing.err")"
  ! grep -q '^Brantwell: ' "$work/failing.out" || fail "$module: blamed the sound device"
done
# played NAME STOP [MAKE-ARGUMENT...]: `make run` with the null device, its
# input a FIFO the test holds open. Once it plays, and still does, STOP: a
# line (the FIFO held open until it ends) or the input's end. A play that
# waited on is ended by the limit, with status 124.
mkdir -p "$work/home-null"
printf 'pcm.!default { type null }\n' > "$work/home-null/.asoundrc"
mkfifo "$work/input"
played() {
  name=$1 stop=$2
  shift 2
  make_run "$work/home-null" "$@" < "$work/input" > "$work/$name.out" 2> "$work/$name.err" &
  runner=$!
  exec 6> "$work/input"
  tries=0
  until grep -q '^Playing ' "$work/$name.out" || ! kill -0 "$runner" 2> /dev/null || [ $tries = 3000 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  grep -q '^Playing ' "$work/$name.out" || fail "$name: it does not play: $(cat "$work/$name.out" "$work/$name.err")"
  kill -0 "$runner" 2> /dev/null || fail "$name: it ended before its input said so"
  [ "$stop" = line ] && echo >&6
  [ "$stop" = line ] || exec 6>&-
  wait "$runner"
  status=$?
  exec 6>&-
  [ "$status" = 0 ] || fail "$name: status $status; $(tail -3 "$work/$name.err")"
  ! grep -q '^Brantwell: no sound device' "$work/$name.out" || fail "$name: blamed the sound device"
}
played own_song_until_a_line line
played own_song_until_the_end end
exit $failed
