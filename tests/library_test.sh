#!/bin/sh
# library_test.sh linux|windows BUILD RENDER COMPARE SONG: installs the build
# into a scratch prefix, moves the prefix (the package and the pkg-config
# file must not depend on where they were installed), builds the examples
# from a copy of examples/ as an outside project would, with find_package
# (and, on Linux, with pkg-config), and plays them in real time through ALSA
# to a PulseAudio null sink of the test's own: what each one plays must be
# the offline render of SONG. The Windows examples are built with mingw-w64,
# linked by the C compiler (no C++ runtime), and run under Wine.
# The archive's global names are the headers' and, beside them, names
# beginning with the reserved prefix $BRANTWELL_RESERVED_PREFIX alone, with
# no test machinery in it; each group of the headers' calls is a member of
# its own, and a program links only the members its calls reach; a user's
# program that defines names of the player's inside links and plays
# (tests/library). render_wav writes the WAV brantwell-render writes, and on
# Linux sdl_play is heard playing through SDL2 to the same null sink. On
# Linux also a user's shared library linking the archive, and a shared build
# of the library (-DBUILD_SHARED_LIBS=ON) installed and used by the examples.
set -u
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
kind=$1
build=$(absolute "$2")
render=$(absolute "$3")
compare=$(absolute "$4")
song=$(absolute "$5")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
fail() { echo "$kind: $*" >&2; exit 1; }
reserved=${BRANTWELL_RESERVED_PREFIX:?names the prefix of the inside names of the archive}

