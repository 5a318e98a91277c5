// The engine's exact seek: to a frame, a time, or an order and row. The
// song goes back to its start for a frame behind the current block and moves
// on from where it is otherwise; whole blocks before the target are played
// without a sound (the sequencer and the voices' bookkeeping alone), and the
// block holding the target is mixed, so every byte after the seek is the one
// a render from the start gives there.
#include "player/engine_song.h"
#include "player/pass_watch.h"
#include "player/play_state.h"
#include "sequencer/sequencer.h"

namespace {

// The first frame of the row as the song's first pass reaches it, or -1.
int64_t FrameOfRow(MusicSong* m, int32_t order, int32_t row) {
  SongRecord* song = m->song;
  PrepareReplay(song);
  StartPassWatch(&m->watch);
  int64_t cap = m->facts.passFrames;
  for (int64_t frame = 0; frame < cap;) {
    if (song->tick == 0) {
      int32_t nextOrder, nextRow;
      UpcomingRow(song, &nextOrder, &nextRow);
      if (nextOrder == order && nextRow == row) return frame;
    }
    frame += NextTickFrames(song);
    AdvanceTick(song);
  }
  return -1;
}

}  // namespace

int64_t MusicSeekFrame(MusicSong* m, int64_t frame) {
  if (m == nullptr) return 0;
  if (frame < 0) frame = 0;
  int64_t farthest = SEEK_CAP_SECONDS * m->facts.rate;  // a seek never takes long, even on a song for ever
  if (frame > farthest) frame = farthest;
  EngineBlock* b = &m->block;
  if (frame >= b->start && frame < b->start + b->frames) {  // within the block at hand
    b->read = static_cast<int32_t>(frame - b->start);
    return frame;
  }
  if (frame < b->start + b->frames) RewindEngineSong(m);
  while (!m->ended && m->nextBlockStart + BLOCK_FRAMES <= frame) RenderEngineBlock(m, false);
  RenderEngineBlock(m, true);
  int64_t into = frame - b->start;
  b->read = static_cast<int32_t>(into < b->frames ? into : b->frames);
  return b->start + b->read;
}

int64_t MusicSeekSeconds(MusicSong* m, double seconds) {
  if (m == nullptr) return 0;
  if (!(seconds > 0.0)) seconds = 0.0;  // NaN too
  if (seconds > SEEK_CAP_SECONDS) seconds = SEEK_CAP_SECONDS;
  return MusicSeekFrame(m, static_cast<int64_t>(seconds * m->facts.rate));
}

int64_t MusicSeekOrder(MusicSong* m, int32_t order, int32_t row) {
  if (m == nullptr) return -1;
  SongRecord* song = m->song;
  if (order < 0 || order >= song->songLength || order >= ORDER_TABLE_SIZE || row < 0 || row >= RowCountAt(song, order))
    return -1;
  int64_t frame = FrameOfRow(m, order, row);
  m->jumpOrder = -1;
  if (frame >= 0) {
    RewindEngineSong(m);
    return MusicSeekFrame(m, frame);
  }
  // Never reached from the start: a jump there from the start, which a
  // position jump would make; the time line begins there, its frames
  // counted from 0 (and a seek back goes back to that jump).
  m->jumpOrder = order;
  m->jumpRow = row;
  RewindEngineSong(m);
  return 0;
}
