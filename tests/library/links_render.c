/* A program that renders a module file once through by the engine's open,
 * render and close alone, and says how many frames it gave. */
#include <stdio.h>

#include <brantwell/engine.h>

int main(int argc, char** argv) {
  int16_t frames[2 * 1024];
  int32_t got;
  long total = 0;
  MusicSong* song = argc == 2 ? MusicOpen(argv[1], 0, MUSIC_FROM_FILE, 0, NULL) : NULL;
  if (song == NULL) return 1;
  while ((got = MusicRender(song, frames, 1024)) > 0) total += got;
  MusicClose(song);
  printf("%ld\n", total);
  return 0;
}
