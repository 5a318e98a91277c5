// A play from the start of a song already played (measured, rendered, or
// played to a point and started again); an object of its own, which the
// program, loading its song for each play, leaves out.
#include "player/play_state.h"

void PrepareReplay(SongRecord* song) {
  RestoreLoadedSamples(song);
  PreparePlay(song);
}
