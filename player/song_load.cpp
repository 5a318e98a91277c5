/*
 * Takes one zeroed block for song and play, links the two, and reads the module between the
 * source's Open and Close, on refusal too.
 */
#include "player/song_load.h"

#include "platform/platform.h"
#include "player/song_sources.h"
#include "song/module_loader.h"

SongRecord* LoadSong(const void* sourceArgument) {
  SongAndPlay* both = static_cast<SongAndPlay*>(LocalAlloc(LMEM_ZEROINIT, sizeof(SongAndPlay)));
  if (both == nullptr) return nullptr;
  SongRecord* song = &both->song;
  song->play = &both->play;
  sourceOps.Open(sourceArgument);
  int loaded = ReadModule(song);
  if (!loaded) {
    ReleaseSong(song);
    song = nullptr;
  }
  sourceOps.Close();
  return song;
}
