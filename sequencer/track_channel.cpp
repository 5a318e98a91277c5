#include "sequencer/track_channel.h"

#include "sequencer/sequencer_internal.h"
#include "sequencer/waveforms.h"

TrackChannel trackChannels[CHANNEL_COUNT];

namespace {

constexpr int32_t PORTA_UNITS_PER_SPEED = 4;
constexpr uint8_t VIBRATO_WAVE_MASK = 0x0F;
constexpr uint8_t TREMOLO_WAVE_MASK = 0xF0;
constexpr uint8_t WAVE_KEEPS_POSITION = 4;  // waveform values of 4 and up keep the position on a reset
constexpr uint8_t MAP_BLANK_FROM = MAX_INSTRUMENT_SAMPLES;

// Vibrato: 0 sine, 1 ramp, 2 and 3 square. Tremolo: 0 and 3 sine, 1 ramp, 2 square.
Waveform VibratoWave(uint8_t waveforms) {
  static const Waveform kinds[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SQUARE};
  return kinds[waveforms & 3];
}

Waveform TremoloWave(uint8_t waveforms) {
  static const Waveform kinds[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SINE};
  return kinds[(waveforms >> 4) & 3];
}

// The envelope's tick counter runs on while an envelope holds at its end;
// it stops short of overflowing after years of play.
void AdvanceEnvelopeTick(int32_t* tick) {
  if (*tick < INT32_MAX) ++*tick;
}

}  // namespace

const InstrumentRecord* ChannelInstrument(const SongRecord* song, const TrackChannel* channel) {
  if (channel->instrument >= song->instrumentCount || song->instruments == nullptr) return &blankInstrument;
  return &song->instruments[channel->instrument];
}

SampleRecord* ChannelSample(const SongRecord* song, const TrackChannel* channel) {
  const InstrumentRecord* instrument = ChannelInstrument(song, channel);
  if (instrument == &blankInstrument) {
    blankSample.data = nullptr;  // the blank sample never holds data
    return &blankSample;
  }
  if (channel->note >= NOTE_MAP_SIZE) return &blankSample;
  uint8_t slot = instrument->noteSampleMap[channel->note];
  return slot >= MAP_BLANK_FROM ? &blankSample : instrument->samples[slot];
}

void InstrumentReset(TrackChannel* channel, const SampleRecord* sample) {
  channel->volume = sample->volume;
  channel->pan = static_cast<int32_t>(sample->pan);
  channel->envVolume = ENV_VOLUME_FULL;
  channel->volEnvTick = channel->volEnvPoint = channel->volEnvSlope = 0;
  channel->volEnvDone = 0;
  channel->envPan = ENV_PAN_CENTRE;
  channel->panEnvTick = channel->panEnvPoint = channel->panEnvSlope = 0;
  channel->panEnvDone = 0;
  channel->keyOff = 0;
  channel->fadeVolume = FADE_FULL;
  channel->autoVibSweep = 0;
  channel->autoVibPos = 0;
  if ((channel->waveforms & VIBRATO_WAVE_MASK) < WAVE_KEEPS_POSITION) channel->vibratoPos = 0;
  if ((channel->waveforms & TREMOLO_WAVE_MASK) < (WAVE_KEEPS_POSITION << 4)) channel->tremoloPos = 0;
  channel->updateFlags |= UPD_VOLUME | UPD_PAN;
  channel->tremorCount = 0;
}

void VolumeColumnCommand(TrackChannel* channel, uint8_t v) {
  int32_t x = v & 0x0F;
  if (v >= 0x10 && v <= 0x50) {
    channel->volume = v - 0x10;
    channel->updateFlags |= UPD_VOLUME;
    return;
  }
  switch (v >> 4) {
    case 0x6: case 0x8:  // volume slide down (on tick 0 the same as fine)
      SlideVolumeDown(channel, x);
      channel->updateFlags |= UPD_VOLUME;
      break;
    case 0x7: case 0x9:  // volume slide up
      SlideVolumeUp(channel, x);
      channel->updateFlags |= UPD_VOLUME;
      break;
    case 0xA: channel->vibratoSpeed = static_cast<uint8_t>(x); break;
    case 0xB: channel->vibratoDepth = static_cast<uint8_t>(x); break;
    case 0xC:
      channel->pan = x * 16;
      channel->updateFlags |= UPD_PAN;
      break;
    case 0xD:
      MovePan(channel, -x);
      channel->updateFlags |= UPD_PAN;
      break;
    case 0xE:
      MovePan(channel, x);
      channel->updateFlags |= UPD_PAN;
      break;
    case 0xF:  // tone portamento
      if (x != 0) channel->portaSpeed = static_cast<uint8_t>(x * 16);
      channel->portaTarget = channel->notePeriod;
      channel->updateFlags &= static_cast<uint8_t>(~UPD_TRIGGER);
      break;
    default: break;  // 0x00..0x0F and 0x51..0x5F do nothing
  }
}

