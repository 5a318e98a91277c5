// Starting and stopping the music: MusicStart and MusicStop, declared with
// their contract in the public header. Called from one thread only (the
// program's main thread), never from the streaming thread.
#pragma once

#include <brantwell/player.h>

#include <cstdint>

#include "song/load_failure.h"
#include "platform/platform.h"
#include "song/song_records.h"

// The song playing; null when none.
extern SongRecord* currentSong;

// How MusicStop gives back the song playing once the output has stopped:
// null for ReleaseSong (MusicStart's own song); a device path that plays a
// song held elsewhere sets its own. MusicStop clears it and the output's
// renderSlot.
extern void (*releasePlaying)(SongRecord* song);

// The device is open and currentSong set: takes the ring and the mix
// buffer, renders the whole ring, starts the device looping it and the
// streaming thread. 1 once it plays; else 0, with startFailure set (and all
// stopped and given back when memory ran out).
int32_t StartStreaming();

// The public code of a device that did not open; 0.
int32_t DeviceFailed(MMRESULT opened);

// Clears startFailure, as each start does first.
void ClearStartFailure();

// Sets startFailure's code; 0.
int32_t Failed(int32_t code);

// Ends the streaming thread, resets and closes the device, and gives back
// the ring and the mix buffer.
void StopOutput();

// Why the last MusicStart failed, for MusicLastFailure: the public code, and
// the loader's record when it was the load that failed (else its reason is
// LOAD_NOT_RUN).
struct StartFailure {
  int32_t code;
  LoadFailure load;
  bool device;  // the memory that ran out was the device's own
  const char* text;  // when not null, the line itself (an engine song's open said it)
};
extern StartFailure startFailure;
