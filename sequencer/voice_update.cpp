#include "sequencer/voice_update.h"

#include "base/float_numbers.h"
#include "mixer/mix_voice.h"
#include "sequencer/pitch.h"
#include "sequencer/play_record.h"

namespace {

constexpr float VOLUME_SCALE = FloatBits(0x31FF0000u);   // 255 × 2^−35: 64·64·65536·64 → 127.5
constexpr float LINEAR_RATE_SCALE = FloatBits(0x441C5159u);  // 625.2710571: 13.375 × it = 8363
constexpr int32_t LINEAR_MIDDLE_PERIOD = 4608;
constexpr int32_t AMIGA_RATE_TIMES_PERIOD = 14317056;
constexpr int32_t LOWEST_RATE = 100;
constexpr int32_t HIGHEST_RATE = INT32_MAX;

static_assert(VOLUME_SCALE == 255.0f / 34359738368.0f, "255 × 2^−35");

void StartNote(TrackChannel* channel, const SampleRecord* sample) {
  if (channel->voice->sample != nullptr) channel->voice = HandOverToTwin(channel->voice);  // the old note fades out
  StartVoice(channel->voice, sample);
}

void SetVolume(const TrackChannel* channel, const SongRecord* song) {
  long double product = static_cast<long double>(channel->volume + channel->volumeDelta);
  product *= channel->envVolume;
  product *= channel->fadeVolume;
  product *= song->globalVolume;
  product *= static_cast<long double>(VOLUME_SCALE);
  // The limits are the 32-bit range divided by GAIN_FULL, so the result times a gain of up to
  // GAIN_FULL still fits in 32 bits.
  int32_t vol = RoundToInt32(product, INT32_MIN / GAIN_FULL, INT32_MAX / GAIN_FULL);
  MixVoice* v = channel->voice;
  if (v != nullptr) SetVoiceGains(v, vol, v->pan);
}

void SetPan(const TrackChannel* channel) {
  int64_t p = channel->pan;
  int64_t distance = p - PAN_CENTRE;
  // The envelope's reach shrinks towards the edges. Pan 128 gives f = 4, pan 192 gives 2, and pan
  // 0 gives 0, where the envelope has no effect. At pan 192 an envelope value of 48 adds 2 × 16,
  // making 224.
  int64_t f = (PAN_CENTRE - (distance < 0 ? -distance : distance)) / 32;
  int64_t q = p + f * (channel->envPan - ENV_PAN_CENTRE);
  q = q < 0 ? 0 : q > GAIN_FULL ? GAIN_FULL : q;
  MixVoice* v = channel->voice;
  if (v != nullptr) SetVoiceGains(v, v->volume, static_cast<int32_t>(q));
}

// The linear scale's rate for a period `units` from the middle period, by
// the exponential. Vibratos and slides come back to the same few periods
// tick after tick, so each rate is kept by its exact input and computed
// once, in the play's own cache.
int64_t LinearRate(int64_t units, LinearRateMemo* memo) {
  uint32_t slot = (static_cast<uint32_t>(units) * 2654435761u) >> (32 - RATE_MEMO_BITS);  // Knuth's multiplier
  LinearRateMemo* m = &memo[slot];
  if (!m->known || m->units != units) {
    long double x = static_cast<long double>(units) / LINEAR_UNITS_PER_SEMITONE;
    *m = {units, RoundToInt32(SemitoneScale(x) * static_cast<long double>(LINEAR_RATE_SCALE), INT32_MIN, HIGHEST_RATE),
          true};
  }
  return m->rate;
}

int32_t PlaybackRate(const TrackChannel* channel, const SongRecord* song) {
  int64_t pitch = static_cast<int64_t>(channel->period) + channel->periodDelta;
  int64_t rate;
  if (song->flags & SONG_LINEAR_FREQ) {
    rate = LinearRate(LINEAR_MIDDLE_PERIOD - static_cast<int64_t>(channel->period) + channel->periodDelta,
                      song->play->rateMemo);
  } else {
    // pitch is not 0 here; beyond the constant the quotient is 0, and within
    // it the division needs only 32 bits (no 64-bit helper in the program).
    bool beyond = pitch > AMIGA_RATE_TIMES_PERIOD || pitch < -AMIGA_RATE_TIMES_PERIOD;
    rate = beyond ? 0 : AMIGA_RATE_TIMES_PERIOD / static_cast<int32_t>(pitch);
  }
  return rate < LOWEST_RATE ? LOWEST_RATE : rate > HIGHEST_RATE ? HIGHEST_RATE : static_cast<int32_t>(rate);
}

}  // namespace

void VoiceUpdate(TrackChannel* channel, const SampleRecord* sample, const SongRecord* song) {
  if (static_cast<int64_t>(channel->period) + channel->periodDelta == 0)
    channel->updateFlags &= static_cast<uint8_t>(~UPD_FREQ);  // no rate for a period of 0
  uint8_t flags = channel->updateFlags;
  MixVoice* v = channel->voice;
  if ((flags & UPD_TRIGGER) && v != nullptr) StartNote(channel, sample);
  if (flags & UPD_VOLUME) SetVolume(channel, song);
  if (flags & UPD_PAN) SetPan(channel);
  if ((flags & UPD_FREQ) && v != nullptr)
    SetVoiceStep(channel->voice, static_cast<uint32_t>(PlaybackRate(channel, song)), OutputRateOf(song));
  if ((flags & UPD_REWIND) && v != nullptr) RewindVoice(channel->voice);
}
