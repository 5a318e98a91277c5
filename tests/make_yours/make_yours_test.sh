#!/bin/sh
# make_yours_test.sh SONG WORK: builds a program of one's own with the one
# command (tools/scripts/make-program) from SONG, a picture and an icon the
# test generates and a short text (Western, so in code page 1252), into
# WORK/out, its two builds kept in WORK/tree for the next run, and
# WORK/inputs/box.txt the text its box is to show and WORK/inputs/banner.bmp
# the banner made, for the tests that run it. Checks what the command
# prints and writes: both programs, stripped, the inputs checked and
# converted (the banner and the icon are the pictures scaled to cover and
# cut about the centre, not squeezed), the title and text. A module cut in
# its instruments builds with a warning; the longest text and name keep the
# code within its budget. Then a table of inputs that cannot work, each with
# its message and exit code, and nothing written to OUT.
set -u
song=$1 work=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
make_program=$here/tools/scripts/make-program
export BRANTWELL_PROGRAM_TREE="$work/tree"
inputs=$work/inputs out=$work/out
failed=0
fail() { echo "make_yours_test: $*" >&2; failed=1; }
[ -f "$song" ] || { echo "make_yours_test: no song $song: skipped"; exit 77; }
rm -rf "$inputs" "$out" "$work/refused"
mkdir -p "$inputs"

# The inputs: a picture wider than the banner and an icon taller than wide,
# both with detail near their edges, so that a squeeze and a crop differ.
convert -size 936x700 gradient:'#f08020-#1830a0' -fill '#ffffff' -draw 'circle 468,350 468,200' \
  -fill '#20c060' -draw 'rectangle 0,0 120,700' -fill '#c02060' -draw 'rectangle 816,0 936,700' \
  "$inputs/picture.png" || { echo "make_yours_test: ImageMagick cannot draw the picture" >&2; exit 1; }
convert -size 200x320 xc:'#203040' -fill '#e0e040' -draw 'circle 100,160 100,90' \
  -fill '#e04040' -draw 'rectangle 0,0 200,60' -quality 95 "$inputs/icon.jpg"
printf 'Nightfall plays one song\nfor as long as its window is open.\n\nMade for the test, caf\303\251 cr\303\250me.\n' > "$inputs/about.txt"
# What the box is to show: the lines joined by CR LF, for the tests that run the program.
awk 'NR > 1 { printf "\r\n" } { printf "%s", $0 }' "$inputs/about.txt" > "$inputs/box.txt"

"$make_program" "$song" "$inputs/picture.png" "$inputs/icon.jpg" "$inputs/about.txt" Nightfall "$out" \
  > "$work/made.txt" 2> "$work/made.err"
status=$?
cat "$work/made.txt"
[ $status = 0 ] || { cat "$work/made.err" >&2; fail "make-program ended with $status"; exit 1; }
for line in "^song: $song: [0-9]*:[0-9][0-9]\.[0-9] once through, peak -[0-9.]* dBFS\$" \
            "^picture: $inputs/picture.png: 468 × 233, 327186 bytes\$" "^icon: $inputs/icon.jpg: 64 × 64, " \
            "^text: $inputs/about.txt: 4 lines, 94 characters, in code page 1252 (character set 0)" \
            "^$out/Nightfall.exe: [0-9]* bytes; its code and data [0-9]* bytes (at most 32768)\$" \
            "^$out/Nightfall: [0-9]* bytes\$" "^  bitmap  *98  *327172 bytes\$" "^  data  *123  *$(wc -c < "$song") bytes\$"; do
  grep -q "$line" "$work/made.txt" || fail "make-program did not print a line like: $line"
done
[ "$(ls "$out")" = "$(printf 'Nightfall\nNightfall.exe')" ] || fail "OUT holds $(ls "$out" | tr '\n' ' ')"
# The same command again, on builds that are up to date: every input is
# checked and said again, as the first time.
"$make_program" "$song" "$inputs/picture.png" "$inputs/icon.jpg" "$inputs/about.txt" Nightfall "$out" \
  > "$work/again.txt" 2> "$work/again.err" || fail "make-program run again: $(cat "$work/again.err")"
