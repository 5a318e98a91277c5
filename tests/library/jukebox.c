/* A shared library of a user's that plays modules through the static
 * Brantwell archive it links. */
#include <brantwell/player.h>

int JukeboxPlay(const char* path) { return MusicStart(path, 0, MUSIC_FROM_FILE) != 0; }

void JukeboxStop(void) { MusicStop(); }
