// A read-only view of where the song stands, for tools that watch it play
// (a trace, a stop after one pass).
#pragma once

#include <cstdint>

#include "song/song_records.h"

struct PlayPosition {
  int32_t order;            // the order position
  int32_t pattern;          // the pattern at that position; −1 outside the order table
  int32_t row;
  int32_t tick;             // the song's tick counter: the tick that plays next
  int32_t speed;
  uint32_t bpm;             // the tempo last set
  bool patternLoopRunning;  // a channel is repeating a pattern loop
};

PlayPosition PlayPositionOf(const SongRecord* song);
