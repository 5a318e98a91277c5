// AdvanceTick and RowStart: the play position, and everything a row does on
// its first tick.
#include "mixer/mix_voice.h"
#include "sequencer/effects.h"
#include "sequencer/pitch.h"
#include "sequencer/play_record.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_internal.h"
#include "sequencer/voice_update.h"

namespace {

constexpr int32_t BREAK_ROW_LIMIT = 63;
constexpr int32_t SPEED_LIMIT = 32;  // F parameters below this set the speed, the others the BPM
constexpr int32_t SAMPLE_OFFSET_UNIT = 256;

// What one row start knows while it processes the channels.
struct RowContext {
  SongRecord* song;
  // Lets a pattern break on this channel or a later one keep the order the jump chose.
  bool jumped;  // a position jump came in this row
};

// The state a channel had before this row, for a delayed note to return to.
struct Before {
  int32_t volume, period, pan;
};

// A position before the envelope's first point is taken as that point: the
// segment's formula would otherwise run backwards past the envelope's values
// (and out of 32 bits) for as many ticks as lie before it.
void SetEnvelopePosition(TrackChannel* ch, const InstrumentRecord* in, uint8_t xx) {
  // With the envelope off its state stays untouched, so the effect does nothing.
  if (!(in->volEnvFlags & ENV_ON)) return;
  const EnvelopePoint* p = in->volEnvelope;
  int32_t n = in->volPointCount;
  int32_t i = 0;
  while (i < n - 1 && xx > p[i + 1].tick) i++;
  // Past the last point there is no segment to step along, so its value is held and the envelope
  // marked done. The search compares strictly: with points at ticks 0, 10 and 30, position 30
  // still lies at the end of the second segment and 31 ends here.
  if (i >= n - 1) {
    ch->envVolume = p[n - 1].value;
    ch->volEnvDone = 1;
    return;
  }
  int32_t at = xx < p[0].tick ? p[0].tick : xx;
  ch->volEnvDone = 0;
  ch->volEnvTick = at;
  ch->volEnvSlope = EnvelopeSlope(p[i], p[i + 1]);
  ch->volEnvPoint = i + 1;
  // The running value has 16 fraction bits, and volEnvPoint names the point the segment runs
  // towards. From value 32 at tick 10 with a slope of 65536, position 14 gives 36.
  ch->volEnvValue = (p[i].value << 16) + (at - p[i].tick) * ch->volEnvSlope;
  ch->envVolume = ch->volEnvValue >> 16;
}

// A parameter of 0 reuses the last offset. An offset at or past the loop's end starts no note:
// 0x10 asks for 4096, and with loopStart 1000 and loopLength 3000 the trigger gives way to
// UPD_REWIND. The sum is taken in 64 bits so that it cannot wrap.
void SampleOffset(TrackChannel* ch, const SampleRecord* sample, uint8_t xx) {
  ch->sampleOffsetMem = xx != 0 ? xx : ch->sampleOffsetMem;
  uint32_t offset = static_cast<uint32_t>(SAMPLE_OFFSET_UNIT * ch->sampleOffsetMem);
  if (offset >= static_cast<uint64_t>(sample->loopStart) + sample->loopLength) {
    ch->updateFlags = static_cast<uint8_t>((ch->updateFlags & ~UPD_TRIGGER) | UPD_REWIND);
    return;
  }
  ch->voice->startOffset = offset;
}

// Each channel keeps its own start row and count. E63 sets the count to 3 when first reached, then
// counts 2, 1, 0, so the section plays four times in all. Only nextRow is set, which by itself
// keeps AdvanceTick in the same order position.
void PatternLoop(TrackChannel* ch, SongRecord* song, uint8_t y) {
  if (y == 0) {
    ch->loopRow = song->row;
    return;
  }
  ch->loopCount = ch->loopCount == 0 ? y : ch->loopCount - 1;
  if (ch->loopCount != 0) song->nextRow = ch->loopRow;
}

void ExtendedAtRowStart(RowContext* row, TrackChannel* ch, SampleRecord* sample, uint8_t xx, const Before& before) {
  uint8_t y = LowNibble(xx);
  switch (HighNibble(xx)) {
    case EX_FINE_PORTA_UP: MovePeriod(ch, -PORTA_UNIT * Remember(&ch->finePortaUpMem, y)); break;
    case EX_FINE_PORTA_DOWN: MovePeriod(ch, PORTA_UNIT * Remember(&ch->finePortaDownMem, y)); break;
    // Both waveforms share one byte, so each command masks out its own bits and keeps the other's.
    case EX_VIBRATO_WAVE: ch->waveforms = static_cast<uint8_t>((ch->waveforms & TREMOLO_WAVE_MASK) | y); break;
    // This goes into the sample record, so it outlasts the row and reaches other channels that use
    // the sample. The period of this cell's own note has already been worked out without it.
    case EX_SET_FINETUNE: sample->finetune = static_cast<int8_t>(y); break;
    case EX_PATTERN_LOOP: PatternLoop(ch, row->song, y); break;
    case EX_TREMOLO_WAVE: ch->waveforms = static_cast<uint8_t>((ch->waveforms & VIBRATO_WAVE_MASK) | (y << TREMOLO_WAVE_SHIFT)); break;
    case EX_SET_PAN:
      ch->pan = 16 * y;
      ch->updateFlags |= UPD_PAN;
      break;
    case EX_FINE_VOLUME_UP:
      SlideVolumeUp(ch, Remember(&ch->fineVolSlideMem, y));
      ch->updateFlags |= UPD_VOLUME;
      break;
    case EX_FINE_VOLUME_DOWN:
      SlideVolumeDown(ch, Remember(&ch->fineVolSlideMem, y));
      ch->updateFlags |= UPD_VOLUME;
      break;
    // The cell's note and volume have already been applied, so the earlier volume, period and pan
    // are put back and their update flags cleared. notePeriod, realNote and the instrument keep
    // the new values.
    case EX_NOTE_DELAY:
      ch->volume = before.volume;
      ch->period = before.period;
      ch->pan = before.pan;
      ch->updateFlags &= static_cast<uint8_t>(~(UPD_FREQ | UPD_VOLUME | UPD_PAN | UPD_TRIGGER));
      break;
    // Counted in ticks at the speed in force now: at speed 6, EE2 adds 12 ticks and the row lasts
    // 18.
    case EX_PATTERN_DELAY: row->song->patternDelayTicks = row->song->speed * y; break;
    default: break;  // E0, E3, E9, EC and EF do nothing on the first tick
  }
}

// An order beyond the song becomes 0. The row is reset as well, so a jump overrides the row of a
// break on an earlier channel.
void PositionJump(RowContext* row, uint8_t xx) {
  SongRecord* song = row->song;
  song->nextOrder = xx < song->songLength ? xx : 0;
  song->nextRow = 0;
  row->jumped = true;
}

// The parameter's nibbles are decimal digits: 0x32 means row 32, while 0x64 gives 64, over the
// limit, and so row 0.
void PatternBreak(RowContext* row, uint8_t xx) {
  SongRecord* song = row->song;
  int32_t target = 10 * HighNibble(xx) + LowNibble(xx);
  song->nextRow = target > BREAK_ROW_LIMIT ? 0 : target;
  if (!row->jumped) song->nextOrder = song->orderPosition + 1;
  if (song->nextOrder >= song->songLength) song->nextOrder = 0;
}

// Moves by the bare nibble, a quarter of what E1 and E2 move by: X12 lowers the period by 2, E12
// by 8.
void ExtraFinePorta(TrackChannel* ch, uint8_t xx) {
  uint8_t y = LowNibble(xx);
  if (HighNibble(xx) == XF_UP) MovePeriod(ch, -Remember(&ch->extraFineUpMem, y));
  if (HighNibble(xx) == XF_DOWN) MovePeriod(ch, Remember(&ch->extraFineDownMem, y));
}

// Slides such as 1, 2 and A only store their parameter here and move nothing on this tick; a zero
// parameter leaves the stored one in place.
void EffectAtRowStart(RowContext* row, TrackChannel* ch, const InstrumentRecord* in, SampleRecord* sample,
                      const NoteCell& cell, const Before& before) {
  SongRecord* song = row->song;
  uint8_t xx = cell.param, x = HighNibble(xx), y = LowNibble(xx);
  const uint8_t noTrigger = static_cast<uint8_t>(~(UPD_TRIGGER | UPD_FREQ));
  switch (cell.effect) {
    case FX_PORTA_UP: Remember(&ch->portaUpMem, xx); break;
    case FX_PORTA_DOWN: Remember(&ch->portaDownMem, xx); break;
    case FX_TONE_PORTA:
      Remember(&ch->portaSpeed, xx);
      // The note is where the slide is heading, not a new start: the period stays, and with the
      // flags cleared the sounding note is not restarted. Without a note in the cell, the target
      // is the last note's period.
      ch->portaTarget = ch->notePeriod;
      ch->updateFlags &= noTrigger;
      break;
    case FX_VIBRATO:
      Remember(&ch->vibratoSpeed, x);
      Remember(&ch->vibratoDepth, y);
      VibratoStep(ch);
      break;
    case FX_TONE_PORTA_VOLSLIDE:
      ch->portaTarget = ch->notePeriod;
      Remember(&ch->volSlideMem, xx);
      ch->updateFlags &= noTrigger;
      break;
    case FX_VIBRATO_VOLSLIDE:
      Remember(&ch->volSlideMem, xx);
      VibratoStep(ch);
      break;
    case FX_TREMOLO:
      Remember(&ch->tremoloSpeed, x);
      Remember(&ch->tremoloDepth, y);
      break;
    case FX_SET_PAN:
      ch->pan = xx;
      ch->updateFlags |= UPD_PAN;
      break;
    case FX_SAMPLE_OFFSET: SampleOffset(ch, sample, xx); break;
    case FX_VOLUME_SLIDE: Remember(&ch->volSlideMem, xx); break;
    case FX_POSITION_JUMP: PositionJump(row, xx); break;
    case FX_SET_VOLUME:
      ch->volume = xx;  // no limit: values above 64 play louder
      ch->updateFlags |= UPD_VOLUME;
      break;
    case FX_PATTERN_BREAK: PatternBreak(row, xx); break;
    case FX_EXTENDED: ExtendedAtRowStart(row, ch, sample, xx, before); break;
    case FX_SPEED_TEMPO:
      // F1F sets speed 31 and F20 sets tempo 32.
      if (xx < SPEED_LIMIT) song->speed = xx;
      else SetTempoBpm(song, xx);
      break;
    case FX_GLOBAL_VOLUME:
      song->globalVolume = xx > VOLUME_FULL ? VOLUME_FULL : xx;
      ch->updateFlags |= UPD_VOLUME;
      break;
    case FX_GLOBAL_VOLSLIDE: Remember(&song->globalVolSlideMem, xx); break;
    case FX_SET_ENVELOPE: SetEnvelopePosition(ch, in, xx); break;
    case FX_PAN_SLIDE:
      Remember(&ch->panSlideMem, xx);
      if (xx != 0) ch->updateFlags |= UPD_PAN;
      break;
    case FX_MULTI_RETRIG:
      // Both nibbles are stored together, so R05 also sets the mode to 0, whereas vibrato keeps
      // the old value for a zero nibble.
      if (xx != 0) {
        ch->retrigVolMode = x;
        ch->retrigInterval = y;
      }
      break;
    case FX_TREMOR:
      if (xx != 0) {
        // Each count is one more than its nibble: T12 stores 2 and 3. They are stored before
        // TremorStep runs.
        ch->tremorOn = static_cast<uint8_t>(x + 1);
        ch->tremorOff = static_cast<uint8_t>(y + 1);
      }
      TremorStep(ch);
      break;
    case FX_EXTRA_FINE_PORTA: ExtraFinePorta(ch, xx); break;
    default: break;  // arpeggio and key-off act elsewhere; the rest do nothing
  }
}

// Note, instrument and volume column of the cell, then envelopes, fade-out,
// the effect and the voice: one channel's first tick of the row.
void ChannelRowStart(RowContext* row, TrackChannel* ch, const NoteCell& cell) {
  SongRecord* song = row->song;
  // On these rows the channel keeps its instrument and note; a note in the cell changes only
  // realNote and notePeriod.
  bool tonePortaRow = cell.effect == FX_TONE_PORTA || cell.effect == FX_TONE_PORTA_VOLSLIDE;
  bool hasNote = CellHasNote(cell.note);
  if (cell.instrument != 0 && !tonePortaRow) ch->instrument = static_cast<uint8_t>(cell.instrument - 1);
  if (hasNote && !tonePortaRow) ch->note = static_cast<uint8_t>(cell.note - 1);
  const InstrumentRecord* in = ChannelInstrument(song, ch);
  SampleRecord* sample = ChannelSample(song, ch);
  Before before{ch->volume, ch->period, ch->pan};
  // When a tremolo ends, its last offset becomes part of the volume before the delta is cleared.
  if (ch->lastEffect == FX_TREMOLO && cell.effect != FX_TREMOLO) ch->volume += ch->volumeDelta;
  ch->lastEffect = cell.effect;
  ch->volumeDelta = 0;
  ch->updateFlags = 0;
  if (hasNote) {
    // The result is kept in 8 bits, so a sum of -1 becomes 255.
    ch->realNote = static_cast<uint8_t>(cell.note - 1 + sample->relativeNote);
    ch->notePeriod = NotePeriod(song->flags, &song->play->semitones, ch->realNote, sample->finetune);
    if (!tonePortaRow) ch->period = ch->notePeriod;
    ch->updateFlags = UPD_TRIGGER;
  }
  ch->periodDelta = 0;
  ch->updateFlags |= UPD_FREQ | UPD_VOLUME;
  if (cell.instrument != 0) InstrumentReset(ch, sample);
  if (cell.volume != 0) VolumeColumnCommand(ch, cell.volume);
  // A key released on an earlier row is silent already without a volume
  // envelope: only an instrument number changes the instrument, and its
  // reset raises the key again.
  if (cell.note == NOTE_KEY_OFF || IsKeyOffAt(cell, 0)) ReleaseKey(ch, in);
  StepEnvelopes(ch, in);
  FadeOut(ch, in);
  // Coming after StepEnvelopes, a position set by effect L is not stepped on this same tick.
  // VoiceUpdate runs last because the effect and the steps before it still change the channel's
  // state and flags.
  EffectAtRowStart(row, ch, in, sample, cell, before);
  AutoVibratoStep(ch, in);
  VoiceUpdate(ch, sample, song);
}

}  // namespace