void TonePortaStep(TrackChannel* channel) {
  int32_t move = PORTA_UNITS_PER_SPEED * channel->portaSpeed;
  if (channel->period < channel->portaTarget) {
    channel->period += move;
    if (channel->period > channel->portaTarget) channel->period = channel->portaTarget;
  } else if (channel->period > channel->portaTarget) {
    channel->period -= move;
    if (channel->period < channel->portaTarget) channel->period = channel->portaTarget;
  }
  channel->updateFlags |= UPD_FREQ;
}

void VibratoStep(TrackChannel* channel) {
  int32_t w = WaveformValue(VibratoWave(channel->waveforms), channel->vibratoPos);
  int32_t d = ((w * channel->vibratoDepth) >> 5) & ~3;
  channel->periodDelta = channel->vibratoPos >= 0 ? -d : d;
  channel->updateFlags |= UPD_FREQ;
}

void TremoloStep(TrackChannel* channel) {
  int32_t w = WaveformValue(TremoloWave(channel->waveforms), channel->tremoloPos);
  int32_t t = (w * channel->tremoloDepth) >> 6;
  if (channel->tremoloPos >= 0) {
    channel->volumeDelta = channel->volume + t > VOLUME_FULL ? VOLUME_FULL - channel->volume : t;
  } else {
    channel->volumeDelta = t > channel->volume ? -channel->volume : -t;
  }
  channel->tremoloPos = AdvancePosition(channel->tremoloPos, channel->tremoloSpeed);
  channel->updateFlags |= UPD_VOLUME;
}

void TremorStep(TrackChannel* channel) {
  if (channel->tremorCount >= channel->tremorOn) channel->volumeDelta = -channel->volume;
  channel->tremorCount++;
  if (channel->tremorCount >= channel->tremorOn + channel->tremorOff) channel->tremorCount = 0;
  channel->updateFlags |= UPD_VOLUME;
}

void AutoVibratoStep(TrackChannel* channel, const InstrumentRecord* instrument) {
  int32_t x = AutoVibratoValue(instrument->vibType, channel->autoVibPos) * instrument->vibDepth;
  int32_t sweep = instrument->vibSweep;
  if (sweep != 0) x = x * channel->autoVibSweep / sweep;
  channel->periodDelta += x >> 6;
  channel->autoVibSweep++;
  if (channel->autoVibSweep > sweep) channel->autoVibSweep = sweep;
  channel->autoVibPos += instrument->vibRate;
  if (channel->autoVibPos >= AUTO_VIBRATO_POSITIONS) channel->autoVibPos -= AUTO_VIBRATO_POSITIONS;
  channel->updateFlags |= UPD_FREQ;
}

EnvelopeShape VolumeEnvelopeOf(const InstrumentRecord* in) {
  return {in->volEnvelope, in->volPointCount, in->volSustainPoint, in->volLoopStart, in->volLoopEnd, in->volEnvFlags};
}

EnvelopeShape PanEnvelopeOf(const InstrumentRecord* in) {
  return {in->panEnvelope, in->panPointCount, in->panSustainPoint, in->panLoopStart, in->panLoopEnd, in->panEnvFlags};
}

EnvelopeState VolumeEnvelopeStateOf(TrackChannel* c) {
  return {&c->volEnvTick, &c->volEnvPoint, &c->volEnvValue, &c->volEnvSlope, &c->envVolume, &c->volEnvDone};
}

EnvelopeState PanEnvelopeStateOf(TrackChannel* c) {
  return {&c->panEnvTick, &c->panEnvPoint, &c->panEnvValue, &c->panEnvSlope, &c->envPan, &c->panEnvDone};
}

// The loader keeps every envelope inside its points (at most 12, loop points
// below the count, ticks that never go back, values 0..64), so the indexes
// here stay within the stored points.
void EnvelopeStep(TrackChannel* channel, const EnvelopeShape& e, const EnvelopeState& s, uint8_t flag) {
  channel->updateFlags |= flag;
  int32_t i = *s.point;
  int32_t count = e.pointCount;
  if (i >= count || i < 0) {  // past the last point
    *s.output = *s.value >> 16;
    AdvanceEnvelopeTick(s.tick);
    return;
  }
  if (*s.tick != e.points[i].tick) {  // between points
    *s.value += *s.slope;
    *s.output = *s.value >> 16;
    AdvanceEnvelopeTick(s.tick);
    return;
  }
  if ((e.flags & ENV_LOOP) && i == e.loopEnd) {
    i = e.loopStart;
    *s.tick = e.points[i].tick;
  }
  *s.point = i;
  if (i == count - 1) {
    *s.output = e.points[i].value;
    *s.done = 1;
    return;
  }
  if ((e.flags & ENV_SUSTAIN) && i == e.sustainPoint && channel->keyOff == 0) {
    *s.output = e.points[i].value;
    return;
  }
  int32_t x0 = e.points[i].tick, x1 = e.points[i + 1].tick;
  int32_t y0 = e.points[i].value, y1 = e.points[i + 1].value;
  *s.slope = x1 == x0 ? 0 : ((y1 << 16) - (y0 << 16)) / (x1 - x0);
  *s.value = y0 << 16;
  *s.point = i + 1;
  *s.output = *s.value >> 16;
  AdvanceEnvelopeTick(s.tick);
}
