// Must not build: the player's layers cannot see the test machinery, which
// ships in no library of theirs.
#include "platform/testing/system_watch.h"
