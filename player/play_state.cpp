/*
 * Puts the shared voices and channels and one song's play state back to the start, then hands that
 * song to RenderBlock.
 */
#include "player/play_state.h"

#include <cstring>

#include "mixer/mix_voice.h"
#include "player/output_stream.h"
#include "sequencer/track_channel.h"

void ResetChannelsAndVoices(int channels) {
  std::memset(mixVoices, 0, sizeof mixVoices);
  std::memset(trackChannels, 0, sizeof trackChannels);
  // Comes after the zeroing, which would wipe the numbers, steps and voice pointers.
  for (int i = 0; i < VOICE_COUNT; i++) {
    mixVoices[i].index = i;
    mixVoices[i].stepWhole = 1;  // one sample frame per output frame
  }
  for (int j = 0; j < channels; j++) trackChannels[j].voice = &mixVoices[j];
}

void PreparePlay(SongRecord* song) {
  ResetChannelsAndVoices(song->channelCount);
  // Zero makes RenderBlock begin a tick before it mixes its first frame.
  song->samplesLeftInTick = 0;
  song->tick = 0;
  song->row = 0;
  song->orderPosition = 0;
  song->patternDelayTicks = 0;
  song->nextRow = -1;
  song->nextOrder = -1;
  song->speed = song->defaultSpeed;
  song->globalVolume = 64;
  song->globalVolSlideMem = 0;
  output.renderSong = song;
  int32_t bpm = song->defaultBpm;
  SetTempoBpm(song, static_cast<uint32_t>(bpm > 0 ? bpm : FALLBACK_BPM));
}
