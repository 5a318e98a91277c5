#!/bin/sh
# install_prefix_test.sh RENDER SONG: the library's installation as a user
# makes it straight after the quick start: `make run`'s build (make
# run-linux) in a build folder of the test's own, then `make install
# PREFIX=...` into a prefix whose path holds a space. The library, the
# headers, the CMake package, the pkg-config file, the tools and their
# manual pages must each be where they belong; man finds the pages; the
# installed tools run (brantwell-play on a null ALSA device); the library's
# examples (examples/, found with find_package and Brantwell::player, as
# the library's documentation says) build against the prefix alone, and
# render_wav writes the bytes of the tested build's brantwell-render
# (RENDER); a program built with pkg-config links. DESTDIR stages the same
# files under a root of the test's.
set -u
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
render=$(absolute "$1")
song=$(absolute "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
# A make of its own, not the one running the tests.
unset MAKEFLAGS MAKELEVEL MFLAGS

build=$work/build
make -C "$here" run-linux LINUX="$build" JOBS=4 > "$work/quick-start.log" 2>&1 \
  || { cat "$work/quick-start.log" >&2; fail "the quick start's build fails"; }
prefix="$work/the prefix"
make -C "$here" install PREFIX="$prefix" LINUX="$build" JOBS=4 > "$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "make install PREFIX=... fails"; }
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
expected="bin/brantwell-info
bin/brantwell-play
bin/brantwell-render
include/brantwell/engine.h
include/brantwell/player.h
lib/cmake/Brantwell/BrantwellConfig.cmake
lib/cmake/Brantwell/BrantwellConfigVersion.cmake
lib/cmake/Brantwell/BrantwellResources.cmake
lib/libbrantwell.a
lib/pkgconfig/brantwell.pc
share/man/man1/brantwell-info.1
share/man/man1/brantwell-play.1
share/man/man1/brantwell-render.1"
[ "$installed" = "$expected" ] || fail "make install installs:
$installed
not:
$expected"

for tool in brantwell-play brantwell-render brantwell-info; do
  page=$(MANPATH="$prefix/share/man" man -w "$tool" 2>&1)
  [ "$page" = "$prefix/share/man/man1/$tool.1" ] || fail "man does not find $tool's page in the prefix: $page"
  MANPATH="$prefix/share/man" MANWIDTH=80 man "$tool" 2>/dev/null | grep -q "^ *$tool - " \
    || fail "man $tool does not show its page"
  "$prefix/bin/$tool" --version | grep -qx "$tool [0-9.]*" || fail "the installed $tool does not run"
done
mkdir "$work/home"
echo 'pcm.!default { type null }' > "$work/home/.asoundrc"
HOME=$work/home ALSA_CONFIG_PATH='' timeout 60 "$prefix/bin/brantwell-play" -q -t 0.5 "$song" < /dev/null \
  || fail "the installed brantwell-play does not play to a null device"

# The examples, as an outside project, against the prefix alone.
cp -R "$here/examples" "$work/examples"
{ cmake -S "$work/examples" -B "$work/built" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DEMBEDDED_MODULE="$song" \
    && cmake --build "$work/built"; } > "$work/examples.log" 2>&1 \
  || { cat "$work/examples.log" >&2; fail "the examples do not build against the installed prefix"; }
(cd "$work/built" && ./render_wav "$song" example.wav > /dev/null) || fail "render_wav fails"
"$render" "$song" -o "$work/build.wav" -q || fail "the build's brantwell-render fails"
"$prefix/bin/brantwell-render" "$song" -o "$work/installed.wav" -q || fail "the installed brantwell-render fails"
cmp "$work/built/example.wav" "$work/build.wav" || fail "render_wav's WAV is not the build's brantwell-render's"
cmp "$work/installed.wav" "$work/build.wav" || fail "the installed brantwell-render's WAV is not the build's"
HOME=$work/home ALSA_CONFIG_PATH='' timeout 60 "$work/built/play_file" "$song" < /dev/null > /dev/null \
  || fail "play_file, built against the prefix, does not play to a null device"
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs brantwell) || fail "pkg-config does not find brantwell"
# pkg-config writes the space of the prefix's path as "\ ", for a shell (or make) to read.
eval "cc -std=c99 -Wall -Werror \"\$work/examples/play_file.c\" -o \"\$work/play_file_pc\" $flags" \
  || fail "play_file does not build with pkg-config against the prefix"

# DESTDIR: the same files under the staging root.
make -C "$here" install PREFIX=/opt/brantwell DESTDIR="$work/stage" LINUX="$build" JOBS=4 > "$work/stage.log" 2>&1 \
  || { cat "$work/stage.log" >&2; fail "make install DESTDIR=... fails"; }
staged=$(cd "$work/stage/opt/brantwell" && find . -type f | sed 's|^\./||' | sort)
[ "$staged" = "$expected" ] || fail "make install DESTDIR=... stages: $staged"
echo "make install: $(echo "$installed" | wc -l) files; examples built and played from the prefix"
