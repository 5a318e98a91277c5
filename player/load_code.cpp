/*
 * Turns the loader's refusal into a public result code, checking the missing-source flag before
 * the reason.
 */
#include "player/load_code.h"

#include <brantwell/player.h>

#include "player/song_sources.h"
#include "player/song_load.h"

int32_t PublicLoadCode(LoadFailure* failure) {
  if (sourceMissing) return MUSIC_NOT_FOUND;
  switch (failure->reason) {
    case REFUSED_NOT_XM: return MUSIC_NOT_XM;
    case REFUSED_HEADER_CUT:
    case REFUSED_PATTERN_CUT: return MUSIC_CUT_SHORT;
    case REFUSED_TOO_MANY_SAMPLES:
    case REFUSED_TOO_LARGE: return MUSIC_TOO_LARGE;
    case REFUSED_READ_FAILED: return MUSIC_READ_FAILED;
    // Were the reason left at LOAD_NOT_RUN, DescribeStartFailure would blame the output buffers
    // instead of the song record.
    case LOAD_NOT_RUN:
      *failure = LoadFailure{REFUSED_OUT_OF_MEMORY, QUANTITY_NONE, -1, 0, -1, sizeof(SongAndPlay)};
      return MUSIC_OUT_OF_MEMORY;
    default: return MUSIC_OUT_OF_MEMORY;
  }
}
