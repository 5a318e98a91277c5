#include "tools/cli/song_pass.h"

#include <cstring>

namespace {
SongPass measured;  // MeasurePass's own, too large for the stack
}  // namespace

void PassStart(SongPass* pass, const SongRecord* song) {
  PlayPosition now = PlayPositionOf(song);
  pass->tickBefore = now.tick;
  pass->loopBefore = now.patternLoopRunning;
  pass->tickPlayed = 0;
  pass->loopFrame = 0;
  std::memset(pass->firstFrame, 0xFF, sizeof pass->firstFrame);
}

// The tick counter before the call is the number of the tick just played
// (0: the row's first tick), so it is kept from the previous call. The
// position the tick played is the song's order and row as they stand now.
bool PassTick(SongPass* pass, const SongRecord* song, int64_t frame) {
  PlayPosition now = PlayPositionOf(song);
  pass->tickPlayed = pass->tickBefore;
  bool loopBefore = pass->loopBefore;
  pass->tickBefore = now.tick;
  pass->loopBefore = now.patternLoopRunning;
  if (pass->tickPlayed != 0) return false;
  if (now.order < 0 || now.order >= ORDER_TABLE_SIZE || now.row < 0 || now.row >= MAX_PATTERN_ROWS) return false;
  int32_t* first = &pass->firstFrame[now.order][now.row];
  if (*first < 0) {
    *first = frame < INT32_MAX ? static_cast<int32_t>(frame) : INT32_MAX;
    return false;
  }
  if (loopBefore) return false;
  pass->loopFrame = *first;
  return true;
}

PassLength MeasurePass(SongRecord* song, int64_t capFrames) {
  ToolPrepareSong(song);
  PassStart(&measured, song);
  for (int64_t frame = 0; frame < capFrames;) {
    uint32_t length = ToolPlayTick(song);
    if (PassTick(&measured, song, frame)) {
      PlayPosition at = PlayPositionOf(song);
      return PassLength{frame, measured.loopFrame, at.order, at.row, false};
    }
    frame += length;
  }
  return PassLength{capFrames, 0, 0, 0, true};
}
