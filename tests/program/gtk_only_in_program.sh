#!/bin/sh
# gtk_only_in_program.sh PROGRAM OTHER...: the program loads GTK 3, and none
# of the other executables (the player's tools and tests) does.
program=$1
shift
ldd "$program" | grep -q 'libgtk-3' || { echo "$program does not load GTK 3" >&2; exit 1; }
for other in "$@"; do
  if ldd "$other" | grep -q 'libgtk-3\|libgdk-3'; then
    echo "$other loads GTK 3" >&2
    exit 1
  fi
done
echo "GTK 3 is loaded by $(basename "$program") alone of the $(($# + 1)) executables"
