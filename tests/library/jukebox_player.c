/* jukebox_player MODULE.xm: plays a module through the user's shared
 * library (jukebox.c) until Enter is pressed. */
#include <stdio.h>

int JukeboxPlay(const char* path);
void JukeboxStop(void);

int main(int argc, char** argv) {
  if (argc != 2 || !JukeboxPlay(argv[1])) {
    fputs("jukebox_player: cannot play it\n", stderr);
    return 1;
  }
  puts("Playing through the jukebox library. Press Enter to stop.");
  fflush(stdout);
  while (getchar() != '\n' && !feof(stdin)) {
  }
  JukeboxStop();
  return 0;
}
