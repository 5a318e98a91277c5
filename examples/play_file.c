/* play_file MODULE.xm: plays a module file until Enter is pressed, with
 * nothing but the installed Brantwell header and library. */
#include <stdio.h>

#include <brantwell/player.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: play_file MODULE.xm\n", stderr);
    return 2;
  }
  if (!MusicStart(argv[1], 0, MUSIC_FROM_FILE)) {
    const char* why = "";
    MusicLastFailure(&why);
    fprintf(stderr, "play_file: %s: cannot play it: %s\n", argv[1], why);
    return 1;
  }
  printf("Playing %s. Press Enter to stop.\n", argv[1]);
  fflush(stdout);
  while (getchar() != '\n' && !feof(stdin)) {
  }
  MusicStop();
  return 0;
}
