// Loading a song from the current source into a new song record.
#pragma once

#include "sequencer/play_record.h"
#include "song/song_records.h"

// The play's channels and voices come in the same block, right after the
// song record, and go back with it.
struct SongAndPlay {
  SongRecord song;
  PlayRecord play;
};

// Takes a zero-filled song record with its play's channels and voices (one
// block, which ReleaseSong gives back), opens the current source with
// source, reads the module, closes the source. The song on success; null
// when the module is refused or memory runs out, with everything given back.
SongRecord* LoadSong(const void* source);