cleanup() {
  [ -n "${recorder:-}" ] && kill "$recorder" 2>/dev/null
  [ -n "${server:-}" ] && stop_null_sink
  [ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# The installed files, moved away from the prefix they were installed to.
cmake --install "$build" --prefix "$work/installed" > "$work/install.log" || fail "cmake --install failed"
mv "$work/installed" "$work/prefix"
prefix=$work/prefix
for file in include/brantwell/player.h include/brantwell/engine.h lib/libbrantwell.a \
            lib/cmake/Brantwell/BrantwellConfig.cmake lib/pkgconfig/brantwell.pc; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done

# header_names HEADER...: the functions the public headers declare, one a line.
header_names() {
  sed -n -E 's/^(const +)?[A-Za-z_][A-Za-z0-9_]* *\*? +\**([A-Z][A-Za-z0-9]*)\(.*/\2/p' "$@" | sort -u
}
public=$(header_names "$prefix/include/brantwell/player.h" "$prefix/include/brantwell/engine.h")
for name in MusicStart MusicOpen MusicRender MusicSeekFrame MusicInstrumentName; do
  echo "$public" | grep -qx "$name" || fail "$name is not among the headers' functions: $(echo $public)"
done
if [ "$kind" = windows ]; then tools=i686-w64-mingw32-; decoration=_; else tools=; decoration=; fi
nm=${tools}nm
# Every global name of the archive, without the C decoration.
globals=$($nm -g --defined-only "$prefix/lib/libbrantwell.a" | awk 'NF == 3 {print $3}' | sed "s/^$decoration//" | sort -u)
[ "$(echo "$globals" | grep -v "^$reserved")" = "$public" ] \
  || fail "the archive's global names are not the headers' and reserved ones:" \
          "$(echo "$globals" | grep -v "^$reserved" | tr '\n' ' ') against $(echo $public)"
# Each group of calls in a member of its own: the members defining one call
# of each group are as many as the groups.
groups="MusicStop MusicOpen MusicRender MusicGetFacts MusicSeekFrame MusicSetGain"
members=$(for name in $groups; do
  $nm -A -g --defined-only "$prefix/lib/libbrantwell.a" | grep " T $decoration$name\$" | cut -d: -f2
done | sort -u | wc -l)
[ "$members" -eq "$(echo $groups | wc -w)" ] || fail "the calls $groups lie in $members members of the archive"
machinery=$($nm "$prefix/lib/libbrantwell.a" \
  | grep -E 'TestWave|SimulateSleeps|SimulatedMs|HeapLiveBlocks|HeapAllocationCount|HeapFailAllocation|ThreadCreationFails|UseAlsaCalls|LoadedResources')
[ -z "$machinery" ] || fail "the archive holds test machinery: $machinery"

# The examples, outside the tree, from the package alone.
cp -R "$here/examples" "$work/examples"
set -- -DCMAKE_PREFIX_PATH="$prefix" -DEMBEDDED_MODULE="$song"
[ "$kind" = windows ] && set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake"
cmake -S "$work/examples" -B "$work/built" -G Ninja "$@" > "$work/examples.log" 2>&1 \
  && cmake --build "$work/built" >> "$work/examples.log" 2>&1 \
  || { cat "$work/examples.log" >&2; fail "the examples do not build against the installed package"; }
# A user's programs: names of the player's inside defined again, and on
# Linux a shared library of the user's over the static archive.
cp -R "$here/tests/library" "$work/users"
cmake -S "$work/users" -B "$work/users-built" -G Ninja "$@" > "$work/users.log" 2>&1 \
  && cmake --build "$work/users-built" >> "$work/users.log" 2>&1 \
  || { cat "$work/users.log" >&2; fail "a program defining the player's inside names does not link"; }
# Each of its names is one the player defines inside, so the clash is real.
own=$($nm --defined-only "$(find "$work/users-built" -name 'same_names.cpp.o*')" | awk '$2 == "T" {print $3}')
inside=$(for layer in "$build"/libbrantwell_*.a; do $nm -g --defined-only "$layer"; done | awk 'NF == 3 {print $3}')
for name in ReadModule MixVoices StreamThread $( [ "$kind" = linux ] && echo CreateThread waveOutOpen); do
  mangled=$(echo "$own" | grep "$name" | head -n 1)
  [ -n "$mangled" ] && echo "$inside" | grep -qxF "$mangled" \
    || fail "same_names does not define $name as the player does (${mangled:-none})"
done
if [ "$kind" = linux ]; then
  exported=$(nm -D --defined-only "$work/users-built/libjukebox.so" | awk 'NF == 3 {print $3}' \
    | grep -v -E '^(Jukebox|Music)[A-Za-z]*$|^_init$|^_fini$')
  [ -z "$exported" ] || fail "the user's shared library exports the player's inside: $(echo $exported)"
fi

# A program links what its calls reach: calling MusicStop alone, it holds
# nothing of the engine; MusicStart plays through the engine (its open, its
# render and the seek that renders again what is not heard yet); rendering
# through the engine, neither MusicStart nor the controls and facts it does
# not call.
[ "$kind" = windows ] && exe=.exe || exe=
linked() { $nm "$work/users-built/$1$exe" | awk '{print $NF}' | sed "s/^$decoration//" | grep -qx "$2"; }
linked links_render MusicOpen && linked links_start_stop MusicStart || fail "cannot read the linked programs' names"
for name in MusicOpen MusicRender MusicSeekFrame; do
  ! linked links_stop $name || fail "links_stop, calling MusicStop alone, links $name"
  linked links_start_stop $name || fail "links_start_stop does not link $name: MusicStart plays through the engine"
done
for name in MusicStart MusicSetGain MusicGetFacts; do
  ! linked links_render $name || fail "links_render, rendering through the engine, links $name"
done
for program in links_stop links_start_stop links_render; do
  ${tools}size "$work/users-built/$program$exe" \
    | awk -v name="$program" 'NR == 2 {print name ": " $1 + $2 " bytes of code and data (text " $1 ", data " $2 ")"}'
done

# render_wav, through the engine, writes the bytes brantwell-render writes
# for the song once through; at half the rate the song lasts as long.
cp "$song" "$work/built/song.xm"
# run_example NAME ARGUMENT...: runs an example in its folder, under Wine for Windows.
run_example() {
  name=$1
  shift
  if [ "$kind" = windows ]; then (cd "$work/built" && "$here/tools/scripts/wine-run" "$name.exe" "$@")
  else (cd "$work/built" && "./$name" "$@"); fi
}
"$render" "$song" -o "$work/once.wav" > /dev/null || fail "cannot render $song once through"
run_example render_wav song.xm once.wav > "$work/render_wav.log" 2>&1 \
  || fail "render_wav fails: $(cat "$work/render_wav.log")"
cmp "$work/built/once.wav" "$work/once.wav" || fail "render_wav's WAV is not brantwell-render's"
run_example render_wav song.xm half.wav 22050 > /dev/null 2>&1 || fail "render_wav fails at 22,050 Hz"
word() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
[ "$(word "$work/built/half.wav" 24)" -eq 22050 ] || fail "render_wav's WAV at 22,050 Hz says $(word "$work/built/half.wav" 24) Hz"
awk -v whole="$(word "$work/once.wav" 40)" -v half="$(word "$work/built/half.wav" 40)" \
  'BEGIN {exit !(whole > 0 && half * 2 > whole * 0.99 && half * 2 < whole * 1.01)}' \
  || fail "the song lasts $(word "$work/built/half.wav" 40) bytes at 22,050 Hz, $(word "$work/once.wav" 40) at 44,100"
if [ "$kind" = linux ]; then
  cp "$work/examples/play_file.c" "$work/built/"
  run_example render_wav play_file.c refused.wav > /dev/null 2>&1
  [ $? -eq 1 ] && [ ! -e "$work/built/refused.wav" ] || fail "render_wav does not refuse what is not a module"
  run_example render_wav song.xm low.wav 100 > /dev/null 2>&1
  [ $? -eq 2 ] || fail "render_wav takes a rate of 100 Hz"
fi

if [ "$kind" = windows ]; then
  "$here/tools/scripts/check-imports" "$work/built/play_file.exe" "$work/built/play_embedded.exe" \
    "$work/built/play_resource.exe" || exit 1
else
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs brantwell) \
    || fail "pkg-config does not find brantwell"
  # The installed tools carry the package's version.
  version=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion brantwell)
  [ "$("$prefix/bin/brantwell-render" --version)" = "brantwell-render $version" ] \
    || fail "brantwell-render --version is not the package's version $version"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$work/examples/play_file.c" -o "$work/built/play_file_pc" $flags \
    || fail "play_file does not build with pkg-config"
