/* play_resource: plays the module among the program's own resources (the
 * resource source) until Enter is pressed. The resource script
 * play_resource.rc names it; brantwell_add_resources embeds the script's
 * resources in the program, on Linux as on Windows. */
#include <stdio.h>

#include <brantwell/player.h>

int main(void) {
  const char* why = "";
  /* The resource named SONG of the program itself (module instance 0). */
  if (!MusicStart("SONG", 0, MUSIC_FROM_RESOURCE)) {
    MusicLastFailure(&why);
    fprintf(stderr, "play_resource: cannot play the song: %s\n", why);
    return 1;
  }
  puts("Playing the song among the program's resources. Press Enter to stop.");
  fflush(stdout);
  while (getchar() != '\n' && !feof(stdin)) {
  }
  MusicStop();
  return 0;
}
