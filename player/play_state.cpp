/*
 * Puts a song's play state at its first row, with zeroed channels bound to voices and the header's
 * speed and tempo.
 */
#include "player/play_state.h"

#include <cstring>

#include "sequencer/play_record.h"

void ResetChannelsAndVoices(PlayRecord* play, int channels, uint32_t outputRate) {
  ResetVoiceSet(&play->voices, outputRate);
  std::memset(play->channels, 0, sizeof play->channels);
  for (int j = 0; j < channels; j++) play->channels[j].voice = &play->voices.voices[j];
}

void PreparePlay(SongRecord* song) {
  ResetChannelsAndVoices(song->play, song->channelCount, OutputRateOf(song));
  // With nothing left over, RenderBlock runs the sequencer before mixing the first frame.
  song->samplesLeftInTick = 0;
  song->tickCarry = 0;
  song->tick = 0;
  song->row = 0;
  song->orderPosition = 0;
  song->patternDelayTicks = 0;
  // Negative means no jump is waiting; UpcomingRow would take 0 as a target.
  song->nextRow = -1;
  song->nextOrder = -1;
  song->speed = song->defaultSpeed;
  song->globalVolume = 64;
  song->globalVolSlideMem = 0;
  int32_t bpm = song->defaultBpm;
  SetTempoBpm(song, static_cast<uint32_t>(bpm > 0 ? bpm : FALLBACK_BPM));
}
