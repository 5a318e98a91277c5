// Loading a song from the current source into a new song record.
#pragma once

#include "song/song_records.h"

// Takes a zero-filled song record with its play's channels and voices (one
// block, which ReleaseSong gives back), opens the current source with
// source, reads the module, closes the source. The song on success; null
// when the module is refused or memory runs out, with everything given back.
SongRecord* LoadSong(const void* source);