void RowStart(SongRecord* song) {
  // One context serves all channels in ascending order, so among several jumps in a row the last
  // one wins. The -1 in nextRow and nextOrder means that nothing has chosen a destination yet.
  RowContext row{song, false};
  song->nextRow = -1;
  song->nextOrder = -1;
  if (song->channelCount <= 0) return;
  const NoteCell* cells = RowCells(song, song->orderPosition, song->row);
  TrackChannel* channels = song->play->channels;
  for (int32_t c = 0; c < song->channelCount; c++) ChannelRowStart(&row, &channels[c], cells[c]);
}

// The next position is chosen during a row's first tick but taken up only when the following row
// starts, so orderPosition and row name the playing row through all its ticks.
void AdvanceTick(SongRecord* song) {
  if (song->tick == 0) {
    if (song->nextOrder >= 0) song->orderPosition = song->nextOrder;
    if (song->nextRow >= 0) song->row = song->nextRow;
    RowStart(song);
    // Still -1 means no jump, break or loop came, so play moves on by one row, and past the
    // pattern's last row to the next order.
    if (song->nextRow == -1) {
      song->nextRow = song->row + 1;
      if (song->nextRow >= RowCountAt(song, song->orderPosition)) {
        song->nextOrder = song->orderPosition + 1;
        if (song->nextOrder >= song->songLength) song->nextOrder = OrderAfterEnd(song);
        song->nextRow = 0;
      }
    }
  } else {
    TickEffects(song);
  }
  song->tick++;
  // Speed is read after the row start, so a new speed already governs this row. Speed 0 without a
  // delay ends the row after one tick, which a test for equality would miss.
  if (song->tick >= song->speed + song->patternDelayTicks) {
    song->patternDelayTicks = 0;
    song->tick = 0;
  }
}
