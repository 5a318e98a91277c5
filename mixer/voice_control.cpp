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

void SetVoiceStep(MixVoice* v, uint32_t rate) {
  v->stepWhole = rate / OUTPUT_RATE;
  v->stepFrac = static_cast<uint32_t>((static_cast<uint64_t>(rate % OUTPUT_RATE) << 32) / OUTPUT_RATE);
}

void RewindVoice(MixVoice* v) {
  v->pos = v->posFrac = v->startOffset = 0;
  v->backward = 0;  // a rewound voice moves forward from frame 0, never before it
}
