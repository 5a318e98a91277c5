// The sequencer's tick driver: AdvanceTick plays one tick of the song, a row
// start on a row's first tick and the later-tick effects on the others.
#pragma once

#include "song/song_records.h"

void AdvanceTick(SongRecord* song);

// Tick-0 processing of the current row, for every channel.
void RowStart(SongRecord* song);

// The work of every later tick of the row, for every channel.
void TickEffects(SongRecord* song);
