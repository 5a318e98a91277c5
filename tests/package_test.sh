#!/bin/bash
# package_test.sh deb|zip LINUX-BUILD WINDOWS-BUILD SONG: what `make package`
# makes (tools/scripts/make-package), checked as a user gets it.
#   deb: lintian finds no error; the Depends line names the package of every
#        library the binaries link; the files are the tools, the libraries,
#        the headers, the CMake package, the pkg-config file and the manual
#        pages; the shared library's soname and exported names are its own.
#        Unpacked into a throwaway root, its brantwell-render renders
#        the bytes of the build's own, man shows each page, and programs
#        built against the root alone (CMake's Brantwell::player and
#        Brantwell::player_shared, pkg-config) render the same bytes.
#   zip: its files; the programs import system DLLs alone; unpacked, under
#        Wine, brantwell-render.exe renders the native build's bytes,
#        brantwell-info.exe says what the native one says, a program built
#        with mingw-w64 as its README.txt says (the header and the archive
#        of the zip) renders the same bytes, and Brantwell.exe opens its
#        window on a virtual display.
set -u
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
kind=$1
linux=$(absolute "$2")
windows=$(absolute "$3")
song=$(absolute "$4")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
cleanup() {
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null
  [ -n "${xserver:-}" ] && kill "$xserver" 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$kind: $*" >&2; exit 1; }

"$here/tools/scripts/make-package" "$linux" "$windows" "$work/out" "$kind" > "$work/made.txt" 2> "$work/make.log" \
  || { cat "$work/make.log" >&2; fail "make-package fails"; }
made=$(cat "$work/made.txt")
"$linux/brantwell-render" "$song" -o "$work/native.wav" -q || fail "the build's brantwell-render fails"

# same_files FOLDER EXPECTED: the files (and links) under FOLDER are those listed.
same_files() {
  local found
  found=$(cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  [ "$found" = "$2" ] || fail "$(basename "$made") holds:
$found
not:
$2"
}

check_deb() {
  local lint
  lint=$(lintian --fail-on error "$made" 2>&1) || fail "lintian finds errors:
$lint"
  echo "lintian: $(echo "$lint" | grep -c '^E:') errors, $(echo "$lint" | grep -c '^W:') warnings$(echo "$lint" \
    | sed -n 's/^W: [^ ]* \([^ ]*\).*/ \1/p' | sort -u | tr -d '\n')"

  root=$work/root
  dpkg-deb -x "$made" "$root" || fail "dpkg-deb cannot unpack it"
  same_files "$root" "usr/bin/brantwell-info
usr/bin/brantwell-play
usr/bin/brantwell-render
usr/include/brantwell/engine.h
usr/include/brantwell/player.h
usr/lib/cmake/Brantwell/BrantwellConfig.cmake
usr/lib/cmake/Brantwell/BrantwellConfigVersion.cmake
usr/lib/cmake/Brantwell/BrantwellResources.cmake
usr/lib/cmake/Brantwell/BrantwellShared.cmake
usr/lib/libbrantwell.a
usr/lib/libbrantwell.so
usr/lib/libbrantwell.so.0
usr/lib/libbrantwell.so.0.1.0
usr/lib/pkgconfig/brantwell.pc
usr/share/doc/brantwell/changelog.gz
usr/share/doc/brantwell/copyright
usr/share/lintian/overrides/brantwell
usr/share/man/man1/brantwell-info.1.gz
usr/share/man/man1/brantwell-play.1.gz
usr/share/man/man1/brantwell-render.1.gz"

  # Every library the binaries need, where the loader finds it here, comes
  # from a package the Depends line names.
  local depends needed library owner
  depends=$(dpkg-deb -f "$made" Depends)
  needed=$(ldd "$root"/usr/bin/* "$root"/usr/lib/libbrantwell.so.0.1.0 | awk '$2 == "=>" && $3 ~ /^\// {print $3}' | sort -u)
  [ -n "$needed" ] || fail "ldd finds no library the binaries need"
  for library in $needed; do
    owner=$( (dpkg -S "$library" || dpkg -S "$(realpath "$library")") 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || fail "no installed package holds $library"
    echo "$depends" | tr ',' '\n' | grep -q "^ *$owner\( \|$\)" || fail "Depends ($depends) does not name $owner, which holds $library"
  done
  echo "Depends: $depends"

  # The shared library: its soname, and the headers' functions alone exported.
  local library=$root/usr/lib/libbrantwell.so.0.1.0 public exported
  [ "$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')" = libbrantwell.so.0 ] \
    || fail "libbrantwell.so.0.1.0's soname is not libbrantwell.so.0"
  public=$(sed -n -E 's/^(const +)?[A-Za-z_][A-Za-z0-9_]* *\*? +\**([A-Z][A-Za-z0-9]*)\(.*/\2/p' \
    "$root"/usr/include/brantwell/*.h | sort -u)
  exported=$(nm -D --defined-only "$library" | awk 'NF == 3 {print $3}' | grep -v -E '^_init$|^_fini$' | sort)
  [ -n "$public" ] && [ "$exported" = "$public" ] \
    || fail "libbrantwell.so exports $(echo $exported), not the headers' $(echo $public)"

  "$root/usr/bin/brantwell-render" "$song" -o "$work/packaged.wav" -q || fail "the packaged brantwell-render fails"
  cmp "$work/packaged.wav" "$work/native.wav" || fail "the packaged brantwell-render's WAV is not the build's"
  local tool version
  version=$(dpkg-deb -f "$made" Version)
  for tool in brantwell-play brantwell-render brantwell-info; do
    [ "$("$root/usr/bin/$tool" --version)" = "$tool $version" ] || fail "the packaged $tool is not of version $version"
    LC_ALL=C MANWIDTH=80 man -l "$root/usr/share/man/man1/$tool.1.gz" 2>/dev/null | grep -q "^ *$tool - " \
      || fail "man -l does not show $tool's page"
    [ "$(MANPATH="$root/usr/share/man" man -w "$tool")" = "$root/usr/share/man/man1/$tool.1.gz" ] \
      || fail "man does not find $tool's page under the root's /usr/share/man"
  done

  # A program of a user's, from the root alone, on both libraries.
  mkdir "$work/user"
  cp "$here/examples/render_wav.c" "$work/user/"
  cat > "$work/user/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(PackageUser C)
find_package(Brantwell REQUIRED)
add_executable(render_static render_wav.c)
target_link_libraries(render_static PRIVATE Brantwell::player)
add_executable(render_shared render_wav.c)
target_link_libraries(render_shared PRIVATE Brantwell::player_shared)
EOF
  { cmake -S "$work/user" -B "$work/user/built" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
      && cmake --build "$work/user/built"; } > "$work/user.log" 2>&1 \
    || { cat "$work/user.log" >&2; fail "a program does not build against the package's CMake package"; }
  objdump -p "$work/user/built/render_shared" | grep -q "NEEDED *libbrantwell.so.0" \
    || fail "Brantwell::player_shared does not link libbrantwell.so.0"
  ! objdump -p "$work/user/built/render_static" | grep -q "NEEDED *libbrantwell" \
    || fail "Brantwell::player links the shared library, not the archive"
  local flags
  flags=$(PKG_CONFIG_PATH="$root/usr/lib/pkgconfig" pkg-config --cflags --libs brantwell) || fail "pkg-config does not find brantwell"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Werror "$work/user/render_wav.c" -o "$work/user/built/render_pc" $flags \
    || fail "a program does not build with the package's pkg-config file"
  for program in render_static render_shared render_pc; do
    LD_LIBRARY_PATH="$root/usr/lib" "$work/user/built/$program" "$song" "$work/$program.wav" > /dev/null \
      || fail "$program fails"
    cmp "$work/$program.wav" "$work/native.wav" || fail "$program's WAV is not brantwell-render's"
  done
  echo "$(basename "$made"): $(stat -c %s "$made") bytes, $(dpkg-deb -f "$made" Installed-Size) KiB installed"
}

check_zip() {
  local name=${made##*/}
  name=${name%.zip}
  unzip -q "$made" -d "$work/unpacked" || fail "unzip fails"
  local top=$work/unpacked/$name
  same_files "$work/unpacked" "$name/Brantwell.exe
$name/README.txt
$name/brantwell-info.exe
$name/brantwell-play.exe
$name/brantwell-render.exe
$name/include/brantwell/engine.h
$name/include/brantwell/player.h
$name/lib/cmake/Brantwell/BrantwellConfig.cmake
$name/lib/cmake/Brantwell/BrantwellConfigVersion.cmake
$name/lib/cmake/Brantwell/BrantwellResources.cmake
$name/lib/libbrantwell.a
$name/lib/pkgconfig/brantwell.pc"
  "$here/tools/scripts/check-imports" "$top"/*.exe || fail "a program of the zip imports more than system DLLs"
  grep -q $'\r$' "$top/README.txt" || fail "README.txt does not have Windows line ends"

  # One virtual display for every program here, and a Wine server started
  # on it: one left by an earlier test keeps the desktop it began with.
  local wine=$here/tools/scripts/wine-run
  . "$here/tests/virtual_display.sh"
  start_virtual_display || fail "cannot start Xvfb"
  timeout 120 "$wine" --wait || fail "the Wine server of an earlier program does not end"
  cp "$song" "$top/song.xm"
  (cd "$top" && "$wine" brantwell-render.exe song.xm -o song.wav -q 2>&1) > "$work/wine-render.log" < /dev/null \
    || fail "brantwell-render.exe fails under Wine: $(cat "$work/wine-render.log")"
  cmp "$top/song.wav" "$work/native.wav" || fail "brantwell-render.exe's WAV is not the native build's"
  (cd "$top" && "$wine" brantwell-info.exe song.xm < /dev/null) | tr -d '\r' > "$work/wine-info.txt" \
    || fail "brantwell-info.exe fails under Wine"
  (cd "$top" && "$linux/brantwell-info" song.xm) > "$work/native-info.txt"
  cmp "$work/wine-info.txt" "$work/native-info.txt" || fail "brantwell-info.exe does not say what brantwell-info says"
  (cd "$top" && "$wine" brantwell-play.exe --version < /dev/null) | tr -d '\r' | grep -qx "brantwell-play [0-9.]*" \
    || fail "brantwell-play.exe --version does not answer under Wine"

  # A program of a user's, as README.txt builds it.
  cp "$here/examples/render_wav.c" "$top/my_program.c"
  local command
  command=$(tr -d '\r' < "$top/README.txt" | sed -n 's/^ *\(i686-w64-mingw32-gcc .*\)$/\1/p')
  [ -n "$command" ] || fail "README.txt gives no command to build a program"
  (cd "$top" && $command -o my_program.exe) || fail "'$command' does not build a program from the zip"
  (cd "$top" && "$wine" my_program.exe song.xm mine.wav < /dev/null > /dev/null) || fail "my_program.exe fails under Wine"
  cmp "$top/mine.wav" "$work/native.wav" || fail "my_program.exe's WAV is not brantwell-render's"

  # The program: its window on the virtual display.
  (cd "$top" && exec "$wine" Brantwell.exe) < /dev/null > "$work/program.log" 2>&1 &
  program=$!
  local shown=
  for try in $(seq 300); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Brantwell"' && { shown=yes; break; }
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$shown" ] || fail "Brantwell.exe opens no window named Brantwell: $(cat "$work/program.log")"
  kill "$program"
  wait "$program" 2>/dev/null
  program=
  echo "$name.zip: $(stat -c %s "$made") bytes; its programs ran under Wine"
}

case $kind in
  deb) check_deb ;;
  zip) check_zip ;;
  *) fail "neither deb nor zip" ;;
esac
