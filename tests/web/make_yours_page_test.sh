#!/bin/sh
# make_yours_page_test.sh WEB-BUILD WORK RENDER: make program WEB=1 as a
# user runs it (tools/scripts/make-program with a web build named), in
# make_yours's builds (WORK/tree) after it: NAME.html beside the two
# programs, its size said, and the page checked in headless Chromium against
# the inputs (program_page_test.py): the banner made from the picture, the
# text and name, our song. Every input differs from make_yours's first run
# (our song and icon, its icon as the picture, a text and name of this
# test's), so that make_yours, run again, makes and says all of its own anew.
set -u
web=$1 work=$2 render=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
inputs=$work/inputs-web out=$work/out-web name="Nightfall & Co"
export BRANTWELL_PROGRAM_TREE="$work/tree" BRANTWELL_WEB_BUILD="$web"
rm -rf "$out" "$inputs"
mkdir -p "$inputs"
printf 'Nightfall & Co on the web:\none page, <no> server.\n\nCaf\303\251 cr\303\250me.\n' > "$inputs/about.txt"
"$here/tools/scripts/make-program" "" "$work/inputs/icon.jpg" "" "$inputs/about.txt" "$name" "$out" \
  > "$work/made-web.txt" 2>&1 || { cat "$work/made-web.txt"; echo "make_yours_page_test: make-program failed"; exit 1; }
grep "\.html: " "$work/made-web.txt"
grep -q "^$out/$name.html: [0-9]* bytes; without its song and banner [0-9]* bytes\$" "$work/made-web.txt" \
  || { echo "make_yours_page_test: make-program did not say the page's size"; exit 1; }
[ "$(ls "$out")" = "$(printf '%s\n%s.exe\n%s.html' "$name" "$name" "$name")" ] \
  || { echo "make_yours_page_test: OUT holds $(ls "$out" | tr '\n' ' ')"; exit 1; }
exec /usr/bin/python3 "$here/tests/web/program_page_test.py" --made "$out/$name.html" --name "$name" \
  --text "$inputs/about.txt" --render "$render" --song "$work/tree/linux/program/brantwell.xm" \
  --banner "$work/tree/linux/program/banner.bmp"
