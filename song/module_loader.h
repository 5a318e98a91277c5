// The XM loader: turns the module behind the current song source into the
// song records, unpacking patterns and converting every sample to 16-bit
// frames with its guard frame, once, at load time.
#pragma once

#include "song/song_records.h"

// Longest sample the loader holds, 2 GB of 16-bit frames; it keeps every
// play position and step sum of the mixer within 64 bits.
constexpr uint32_t MAX_SAMPLE_FRAMES = 1u << 30;

// song: zero-filled; the source is open at the module's first byte. Non-zero
// when the song loaded. On failure whatever was built stays attached to song,
// for ReleaseSong, and loadFailure (song/load_failure.h) says why. A module
// is refused when its first four bytes are not "Exte", its header or a
// pattern is cut short, an instrument has more than 16 samples, a pattern
// has more than MAX_PATTERN_ROWS rows, a sample more than MAX_SAMPLE_FRAMES,
// or memory runs out. What is cut short further on still loads: sample data
// keeps the frames present, and an instrument whose header or sample headers
// the file does not fully hold is blank (no samples), with every one after it.
int ReadModule(SongRecord* song);

// Where the last load found each instrument's header in the module (its
// instrument count of them), for a reader of the names it passes over.
extern int64_t loadedInstrumentAt[MAX_INSTRUMENTS];
