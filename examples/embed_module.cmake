# cmake -DMODULE=song.xm -DOUTPUT=song.c -P embed_module.cmake: writes the
# module's bytes as the C array embeddedSong, with embeddedSongBytes.
file(READ "${MODULE}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${hex}")
string(REPEAT "0x..," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n  " array "${array}")
file(WRITE "${OUTPUT}" "/* Generated from ${MODULE}; do not edit. */
const unsigned char embeddedSong[] = {
  ${array}
};
const unsigned long embeddedSongBytes = ${bytes};
")
