// Must not build: the loader reads through its own source contract and
// cannot see the player's sources above it.
#include "player/song_sources.h"
