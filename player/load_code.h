// The public code of a failed load, shared by MusicStart and the engine.
#pragma once

#include <cstdint>

#include "song/load_failure.h"

// The loader's reason (failure, as the load left it) as the public code; a
// source that names nothing is MUSIC_NOT_FOUND. No load ran when the song
// record itself could not be taken: then *failure becomes the out-of-memory
// refusal for that record.
int32_t PublicLoadCode(LoadFailure* failure);
