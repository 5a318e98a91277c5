// Must not build: the player's layers cannot see the window system, which
// only the program links.
#include "platform/window.h"
