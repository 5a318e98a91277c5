/*
 * Changes a channel's musical state one tick at a time and finds the instrument and sample it
 * plays. Results stay in the channel's fields, with update flags raised for VoiceUpdate, which
 * carries them to the voice at the end of the tick. Vibrato, tremolo, tremor and auto-vibrato act
 * through the one-tick deltas and leave the base period and volume alone; the caller zeroes those
 * deltas first. ReleaseKey sets keyOff, which lets EnvelopeStep leave the sustain point and
 * FadeOut start, so a release belongs before both in a tick.
 */
#include "sequencer/track_channel.h"

#include "sequencer/effects.h"
#include "sequencer/sequencer_internal.h"
#include "sequencer/waveforms.h"

namespace {

constexpr uint8_t WAVE_KEEPS_POSITION = 4;  // waveform values of 4 and up keep the position on a reset
constexpr uint8_t MAP_BLANK_FROM = MAX_INSTRUMENT_SAMPLES;

// Vibrato: 0 sine, 1 ramp, 2 and 3 square. Tremolo: 0 and 3 sine, 1 ramp, 2 square.
Waveform VibratoWave(uint8_t waveforms) {
  static const Waveform kinds[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SQUARE};
  return kinds[waveforms & 3];
}

Waveform TremoloWave(uint8_t waveforms) {
  static const Waveform kinds[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SINE};
  return kinds[(waveforms >> TREMOLO_WAVE_SHIFT) & 3];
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

SampleRecord* ChannelSample(SongRecord* song, const TrackChannel* channel) {
  const InstrumentRecord* instrument = ChannelInstrument(song, channel);
  if (instrument == &blankInstrument || channel->note >= NOTE_MAP_SIZE) return &song->blank;
  uint8_t slot = instrument->noteSampleMap[channel->note];
  SampleRecord* sample = slot >= MAP_BLANK_FROM ? &blankSample : instrument->samples[slot];
  // The result is writable, so the shared blank sample is swapped for the song's own; a finetune
  // written to it then stays within one song.
  return sample == &blankSample ? &song->blank : sample;
}

void InstrumentReset(TrackChannel* channel, const SampleRecord* sample) {
  channel->volume = sample->volume;
  channel->pan = static_cast<int32_t>(sample->pan);
  // Undoes the 0 that ReleaseKey leaves when there is no volume envelope; otherwise the next note
  // would stay silent.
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
  // Compared in place, without shifting: waveforms 0x52 resets the vibrato position (2 is below 4)
  // and keeps the tremolo's (0x50 is not below 0x40).
  if ((channel->waveforms & TREMOLO_WAVE_MASK) < (WAVE_KEEPS_POSITION << TREMOLO_WAVE_SHIFT)) channel->tremoloPos = 0;
  channel->updateFlags |= UPD_VOLUME | UPD_PAN;
  channel->tremorCount = 0;
}

bool VolumeColumnSlide(TrackChannel* channel, uint8_t kind, int32_t by) {
  switch (kind) {
    case VOLCOL_SLIDE_DOWN: SlideVolumeDown(channel, by); break;
    case VOLCOL_SLIDE_UP: SlideVolumeUp(channel, by); break;
    case VOLCOL_PAN_LEFT: MovePan(channel, -by); break;
    case VOLCOL_PAN_RIGHT: MovePan(channel, by); break;
    default: return false;
  }
  channel->updateFlags |= kind == VOLCOL_PAN_LEFT || kind == VOLCOL_PAN_RIGHT ? UPD_PAN : UPD_VOLUME;
  return true;
}

void VolumeColumnCommand(TrackChannel* channel, uint8_t v) {
  int32_t x = LowNibble(v);
  if (v >= VOLCOL_SET_LOWEST && v <= VOLCOL_SET_HIGHEST) {
    channel->volume = v - VOLCOL_SET_LOWEST;
    channel->updateFlags |= UPD_VOLUME;
    return;
  }
  uint8_t kind = HighNibble(v);
  if (kind == VOLCOL_FINE_DOWN) kind = VOLCOL_SLIDE_DOWN;  // on tick 0 a slide and a fine slide are one
  if (kind == VOLCOL_FINE_UP) kind = VOLCOL_SLIDE_UP;
  if (VolumeColumnSlide(channel, kind, x)) return;
  switch (kind) {
    case VOLCOL_VIBRATO_SPEED: channel->vibratoSpeed = static_cast<uint8_t>(x); break;
    case VOLCOL_VIBRATO: channel->vibratoDepth = static_cast<uint8_t>(x); break;
    case VOLCOL_SET_PAN:
      channel->pan = x * VOLCOL_PAN_UNIT;
      channel->updateFlags |= UPD_PAN;
      break;
    case VOLCOL_PORTA:
      if (x != 0) channel->portaSpeed = static_cast<uint8_t>(x * VOLCOL_PORTA_UNIT);
      // The period itself stays, so TonePortaStep glides from the old pitch to the new note;
      // clearing UPD_TRIGGER below keeps the sounding sample from restarting.
      channel->portaTarget = channel->notePeriod;
      channel->updateFlags &= static_cast<uint8_t>(~UPD_TRIGGER);
      break;
    default: break;  // 0x00..0x0F and 0x51..0x5F do nothing
  }
}

void TonePortaStep(TrackChannel* channel) {
  int32_t move = PORTA_UNIT * channel->portaSpeed;
  if (channel->period < channel->portaTarget) {
    // With speed 3 the move is 12: from 1000 towards 1010 gives 1012, which is cut back to 1010 so
    // that the glide ends exactly on the target.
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
  // The mask rounds down to a multiple of 4: w 200 and depth 5 give 1000 >> 5 = 31, then 28.
  int32_t d = ((w * channel->vibratoDepth) >> 5) & ~3;
  channel->periodDelta = channel->vibratoPos >= 0 ? -d : d;
  channel->updateFlags |= UPD_FREQ;
}

void TremoloStep(TrackChannel* channel) {
  int32_t w = WaveformValue(TremoloWave(channel->waveforms), channel->tremoloPos);
  int32_t t = (w * channel->tremoloDepth) >> 6;
  if (channel->tremoloPos >= 0) {
    // The delta is cut so that the sum stops at full volume: volume 50 and t 60 give 14. In the
    // other half the same t gives -50, stopping at 0.
    channel->volumeDelta = channel->volume + t > VOLUME_FULL ? VOLUME_FULL - channel->volume : t;
  } else {
    channel->volumeDelta = t > channel->volume ? -channel->volume : -t;
  }
  channel->tremoloPos = AdvancePosition(channel->tremoloPos, channel->tremoloSpeed);
  channel->updateFlags |= UPD_VOLUME;
}

void TremorStep(TrackChannel* channel) {
  // A tremorOn of 3 and tremorOff of 2 sound on counts 0 to 2 and mute on 3 and 4, then start
  // over. The volume itself is kept; the delta cancels it.
  if (channel->tremorCount >= channel->tremorOn) channel->volumeDelta = -channel->volume;
  channel->tremorCount++;
  if (channel->tremorCount >= channel->tremorOn + channel->tremorOff) channel->tremorCount = 0;
  channel->updateFlags |= UPD_VOLUME;
}

void AutoVibratoStep(TrackChannel* channel, const InstrumentRecord* instrument) {
  int32_t x = AutoVibratoValue(instrument->vibType, channel->autoVibPos) * instrument->vibDepth;
  int32_t sweep = instrument->vibSweep;
  // Fades the vibrato in: with sweep 4, successive ticks after a reset use 0, 1/4, 2/4, 3/4 and
  // then all of the depth.
  if (sweep != 0) x = x * channel->autoVibSweep / sweep;
  channel->periodDelta += x >> 6;
  channel->autoVibSweep++;
  if (channel->autoVibSweep > sweep) channel->autoVibSweep = sweep;
  channel->autoVibPos += instrument->vibRate;
  if (channel->autoVibPos >= AUTO_VIBRATO_POSITIONS) channel->autoVibPos -= AUTO_VIBRATO_POSITIONS;
  // Raised even at depth 0, so once an arpeggio or vibrato stops the voice returns to its unbent
  // rate.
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

int32_t EnvelopeSlope(const EnvelopePoint& a, const EnvelopePoint& b) {
  int32_t dx = b.tick - a.tick;
  return dx == 0 ? 0 : ((b.value << 16) - (a.value << 16)) / dx;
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
  // Points of 64 at tick 0 and 0 at tick 4 have a slope of -16 in 16.16, giving 64, 48, 32, 16; at
  // tick 4 the value comes from the point itself, so rounding does not carry over.
  if (*s.tick != e.points[i].tick) {  // between points
    *s.value += *s.slope;
    *s.output = *s.value >> 16;
    AdvanceEnvelopeTick(s.tick);
    return;
  }
  // Tested before the last point, so a loop ending there goes round instead of finishing. The loop
  // end's own value is replaced by the loop start's.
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
  // Returns without advancing the tick, so the same point is met again on each tick until keyOff
  // is set.
  if ((e.flags & ENV_SUSTAIN) && i == e.sustainPoint && channel->keyOff == 0) {
    *s.output = e.points[i].value;
    return;
  }
  *s.slope = EnvelopeSlope(e.points[i], e.points[i + 1]);
  *s.value = e.points[i].value << 16;
  *s.point = i + 1;
  *s.output = *s.value >> 16;
  AdvanceEnvelopeTick(s.tick);
}

void StepEnvelopes(TrackChannel* ch, const InstrumentRecord* in) {
  if ((in->volEnvFlags & ENV_ON) && !ch->volEnvDone)
    EnvelopeStep(ch, VolumeEnvelopeOf(in), VolumeEnvelopeStateOf(ch), UPD_VOLUME);
  if ((in->panEnvFlags & ENV_ON) && !ch->panEnvDone)
    EnvelopeStep(ch, PanEnvelopeOf(in), PanEnvelopeStateOf(ch), UPD_PAN);
}

void ReleaseKey(TrackChannel* ch, const InstrumentRecord* in) {
  ch->keyOff = 1;
  // No flag is raised here: the new envVolume reaches the voice when FadeOut, run afterwards,
  // raises UPD_VOLUME.
  if (!(in->volEnvFlags & ENV_ON)) ch->envVolume = 0;
}

void FadeOut(TrackChannel* ch, const InstrumentRecord* in) {
  if (!ch->keyOff) return;
  // Comparing before subtracting keeps the result from going below 0; a fade-out of 0 leaves the
  // volume where it is.
  ch->fadeVolume = ch->fadeVolume > in->fadeout ? ch->fadeVolume - in->fadeout : 0;
  ch->updateFlags |= UPD_VOLUME;
}
