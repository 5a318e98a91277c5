// What the engine tells of a song: where it is, its facts, and its
// instruments and samples as loaded.
#include <cstring>

#include "player/engine_song.h"

namespace {

// Instruments are numbered from 1 but stored from index 0, so callers subtract 1 only once this
// holds.
bool InstrumentThere(const MusicSong* m, int32_t instrument) {
  return m != nullptr && instrument >= 1 && instrument <= m->facts.instruments;
}

}  // namespace

int32_t MusicGetPosition(const MusicSong* song, MusicPosition* position) {
  if (position == nullptr) return 0;
  if (song == nullptr) {
    std::memset(position, 0, sizeof *position);
    return 0;
  }
  *position = EnginePositionNow(song);
  return 1;
}

int32_t MusicGetFacts(const MusicSong* song, MusicFacts* facts) {
  if (facts == nullptr) return 0;
  if (song == nullptr) {
    std::memset(facts, 0, sizeof *facts);
    return 0;
  }
  *facts = song->facts;
  return 1;
}

const char* MusicInstrumentName(const MusicSong* song, int32_t instrument) {
  // The name lies in the song's own memory, so the pointer is good only until MusicClose frees it.
  return InstrumentThere(song, instrument) ? song->instruments[instrument - 1].name : nullptr;
}

int32_t MusicInstrumentSamples(const MusicSong* song, int32_t instrument) {
  return InstrumentThere(song, instrument) ? song->instruments[instrument - 1].samples : 0;
}

int32_t MusicGetSample(const MusicSong* song, int32_t instrument, int32_t sample, MusicSampleFacts* facts) {
  if (facts == nullptr) return 0;
  // Cleared before the checks, so a refused number leaves zeros, not old facts.
  std::memset(facts, 0, sizeof *facts);
  if (!InstrumentThere(song, instrument)) return 0;
  const InstrumentFacts& in = song->instruments[instrument - 1];
  // All instruments share one sample array: with firstSample 5 and samples 3, numbers 1 to 3 read
  // indices 5 to 7, and 4 would reach past this instrument's samples.
  if (sample < 1 || sample > in.samples) return 0;
  *facts = song->samples[in.firstSample + sample - 1];
  return 1;
}
