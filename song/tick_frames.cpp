// Tick lengths at any output rate, for the players that render at rates
// other than the device's 44,100 (the program, at 44,100 only, leaves this
// object out).
#include "song/song_records.h"

uint32_t NextTickFrames(SongRecord* song) {
  uint32_t rate = OutputRateOf(song);
  if (rate == OUTPUT_RATE) return song->samplesPerTick != 0 ? song->samplesPerTick : 1;
  // A tick is 5 × rate ÷ (2 × BPM) frames. A carry left at another tempo
  // counts in that tempo's units; it stays below one frame either way.
  uint32_t twiceBpm = 2 * (song->bpm == 0 ? 1 : song->bpm);
  uint32_t sum = 5 * rate + song->tickCarry;
  uint32_t frames = sum / twiceBpm;
  song->tickCarry = sum % twiceBpm;
  return frames != 0 ? frames : 1;
}
