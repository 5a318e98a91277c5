/*
 * Copies the song's position fields into a snapshot and scans the channels for a loop count still
 * above zero, changing nothing in the song it reads.
 */
#include "sequencer/play_position.h"

#include "sequencer/play_record.h"

namespace {
bool PatternLoopRunning(const SongRecord* song) {
  for (int32_t c = 0; c < song->channelCount; c++)
    if (song->play->channels[c].loopCount > 0) return true;
  return false;
}
}  // namespace

PlayPosition PlayPositionOf(const SongRecord* song) {
  int32_t order = song->orderPosition;
  int32_t pattern = order >= 0 && order < ORDER_TABLE_SIZE ? song->orderTable[order] : -1;
  return {order, pattern, song->row, song->tick, song->speed, song->bpm, PatternLoopRunning(song)};
}
