// The engine's controls: muted channels, the gain, the stereo separation,
// and the watch on the ticks.
#include "player/engine_song.h"

namespace {
constexpr float GAIN_TOP = 16.0f;
constexpr int32_t STEREO_TOP = 200;
constexpr float PERCENT = 100.0f;
}  // namespace

void MusicMuteChannels(MusicSong* song, uint32_t muted) {
  if (song == nullptr) return;
  song->mutedChannels = muted;
  song->quietVoices = VoicesOfChannels(muted);
}

void MusicSetGain(MusicSong* song, float gain) {
  if (song == nullptr) return;
  if (!(gain > 0.0f)) gain = 0.0f;  // NaN too
  song->gain = gain > GAIN_TOP ? GAIN_TOP : gain;
}

void MusicSetStereo(MusicSong* song, int32_t percent) {
  if (song == nullptr) return;
  song->stereo = percent < 0 ? 0 : percent > STEREO_TOP ? STEREO_TOP : percent;
  song->stereoFactor = static_cast<float>(song->stereo) / PERCENT;
}

void MusicWatchTicks(MusicSong* song, MusicTickWatch watch, void* user) {
  if (song == nullptr) return;
  song->tickWatch = watch;
  song->tickWatchUser = user;
}
