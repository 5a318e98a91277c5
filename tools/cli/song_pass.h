// One pass through a song: it ends where play comes back to a row it has
// already played, at the first tick of that row, unless a pattern loop was
// running when the row began (its repeats are part of the song). The tools
// follow a pass tick by tick while they render, and measure one ahead with
// the sequencer alone, which costs little without mixing.
#pragma once

#include <cstdint>

#include "player/tool_access.h"

// Longest pass followed: a song that never comes back to a played row is
// cut here.
constexpr int64_t PASS_CAP_SECONDS = 30 * 60;

struct SongPass {
  int32_t tickBefore;  // the song's tick counter before the tick being seen
  bool loopBefore;     // a pattern loop was running before that tick
  int32_t tickPlayed;  // the tick the last PassTick saw played (0: a row's first)
  int64_t loopFrame;   // once ended: the frame at which the row come back to was first played
  int32_t firstFrame[ORDER_TABLE_SIZE][MAX_PATTERN_ROWS];  // -1: not played yet
};

// From the song's start, as ToolPrepareSong or ToolRenderStart leave it.
void PassStart(SongPass* pass, const SongRecord* song);

// After every tick, with the output frame at which the tick began: true when
// it comes back to a played row, the pass having ended where it begins.
bool PassTick(SongPass* pass, const SongRecord* song, int64_t frame);

struct PassLength {
  int64_t frames;     // the pass's length, at most the cap
  int64_t loopFrame;  // where play goes on after it; 0 when capped
  int32_t loopOrder;  // the order and row it goes on from
  int32_t loopRow;
  bool capped;        // no return to a played row within the cap
};

// Measures the song's pass with the sequencer alone, up to capFrames; the
// song is left to be prepared again before it plays.
PassLength MeasurePass(SongRecord* song, int64_t capFrames);
