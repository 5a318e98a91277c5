#include "player/pass_watch.h"

#include <cstring>

#include "player/play_state.h"
#include "sequencer/play_position.h"
#include "sequencer/sequencer.h"

namespace {

// Marks the order and row as played; true if they already were.
bool MarkPlayed(PassWatch* watch, int32_t order, int32_t row) {
  if (order < 0 || order >= ORDER_TABLE_SIZE || row < 0 || row >= MAX_PATTERN_ROWS) return false;
  uint8_t* bits = &watch->played[order][row / PASS_ROW_BITS];
  uint8_t mask = static_cast<uint8_t>(1u << (row % PASS_ROW_BITS));
  bool before = (*bits & mask) != 0;
  *bits = static_cast<uint8_t>(*bits | mask);
  return before;
}

}  // namespace

void UpcomingRow(const SongRecord* song, int32_t* order, int32_t* row) {
  *order = song->orderPosition;
  *row = song->row;
  if (song->tick != 0) return;
  if (song->nextOrder >= 0) *order = song->nextOrder;
  if (song->nextRow >= 0) *row = song->nextRow;
}

void StartPassWatch(PassWatch* watch) { std::memset(watch->played, 0, sizeof watch->played); }

bool TickEndsPass(PassWatch* watch, const SongRecord* song) {
  if (song->tick != 0) return false;
  bool loopRunning = PlayPositionOf(song).patternLoopRunning;
  int32_t order, row;
  UpcomingRow(song, &order, &row);
  return MarkPlayed(watch, order, row) && !loopRunning;
}

void StartNextPass(PassWatch* watch, const SongRecord* song) {
  StartPassWatch(watch);
  int32_t order, row;
  UpcomingRow(song, &order, &row);
  MarkPlayed(watch, order, row);
}

namespace {

// Ticks a pass is followed for at most: five times the 183,600 of 30
// minutes at 255 BPM; a song of far faster ticks (a header's BPM can say
// 32,767) is measured as one cut at the 30 minutes all the same, so that
// measuring never takes long.
constexpr int64_t PASS_CAP_TICKS = 1000000;

// Plays the song from its start with the sequencer alone until a tick would
// end the pass, or, with an order and row given, until the first tick of
// that row; the frame at which that tick begins, or capFrames (also when
// the ticks run out first).
int64_t RunPass(SongRecord* song, int64_t capFrames, int32_t order, int32_t row, PassWatch* watch) {
  PrepareReplay(song);
  StartPassWatch(watch);
  int64_t ticks = 0;
  for (int64_t frame = 0; frame < capFrames; ticks++) {
    if (ticks == PASS_CAP_TICKS) return capFrames;
    if (order < 0) {
      if (TickEndsPass(watch, song)) return frame;
    } else if (song->tick == 0) {
      int32_t nextOrder, nextRow;
      UpcomingRow(song, &nextOrder, &nextRow);
      if (nextOrder == order && nextRow == row) return frame;
    }
    frame += NextTickFrames(song);
    AdvanceTick(song);
  }
  return capFrames;
}

}  // namespace

PassLength MeasurePass(SongRecord* song, int64_t capFrames, PassWatch* watch) {
  int64_t frames = RunPass(song, capFrames, -1, -1, watch);
  if (frames >= capFrames) return PassLength{capFrames, 0, 0, 0, true};
  int32_t endOrder, endRow;
  UpcomingRow(song, &endOrder, &endRow);
  int64_t loopFrame = RunPass(song, frames, endOrder, endRow, watch);
  return PassLength{frames, loopFrame < frames ? loopFrame : 0, endOrder, endRow, false};
}