fi

# A PulseAudio server of the test's own, its null sink standing in for a
# sound card at the player's format and rate.
. "$here/tests/null_sink.sh"
server=1
start_null_sink || fail "cannot start a PulseAudio server"
"$render" "$song" -o "$work/render.wav" --seconds 12 > /dev/null || fail "cannot render $song"

# enter_after_playing LOG: presses Enter six seconds after the program says
# it plays (Wine takes its time to start), or when it has said nothing for
# a minute.
enter_after_playing() {
  for wait in $(seq 300); do grep -q Playing "$1" 2>/dev/null && break; sleep 0.2; done
  sleep 6
  echo
}

# judge NAME STATUS RENDER: the recording of NAME ended, the player's exit
# status must be 0 and what it played RENDER from its start.
judge() {
  stop_recording
  if [ "$2" -ne 0 ]; then
    echo "$1: exit status $2: $(cat "$work/$1.log")" >&2
    return 1
  fi
  "$compare" --from-first-sound --at-least 3 "$work/$1.raw" "$3" \
    || { echo "$1: what was played is not the song" >&2; return 1; }
}

# heard NAME COMMAND...: records while the command plays until Enter; it
# must exit 0, and what it played must be the render from its start.
heard() {
  name=$1
  shift
  start_recording "$work/$name.raw"
  : > "$work/$name.log"
  enter_after_playing "$work/$name.log" | "$@" > "$work/$name.log" 2>&1
  judge "$name" $? "$work/render.wav"
}

