#include "tools/cli/once_through.h"

#include <cstring>

namespace {

// Marks the song's current order and row as played; true if it already was.
bool MarkPlayed(OnceThroughWatch* watch, const SongRecord* song) {
  PlayPosition at = PlayPositionOf(song);
  int32_t order = at.order, row = at.row;
  if (order < 0 || order >= ORDER_TABLE_SIZE || row < 0 || row >= MAX_PATTERN_ROWS) return false;
  uint8_t* bits = &watch->played[order][row / ONCE_THROUGH_ROW_BITS];
  uint8_t mask = static_cast<uint8_t>(1u << (row % ONCE_THROUGH_ROW_BITS));
  bool before = (*bits & mask) != 0;
  *bits = static_cast<uint8_t>(*bits | mask);
  return before;
}

}  // namespace

void StartOnceThrough(OnceThroughWatch* watch, const SongRecord* song) {
  std::memset(watch, 0, sizeof *watch);
  PlayPosition now = PlayPositionOf(song);
  watch->tickBefore = now.tick;
  watch->loopBefore = now.patternLoopRunning;
}

// The tick counter before the call is the number of the tick just played,
// so it is kept from the previous call; the position the tick played is the
// song's order and row as they stand now.
bool TickEndsPass(OnceThroughWatch* watch, const SongRecord* song, int32_t* tickPlayed) {
  *tickPlayed = watch->tickBefore;
  bool loopBefore = watch->loopBefore;
  PlayPosition now = PlayPositionOf(song);
  watch->tickBefore = now.tick;
  watch->loopBefore = now.patternLoopRunning;
  return *tickPlayed == 0 && MarkPlayed(watch, song) && !loopBefore;
}

namespace {

OnceThroughWatch measured;  // MeasurePass's own, too large for the stack

// Plays the song from its start with the sequencer alone until a tick ends
// the pass, or, with an order and row given, until the first tick of that
// row; the frame at which that tick begins, or capFrames.
int64_t RunPass(SongRecord* song, int64_t capFrames, int32_t order, int32_t row) {
  ToolPrepareSong(song);
  StartOnceThrough(&measured, song);
  for (int64_t frame = 0; frame < capFrames;) {
    uint32_t length = ToolPlayTick(song);
    int32_t tickPlayed;
    bool ends = TickEndsPass(&measured, song, &tickPlayed);
    PlayPosition at = PlayPositionOf(song);
    if (order < 0 ? ends : tickPlayed == 0 && at.order == order && at.row == row) return frame;
    frame += length;
  }
  return capFrames;
}

}  // namespace

PassLength MeasurePass(SongRecord* song, int64_t capFrames) {
  int64_t frames = RunPass(song, capFrames, -1, -1);
  if (frames >= capFrames) return PassLength{capFrames, 0, 0, 0, true};
  PlayPosition end = PlayPositionOf(song);
  int64_t loopFrame = RunPass(song, frames, end.order, end.row);
  return PassLength{frames, loopFrame < frames ? loopFrame : 0, end.order, end.row, false};
}
