// Starting and stopping the music. Called from one thread only (the
// program's main thread), never from the streaming thread.
#pragma once

#include <cstdint>

#include "song/song_records.h"

// The song playing; null when none.
extern SongRecord* currentSong;

// Stops whatever plays, then plays the module from the source of the kind in
// the low byte of flags (see SetupSource): a resource's name or number with
// the module instance holding it, a memory image with its length, or a file
// name. Non-zero once playing; 0 when the device can't be opened, the module
// is refused or memory runs out (nothing is then left allocated or open), or
// the streaming thread can't be started (the device then loops the 2 s it
// was given until the next stop). A null source only stops: the result is
// MusicStop's.
int32_t MusicStart(const void* source, uintptr_t value, uint32_t flags);

// Stops the music and gives the song back. Non-zero when a song was playing.
int32_t MusicStop();

// Ends the streaming thread, resets and closes the device, and gives back
// the ring and the mix buffer.
void StopOutput();