# heard_sdl NAME MODULE RENDER [SECONDS]: records sdl_play playing MODULE
# through SDL2's PulseAudio driver. With SECONDS it is ended by SIGTERM
# (SDL's quit, as Ctrl+C) that long after it says it plays; without, it must
# end by itself where the song does, within two minutes. It must exit 0, and
# what it played must be RENDER from its start.
heard_sdl() {
  name=$1
  start_recording "$work/$name.raw"
  SDL_AUDIODRIVER=pulseaudio timeout 120 ./sdl_play "$2" > "$work/$name.log" 2>&1 &
  player=$!
  if [ $# -eq 4 ]; then
    for wait in $(seq 300); do grep -q Playing "$work/$name.log" && break; sleep 0.2; done
    sleep "$4"
    kill -TERM "$player"
  fi
  wait "$player"
  judge "$name" $? "$3"
}

failed=0
cp "$song" "$work/built/song.xm"
cd "$work/built" || exit 1
if [ "$kind" = windows ]; then
  # Wine plays through its ALSA driver (wine-run's choice), as in the real-device test.
  heard play_file.exe "$here/tools/scripts/wine-run" play_file.exe song.xm || failed=1
  heard play_embedded.exe "$here/tools/scripts/wine-run" play_embedded.exe || failed=1
  heard play_resource.exe "$here/tools/scripts/wine-run" play_resource.exe || failed=1
  "$here/tools/scripts/wine-run" "$work/users-built/same_names.exe" song.xm < /dev/null || failed=1
else
  heard play_file ./play_file song.xm || failed=1
  heard play_file_pc ./play_file_pc song.xm || failed=1
  heard play_embedded ./play_embedded || failed=1
  heard play_resource ./play_resource || failed=1
  "$work/users-built/same_names" song.xm < /dev/null || failed=1
  heard jukebox_player "$work/users-built/jukebox_player" song.xm || failed=1
  if [ -x sdl_play ]; then
    heard_sdl sdl_play song.xm "$work/render.wav" 8 || failed=1
    "$render" "$here/tests/fixtures/two_notes.xm" -o "$work/two_notes.wav" > /dev/null || fail "cannot render two_notes.xm"
    heard_sdl sdl_play_to_the_end "$here/tests/fixtures/two_notes.xm" "$work/two_notes.wav" || failed=1
  else
    echo "sdl_play is not built: is SDL2 (libsdl2-dev) installed?" >&2
    failed=1
  fi
  # What is not a module is refused, with the usage for a wrong command line.
  ./play_file "$work/examples/play_file.c" < /dev/null > /dev/null 2>&1
  [ $? -eq 1 ] || { echo "play_file: a file that is not a module is not refused" >&2; failed=1; }
  ./play_file < /dev/null > /dev/null 2>&1
  [ $? -eq 2 ] || { echo "play_file: no usage error without a module" >&2; failed=1; }
fi

# The shared library: built from the same sources with BUILD_SHARED_LIBS,
# installed alone with the same package and pkg-config file; its soname,
# its exported names (the header's alone), and the examples playing on it.
if [ "$kind" = linux ] && [ $failed -eq 0 ]; then
  shared=$work/shared-build
  { cmake -S "$here" -B "$shared" -G Ninja -DBUILD_SHARED_LIBS=ON -DBRANTWELL_TESTS=OFF \
      && cmake --build "$shared" --target brantwell \
      && cmake --install "$shared" --component Library --prefix "$work/shared-prefix"; } > "$work/shared.log" 2>&1 \
    || { cat "$work/shared.log" >&2; fail "the shared library does not build or install"; }
  library=$work/shared-prefix/lib/libbrantwell.so
  [ -f "$library" ] && [ ! -e "$work/shared-prefix/lib/libbrantwell.a" ] || fail "the shared build does not install libbrantwell.so alone"
  soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "libbrantwell.so.$(echo "$version" | cut -d. -f1)" ] || fail "libbrantwell.so's soname is '$soname'"
  exported=$(nm -D --defined-only "$library" | awk 'NF == 3 {print $3}' | grep -v -E '^_init$|^_fini$' | sort)
  [ "$exported" = "$public" ] || fail "libbrantwell.so exports $(echo $exported), not the header's $(echo $public)"
  cmake -S "$work/examples" -B "$work/shared-built" -G Ninja -DCMAKE_PREFIX_PATH="$work/shared-prefix" \
      -DEMBEDDED_MODULE="$song" > "$work/shared-examples.log" 2>&1 \
    && cmake --build "$work/shared-built" >> "$work/shared-examples.log" 2>&1 \
    || { cat "$work/shared-examples.log" >&2; fail "the examples do not build against the shared library"; }
  objdump -p "$work/shared-built/play_file" | grep -q "NEEDED *$soname" || fail "play_file is not linked with $soname"
  flags=$(PKG_CONFIG_PATH="$work/shared-prefix/lib/pkgconfig" pkg-config --cflags --libs brantwell)
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Werror "$work/examples/play_file.c" -o "$work/shared-built/play_file_pc" $flags \
      -Wl,-rpath,"$work/shared-prefix/lib" || fail "play_file does not build with pkg-config against the shared library"
  cd "$work/shared-built" || exit 1
  cp "$song" song.xm
  heard shared_play_file ./play_file song.xm || failed=1
  heard shared_play_file_pc ./play_file_pc song.xm || failed=1
  heard shared_play_resource ./play_resource || failed=1
fi
exit $failed
