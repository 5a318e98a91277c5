/* A program that calls MusicStop alone: what it links of the archive is
 * what the device path's stop needs. */
#include <brantwell/player.h>

int main(void) { return MusicStop(); }
