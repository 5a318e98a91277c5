/* A program that plays a module file for a moment through MusicStart and
 * MusicStop alone: the device path, and nothing of the engine. */
#include <brantwell/player.h>

int main(int argc, char** argv) {
  if (argc != 2 || !MusicStart(argv[1], 0, MUSIC_FROM_FILE)) return 1;
  return MusicStop() ? 0 : 1;
}
