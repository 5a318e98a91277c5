/* play_embedded: plays the module built into the program as a byte array
 * (the memory source) until Enter is pressed. The array is generated at
 * build time from a module file by embed_module.cmake. */
#include <stdint.h>
#include <stdio.h>

#include <brantwell/player.h>

extern const unsigned char embeddedSong[];
extern const unsigned long embeddedSongBytes;

int main(void) {
  if (!MusicStart(embeddedSong, (uintptr_t)embeddedSongBytes, MUSIC_FROM_MEMORY)) {
    fputs("play_embedded: cannot play the song\n", stderr);
    return 1;
  }
  puts("Playing the embedded song. Press Enter to stop.");
  fflush(stdout);
  while (getchar() != '\n' && !feof(stdin)) {
  }
  MusicStop();
  return 0;
}
