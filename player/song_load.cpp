/*
 * Takes the record before opening the source, so the early return has nothing to close; past that
 * point success and refusal both reach Close.
 */
#include "player/song_load.h"

#include "platform/platform.h"
#include "player/song_sources.h"
#include "song/module_loader.h"

SongRecord* LoadSong(const void* sourceArgument) {
  SongRecord* song = static_cast<SongRecord*>(LocalAlloc(LMEM_ZEROINIT, sizeof(SongRecord)));
  if (song == nullptr) return nullptr;
  sourceOps.Open(sourceArgument);
  int loaded = ReadModule(song);
  if (!loaded) {
    ReleaseSong(song);
    song = nullptr;
  }
  sourceOps.Close();
  return song;
}
