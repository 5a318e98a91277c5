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
  MixVoice* w = &mixVoices[TwinOf(v->index)];
  std::memcpy(w, v, sizeof(MixVoice));
  w->index = static_cast<int32_t>(w - mixVoices);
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

void SetVoiceStep(MixVoice* v, uint32_t rate) {
  v->stepWhole = rate / OUTPUT_RATE;
  v->stepFrac = FractionOf(rate % OUTPUT_RATE, OUTPUT_RATE);
}

void RewindVoice(MixVoice* v) {
  v->pos = v->posFrac = v->startOffset = 0;
  v->backward = 0;  // a rewound voice moves forward from frame 0, never before it
}
