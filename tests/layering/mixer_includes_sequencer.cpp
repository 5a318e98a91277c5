// Must not build: the mixer knows voices and samples, never the channels of
// the sequencer above it.
#include "sequencer/track_channel.h"
