// The opening phrase of a song's melody, read from its patterns for the
// piano roll on the program's banner.
#pragma once

#include <cstdint>
#include <vector>

#include "song/song_records.h"

constexpr int32_t PHRASE_WINDOW_ROWS = 128;  // the rows the melody is looked for in
constexpr int32_t PHRASE_NOTES = 16;         // the most notes a phrase holds
constexpr int32_t MAX_NOTE_ROWS = 16;        // a note that nothing ends is held this long

struct PhraseNote {
  int32_t row;     // from the phrase's first row
  int32_t length;  // rows, at least 1
  uint8_t note;    // 1..96
};

struct Phrase {
  int32_t channel;  // the melody channel; -1 when the song has no notes
  int32_t rows;     // rows from the first note's start to the last note's end
  std::vector<PhraseNote> notes;  // by row
};

// The phrase is looked for in a window that starts at the first row of the
// song (in order-table order) holding a note and runs for PHRASE_WINDOW_ROWS
// rows at most, on through the following order positions. Its melody
// channel is the one playing the most different notes there (a drum track
// repeats a few), then the one with the most notes, then the lowest. The
// phrase is that channel's first PHRASE_NOTES notes in the window. A note
// lasts until its channel's next note or key-off, at most MAX_NOTE_ROWS and
// not past the window.
Phrase FindMelodyPhrase(const SongRecord* song);
