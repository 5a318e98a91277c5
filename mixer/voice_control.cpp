// The voice procedures the sequencer's hand-over calls: gains from a volume
// and a pan, the hand-over of a note to the twin, the start of a sample, the
// step from a rate and the rewind.
#include <cstring>

#include "mixer/mix_voice.h"

void SetVoiceGains(MixVoice* v, int32_t volume, int32_t pan) {
  v->volume = volume;
  v->pan = pan;
  v->gainLeft = (GAIN_FULL - pan) * volume / GAIN_FULL;  // pan 0: the left only
  v->gainRight = pan * volume / GAIN_FULL;               // pan 255: the right only
}

MixVoice* HandOverToTwin(MixVoice* v) {
  int32_t twin = TwinOf(v->index);
  MixVoice* w = v + (twin - v->index);  // both in the set's array
  std::memcpy(w, v, sizeof(MixVoice));
  w->index = twin;
  v->volume = v->gainLeft = v->gainRight = 0;
  return w;
}

void StartVoice(MixVoice* v, const SampleRecord* sample) {
  v->sample = sample;
  if (v->startOffset >= sample->loopStart + sample->loopLength) v->startOffset = 0;
  v->pos = v->startOffset;
  v->posFrac = 0;
  v->backward = 0;
  v->startOffset = 0;
  v->curGainLeft = v->curGainRight = 0;
  v->rampFramesLeft = 0;
}

namespace {
[[maybe_unused]]
// remainder × 2^32 ÷ divisor, rounded down, for a remainder below the
// divisor and a divisor below 2^18: long division by 14, 14 and 4 bits, each
// step within 32 bits (so the 32-bit program needs no 64-bit division).
uint32_t FractionOf(uint32_t remainder, uint32_t divisor) {
  uint32_t high = (remainder << 14) / divisor;
  remainder = (remainder << 14) % divisor;
  uint32_t middle = (remainder << 14) / divisor;
  remainder = (remainder << 14) % divisor;
  return high << 18 | middle << 4 | (remainder << 4) / divisor;
}
}  // namespace

void SetVoiceStep(MixVoice* v, uint32_t rate, uint32_t outputRate) {
  v->stepWhole = rate / outputRate;
#if defined(__x86_64__)  // one division does it here, to the same bits
  v->stepFrac = static_cast<uint32_t>((static_cast<uint64_t>(rate % outputRate) << 32) / outputRate);
#else
  v->stepFrac = FractionOf(rate % outputRate, outputRate);
#endif
}

void ResetVoiceSet(VoiceSet* set, uint32_t outputRate) {
  std::memset(set->voices, 0, sizeof set->voices);
  for (int i = 0; i < VOICE_COUNT; i++) {
    set->voices[i].index = i;
    set->voices[i].stepWhole = 1;  // one sample frame per output frame
  }
  set->rampFrames = RAMP_FRAMES;
  set->rampScale = RAMP_SCALE;
  if (outputRate != OUTPUT_RATE) {  // the same time, to the nearest frame
    set->rampFrames = static_cast<int32_t>((RAMP_FRAMES * outputRate + OUTPUT_RATE / 2) / OUTPUT_RATE);
    set->rampScale = 1.0f / static_cast<float>(GAIN_FULL * set->rampFrames);
  }
}

void RewindVoice(MixVoice* v) {
  v->pos = v->posFrac = v->startOffset = 0;
  v->backward = 0;  // a rewound voice moves forward from frame 0, never before it
}
