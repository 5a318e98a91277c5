// What the engine tells of a song: where it is, its facts, and its
// instruments and samples as loaded.
#include <cstring>

#include "mixer/mix_voice.h"
#include "player/engine_song.h"
#include "sequencer/play_record.h"

namespace {

bool Sounds(const MixVoice* v) {
  return v->sample != nullptr && (v->curGainLeft != 0 || v->curGainRight != 0 || v->gainLeft != 0 || v->gainRight != 0);
}

int32_t SoundingVoices(const SongRecord* song) {
  int32_t sounding = 0;
  for (const MixVoice& v : song->play->voices.voices) sounding += Sounds(&v) ? 1 : 0;
  return sounding;
}

int32_t SoundingChannels(const SongRecord* song) {
  const VoiceSet& set = song->play->voices;
  int32_t sounding = 0;
  for (int32_t c = 0; c < song->channelCount && c < MAX_CHANNELS; c++)
    sounding += Sounds(&set.voices[c]) || Sounds(&set.voices[TwinOf(c)]) ? 1 : 0;
  return sounding;
}

// The last tick begun at or before frame `read` of the block.
const TickMark* MarkAt(const EngineBlock* b) {
  const TickMark* at = &b->before;
  for (int32_t k = 0; k < b->markCount && b->marks[k].frame <= b->read; k++) at = &b->marks[k];
  return at;
}

bool InstrumentThere(const MusicSong* m, int32_t instrument) {
  return m != nullptr && instrument >= 1 && instrument <= m->facts.instruments;
}

}  // namespace

MusicPosition EnginePositionNow(const MusicSong* m) {
  const TickMark* t = MarkAt(&m->block);
  const EngineBlock& b = m->block;
  int32_t pass = m->ended && b.read == b.frames ? m->passes : t->pass;  // at the end, the last pass is done
  return MusicPosition{t->order, t->pattern, t->row, t->tick, t->speed, t->bpm, pass, SoundingVoices(m->song),
                       SoundingChannels(m->song), b.start + b.read};
}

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
  return InstrumentThere(song, instrument) ? song->instruments[instrument - 1].name : nullptr;
}

int32_t MusicInstrumentSamples(const MusicSong* song, int32_t instrument) {
  return InstrumentThere(song, instrument) ? song->instruments[instrument - 1].samples : 0;
}

int32_t MusicGetSample(const MusicSong* song, int32_t instrument, int32_t sample, MusicSampleFacts* facts) {
  if (facts == nullptr) return 0;
  std::memset(facts, 0, sizeof *facts);
  if (!InstrumentThere(song, instrument)) return 0;
  const InstrumentFacts& in = song->instruments[instrument - 1];
  if (sample < 1 || sample > in.samples) return 0;
  *facts = song->samples[in.firstSample + sample - 1];
  return 1;
}
