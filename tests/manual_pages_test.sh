#!/bin/sh
# manual_pages_test.sh PLAY RENDER INFO MAN-FOLDER: each tool's manual page,
# as man shows it, against what the tool itself says: the synopsis is its
# usage, every option its --help names is a term of OPTIONS, the version is
# its --version's, and the page's sections are all there; for brantwell-play
# every key its help names is a term of KEYS. groff must not complain of
# any page (what lintian checks of the installed ones).
set -u
folder=$4
failed=0
fail() { echo "$name: $*" >&2; failed=1; }

# section TEXT NAME: the lines of one section of the shown page.
section() { printf '%s\n' "$1" | awk -v name="$2" '/^[A-Z][A-Z ]*$/ {inside = ($0 == name); next} inside'; }
# terms SECTION-TEXT: each term of a list (".TP"), one spelling a line. A
# term stands at the list's indent (7) with its description below it at 14,
# or, when short, beside it from column 15 on; split at ", ", the first word
# of each spelling.
terms() {
  printf '%s\n' "$1" | awk '
    function term(line) {
      if (line !~ /^       [^ ]/) return ""
      if (next_line ~ /^              [^ ]/) return substr(line, 8)
      if (substr(line, 15, 1) != " " && substr(line, 8, 7) ~ /^[^ ]+ +$/) return substr(line, 8, 7)
      return ""
    }
    NR > 1 {next_line = $0; t = term(previous); if (t != "") print t}
    {previous = $0}
    END {next_line = ""; t = term(previous); if (t != "") print t}' \
    | sed 's/ *$//; s/, /\n/g' | awk '{print $1}'
}
# help_keys HELP: the keys the help's paragraph on keys names: the key
# names among its words, and its words of one character (not "a", nor the
# "s" of "10 s").
help_keys() {
  printf '%s\n' "$1" | sed -n '/^Keys/,/^$/p' | sed 's/^Keys[^:]*://' | tr ',.;:()' '      ' | tr -s ' ' '\n' | awk '
    /^(Enter|Return|space|Space|Escape|Esc|Tab|Backspace|Delete|Home|End|left|right|up|down|Left|Right|Up|Down)$/ {print}
    length($0) == 1 && $0 != "a" && !(previous ~ /^[0-9]+$/) {print}
    {previous = $0}' | sort -u
}

for tool in "$1" "$2" "$3"; do
  name=$(basename "$tool")
  page=$folder/$name.1
  [ -f "$page" ] || { fail "no manual page $page"; continue; }
  complaints=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null)
  [ -z "$complaints" ] || fail "groff complains: $complaints"
  shown=$(LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null) || { fail "man cannot show $page"; continue; }
  help=$("$tool" --help)
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    printf '%s\n' "$shown" | grep -qx "$heading" || fail "no section $heading"
  done

  usage=$(printf '%s\n' "$help" | head -n 1 | sed 's/^usage: //')
  synopsis=$(section "$shown" SYNOPSIS | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
  [ "$synopsis" = "$usage" ] || fail "the synopsis is '$synopsis', the usage '$usage'"

  options=$(printf '%s\n' "$help" | grep -E '^ {1,8}-' | sed 's/^ *//; s/  .*//' | tr ',' '\n' | awk '{print $1}')
  [ -n "$options" ] || fail "no option found in --help"
  listed=$(terms "$(section "$shown" OPTIONS)")
  for option in $options; do
    printf '%s\n' "$listed" | grep -qxF -- "$option" || fail "$option of --help is not among the page's options"
  done
  for option in $listed; do
    printf '%s\n' "$options" | grep -qxF -- "$option" || fail "the page lists $option, which --help does not"
  done

  version=$("$tool" --version | awk '{print $2}')
  printf '%s\n' "$shown" | tail -n 1 | grep -q "^Brantwell $version " || fail "the page is not of version $version"

  keys=$(help_keys "$help")
  if [ "$name" = brantwell-play ]; then
    [ -n "$keys" ] || fail "no key found in --help"
    printf '%s\n' "$shown" | grep -qx KEYS || fail "no section KEYS"
  fi
  listed=$(terms "$(section "$shown" KEYS)")
  for key in $keys; do
    printf '%s\n' "$listed" | grep -qxF -- "$key" || fail "the key $key of --help is not among the page's keys"
  done
  [ $failed -eq 0 ] && echo "$name: $(echo $options | wc -w) spellings of options$( [ -n "$keys" ] && echo ", keys $(echo $keys)") in the page"
done
exit $failed