for role in song picture icon text; do
  [ "$(grep "^$role: " "$work/made.txt" "$work/made.err" | cut -d: -f2-)" = \
    "$(grep "^$role: " "$work/again.txt" "$work/again.err" | cut -d: -f2-)" ] ||
    fail "run again, make-program says of the $role: $(grep -h "^$role: " "$work/again.txt" "$work/again.err")"
done
i686-w64-mingw32-objdump -h "$out/Nightfall.exe" | grep -q '\.debug' && fail "Nightfall.exe keeps debug sections"
readelf -S "$out/Nightfall" | grep -q '\.debug\|\.symtab' && fail "Nightfall keeps debug sections or symbols"
grep -q 'PROGRAM_TITLE\[\] = "Nightfall";' "$work/tree/linux/program/program_text.h" || fail "the title is not Nightfall"
# The banner made, for the tests that run the program: the runs below make the tree's own again.
cp "$work/tree/linux/program/banner.bmp" "$inputs/banner.bmp"

# closer MADE INPUT GEOMETRY: the made picture is nearer the input scaled to
# cover and cut about the centre than to the input squeezed to the size.
closer() {
  convert "$2" -resize "$3^" -gravity center -extent "$3" "$work/cut.png"
  convert "$2" -resize "$3!" "$work/squeezed.png"
  cut=$(compare -metric RMSE "$1" "$work/cut.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  squeezed=$(compare -metric RMSE "$1" "$work/squeezed.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  echo "make_yours_test: $(basename "$2") made into $3 lies $cut from the cut picture, $squeezed from the squeezed one"
  awk -v c="$cut" -v s="$squeezed" 'BEGIN { exit !(c < 0.03 && c * 4 < s) }'
}
closer "$work/tree/linux/program/banner.bmp" "$inputs/picture.png" 468x233 || fail "the banner is not the picture cut to cover"
convert "ico:$work/tree/linux/program/brantwell.ico" "$work/icon.png"
closer "$work/icon.png" "$inputs/icon.jpg" 64x64 || fail "the icon is not the picture cut to cover"

# A module whose file ends in its instruments loads: the program is made, the loss said.
head -c 40000 "$song" > "$inputs/short.xm"
"$make_program" "$inputs/short.xm" "" "" "" Nightfall "$work/warned" > "$work/warned.txt" 2>&1 \
  || fail "a module cut in its instruments is refused: $(cat "$work/warned.txt")"
grep "^song: $inputs/short.xm: warning: " "$work/warned.txt" \
  | grep -q 'instruments [0-9]* to [0-9]* are blank: the file ends before them; 1 sample cut short, [0-9]* bytes missing$' \
  || fail "no warning for the module cut in its instruments: $(cat "$work/warned.txt")"
[ -f "$work/warned/Nightfall.exe" ] || fail "the module cut in its instruments gives no program"
rm -rf "$work/warned"

# The longest text and name the program takes keep its code within its budget.
awk 'BEGIN { for (i = 0; i < 25; i++) { s = ""; while (length(s) < (i ? 26 : 28)) s = s "n"; print s } }' > "$inputs/longest.txt"
longest=$(printf 'N%.0s' $(seq 64))
"$make_program" "" "" "" "$inputs/longest.txt" "$longest" "$work/longest" > "$work/longest.txt" 2>&1 \
  || fail "the longest text and name are refused: $(cat "$work/longest.txt")"
grep -q "^text: $inputs/longest.txt: 25 lines, 700 characters" "$work/longest.txt" || fail "the longest text is not 700 characters"
grep -q "^$work/longest/$longest.exe: [0-9]* bytes; its code and data [0-9]* bytes (at most 32768)\$" "$work/longest.txt" \
  || fail "the longest text and name: $(cat "$work/longest.txt")"
rm -rf "$work/longest"

# A Cyrillic text and name keep the template's character set 204 (code page
# 1251), the native program reads them back in it: WORK/out-cyrillic, with
# WORK/inputs/cyrillic-box.txt its box's text and our own banner.
printf '\320\235\320\276\321\207\321\214 \320\270\320\263\321\200\320\260\320\265\321\202 \320\276\320\264\320\275\321\203 \320\277\320\265\321\201\320\275\321\216,\n\320\277\320\276\320\272\320\260 \320\276\321\202\320\272\321\200\321\213\321\202\320\276 \320\265\321\221 \320\276\320\272\320\275\320\276.\n' > "$inputs/cyrillic.txt"
awk 'NR > 1 { printf "\r\n" } { printf "%s", $0 }' "$inputs/cyrillic.txt" > "$inputs/cyrillic-box.txt"
rm -rf "$work/out-cyrillic"
"$make_program" "$song" "" "" "$inputs/cyrillic.txt" "$(printf '\320\235\320\276\321\207\321\214')" "$work/out-cyrillic" \
  > "$work/cyrillic.txt" 2>&1 || fail "the Cyrillic text and name are refused: $(cat "$work/cyrillic.txt")"
grep -q "^text: $inputs/cyrillic.txt: 2 lines, [0-9]* characters, in code page 1251 (character set 204)" "$work/cyrillic.txt" \
  || fail "the Cyrillic text is not in code page 1251: $(cat "$work/cyrillic.txt")"
cp "$work/tree/linux/program/banner.bmp" "$inputs/our-banner.bmp"

# Inputs that cannot work: what they are, the message's end, the exit code.
head -c 400 "$song" > "$inputs/cut.xm"
awk 'BEGIN { for (i = 0; i < 30; i++) print "A line of forty characters, give or take." }' > "$inputs/long.txt"
awk 'BEGIN { s = ""; for (i = 0; i < 12; i++) s = s "Wide words "; print s }' > "$inputs/wide.txt"
printf 'Ночь и café\n' > "$inputs/mixed.txt"
convert -size 40x200 xc:gray "$inputs/small.png"
refuse() {  # refuse CASE EXPECTED-MESSAGE-END EXPECTED-CODE SONG PICTURE ICON TEXT NAME
  case=$1 message=$2 code=$3
  shift 3
  "$make_program" "$@" "$work/refused" > "$work/refused.txt" 2> "$work/refused.err"
  status=$?
  echo "make_yours_test: $case: exit $status: $(cat "$work/refused.err")"
  [ $status = "$code" ] || fail "$case: exit code $status, not $code"
  grep -q -- "$message\$" "$work/refused.err" || fail "$case: no line ending \"$message\" (stderr: $(cat "$work/refused.err"))"
  [ -e "$work/refused" ] && fail "$case: something was written to OUT"
  rm -rf "$work/refused"
}
refuse "refused module" "song: $inputs/cut.xm: pattern 0 is cut short" 1 "$inputs/cut.xm" "" "" "" Nightfall
refuse "a text file as the picture" "picture: $inputs/about.txt: not a PNG, JPEG or BMP image" 1 \
  "" "$inputs/about.txt" "" "" Nightfall
refuse "a picture below a tenth of the banner" "picture: $inputs/small.png: 40 × 200 pixels, smaller than a tenth of 468 × 233" 1 \
  "" "$inputs/small.png" "" "" Nightfall
refuse "a text too long" "text: $inputs/long.txt: 1288 characters (line ends count two), over the 700 the program has room for" 1 \
  "" "" "" "$inputs/long.txt" Nightfall
refuse "a line wider than the box" "text: $inputs/wide.txt: line 1 is [0-9]* pixels wide, wider than the 264 a line of the box shows" 1 \
  "" "" "" "$inputs/wide.txt" Nightfall
refuse "a text in no one code page" "text: $inputs/mixed.txt: line 1, column 11: é (U+00E9) is in no Windows code page of one byte a character together with the rest" 1 \
  "" "" "" "$inputs/mixed.txt" Nightfall
refuse "a name no file can have" "name: Night/fall: holds / (U+002F), which a file name cannot hold" 1 "" "" "" "" Night/fall
refuse "a missing file" "icon: $inputs/none.png: no such file" 3 "" "" "$inputs/none.png" "" Nightfall
[ $failed = 0 ] && echo "make_yours_test: the program is made from the inputs given, and what cannot work is refused"
exit $failed
