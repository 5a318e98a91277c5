// Where a song, played from its start, first comes back to a row it has
// played: the end of one pass through it. A row replayed by a pattern loop
// that was running when the row began is part of the pass.
#pragma once

#include <cstdint>

#include "song/song_records.h"

constexpr int PASS_ROW_BITS = 8;

struct PassWatch {
  uint8_t played[ORDER_TABLE_SIZE][MAX_PATTERN_ROWS / PASS_ROW_BITS];
};

// Starts watching a song at its start (PreparePlay has just put it there):
// no row is played yet.
void StartPassWatch(PassWatch* watch);

// Called before every tick the song plays: true when the tick begins a row
// the pass has played (and that row was not begun inside a pattern loop
// then running), which ends the pass before that tick. The tick's row is
// marked as played.
bool TickEndsPass(PassWatch* watch, const SongRecord* song);

// A pass has just ended before a tick that goes on: the next pass begins
// with that tick's row, the only one it has played.
void StartNextPass(PassWatch* watch, const SongRecord* song);

// The order and row the tick about to play belongs to; on a row's first
// tick, the row it moves to.
void UpcomingRow(const SongRecord* song, int32_t* order, int32_t* row);

// Longest pass followed: a song that never comes back to a played row is
// cut here.
constexpr int64_t PASS_CAP_SECONDS = 30 * 60;

struct PassLength {
  int64_t frames;     // the pass's length, at most the cap
  int64_t loopFrame;  // where in the pass play goes on after it; 0 when capped
  int32_t loopOrder;  // the order and row it goes on from
  int32_t loopRow;
  bool capped;        // no return to a played row within the cap
};

// Measures the song's pass with the sequencer alone (which costs little
// without mixing) at the song's output rate, up to capFrames frames (and a
// million ticks), with
// watch as its scratch; the song is left to be prepared again (PrepareReplay)
// before it plays. The frames are those a render of the song counts.
PassLength MeasurePass(SongRecord* song, int64_t capFrames, PassWatch* watch);
