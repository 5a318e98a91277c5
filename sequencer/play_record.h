// What one play of a song keeps beside the song's play position: its
// channels, its voices and its cache of pitches. Each play has its own, so
// that any number of songs play at once, on any threads, each exactly as it
// plays alone.
#pragma once

#include <cstdint>

#include "mixer/mix_voice.h"
#include "sequencer/pitch.h"
#include "sequencer/track_channel.h"

// One linear-scale rate by its exact input (VoiceUpdate's cache).
struct LinearRateMemo {
  int64_t units;
  int32_t rate;
  bool known;
};
constexpr int RATE_MEMO_BITS = 10;

struct PlayRecord {
  TrackChannel channels[CHANNEL_COUNT];
  VoiceSet voices;
  LinearRateMemo rateMemo[1 << RATE_MEMO_BITS];
  SemitonePeriodMemo semitones;
};
