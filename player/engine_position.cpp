// Where an engine song is at the frame its caller has come to: the tick
// begun last at or before it, and the voices sounding. An object of its own
// with no public call, which the render's repeat count and the facts share.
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

}  // namespace

MusicPosition EnginePositionNow(const MusicSong* m) {
  const TickMark* t = MarkAt(&m->block);
  const EngineBlock& b = m->block;
  int32_t pass = m->ended && b.read == b.frames ? m->passes : t->pass;  // at the end, the last pass is done
  return MusicPosition{t->order, t->pattern, t->row, t->tick, t->speed, t->bpm, pass, SoundingVoices(m->song),
                       SoundingChannels(m->song), b.start + b.read};
}
