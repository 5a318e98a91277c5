// Starting and stopping the music: MusicStart and MusicStop, declared with
// their contract in the public header. Called from one thread only (the
// program's main thread), never from the streaming thread.
#pragma once

#include <brantwell/player.h>

#include <cstdint>

#include "song/load_failure.h"
#include "song/song_records.h"

// The song playing; null when none.
extern SongRecord* currentSong;

// Ends the streaming thread, resets and closes the device, and gives back
// the ring and the mix buffer.
void StopOutput();

// Why the last MusicStart failed, for MusicLastFailure: the public code, and
// the loader's record when it was the load that failed (else its reason is
// LOAD_NOT_RUN).
struct StartFailure {
  int32_t code;
  LoadFailure load;
};
extern StartFailure startFailure;
