// Where a song, played from its start, first comes back to a row it has
// played: the end of one pass through it. A row replayed by a pattern loop
// that was running when the row began is part of the pass.
#pragma once

#include <cstdint>

#include "player/tool_access.h"

constexpr int ONCE_THROUGH_ROW_BITS = 8;

struct OnceThroughWatch {
  int32_t tickBefore;  // the song's tick counter before the tick being watched
  bool loopBefore;     // a pattern loop was running before that tick
  uint8_t played[ORDER_TABLE_SIZE][MAX_PATTERN_ROWS / ONCE_THROUGH_ROW_BITS];
};

// Starts watching a song PreparePlay has just set at its start.
void StartOnceThrough(OnceThroughWatch* watch, const SongRecord* song);

// Called after every tick the song plays (the output stream's tick
// observer): the number of the tick just played (0: a row's first tick) in
// *tickPlayed, and true when that tick begins a row the pass has played.
bool TickEndsPass(OnceThroughWatch* watch, const SongRecord* song, int32_t* tickPlayed);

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
// without mixing), up to capFrames frames; the song is left to be prepared
// again before it plays. The frames are those a render of the song counts.
PassLength MeasurePass(SongRecord* song, int64_t capFrames);
