// TickEffects: every tick of a row after the first. Envelopes, fade-out and
// auto-vibrato run on, and the continuous effects do their work.
#include "sequencer/effects.h"
#include "sequencer/pitch.h"
#include "sequencer/play_record.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_internal.h"
#include "sequencer/voice_update.h"

namespace {

constexpr int32_t ARPEGGIO_STEPS = 3;
constexpr int32_t PAN_TOP = 255;

void VolumeColumnLater(TrackChannel* ch, uint8_t v) {
  int32_t y = LowNibble(v);
  // The high nibble goes in as it stands, so the fine-slide kinds, which VolumeColumnCommand turns
  // into plain slides on tick 0, are refused here and reach the default case.
  if (VolumeColumnSlide(ch, HighNibble(v), y)) return;
  switch (HighNibble(v)) {
    case VOLCOL_VIBRATO:
      ch->vibratoDepth = static_cast<uint8_t>(y);
      VibratoStep(ch);
      AdvanceVibrato(ch);
      break;
    case VOLCOL_PORTA: TonePortaStep(ch); break;
    default: break;  // the set-volume, fine-slide, vibrato-speed and set-pan bytes act on tick 0 only
  }
}

// Ticks cycle through the plain note, the high nibble and the low nibble: 0x37 gives 3 semitones
// on tick 1, 7 on tick 2 and 0 on tick 3.
void Arpeggio(TrackChannel* ch, const SongRecord* song, const SampleRecord* sample, uint8_t xx) {
  if (xx == 0) return;
  int32_t phase = song->tick % ARPEGGIO_STEPS;
  int32_t n = phase == 0 ? 0 : phase == 1 ? HighNibble(xx) : LowNibble(xx);
  if (song->flags & SONG_LINEAR_FREQ) {
    // PlaybackRate adds periodDelta after subtracting the period from the middle one, so on the
    // linear scale a positive delta raises the pitch.
    ch->periodDelta = LINEAR_UNITS_PER_SEMITONE * n;
  } else {
    SemitonePeriodMemo* memo = &song->play->semitones;
    ch->periodDelta = AmigaPeriod(memo, ch->realNote + n, sample->finetune) - AmigaPeriod(memo, ch->realNote, sample->finetune);
  }
  ch->updateFlags |= UPD_FREQ;
}

// A slide by a memory byte: up by its high nibble, stopping at top, or else
// down by its low nibble, stopping at 0. A value beyond either end moves back
// only by sliding the other way.
int32_t SlideByNibbles(int32_t value, uint8_t memory, int32_t top) {
  // Only the end being approached is a limit. With top 255, 0x30 takes 254 to 255 but -10 only to
  // -7; 0x03 takes 2 to 0. When both nibbles are set the low one is ignored.
  if (HighNibble(memory) != 0) return Clamped(static_cast<int64_t>(value) + HighNibble(memory), INT32_MIN, top);
  if (LowNibble(memory) != 0) return Clamped(static_cast<int64_t>(value) - LowNibble(memory), 0, INT32_MAX);
  return value;
}

void GlobalVolumeSlide(SongRecord* song) {
  song->globalVolume = SlideByNibbles(song->globalVolume, song->globalVolSlideMem, VOLUME_FULL);
}

void PanSlide(TrackChannel* ch) {
  ch->pan = SlideByNibbles(ch->pan, ch->panSlideMem, PAN_TOP);
  ch->updateFlags |= UPD_PAN;
}

// Volume after one multi-retrig of mode 1..15.
int32_t RetrigVolume(int32_t volume, uint8_t mode) {
  static const int32_t change[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
  // From volume 50, mode 6 gives 33, 7 gives 25, E gives 75 and F gives 100; the result may leave
  // 0..64, and MultiRetrig clamps it.
  switch (mode) {
    case 0x6: return volume * 2 / 3;
    case 0x7: return volume >> 1;
    case 0xE: return volume * 3 / 2;
    case 0xF: return volume * 2;
    default: return volume + change[mode & 0x0F];
  }
}

void MultiRetrig(TrackChannel* ch, const SongRecord* song) {
  int32_t interval = ch->retrigInterval;
  // The zero test must come first, or the remainder would divide by zero.
  if (interval == 0 || song->tick % interval != 0) return;
  if (ch->retrigVolMode != 0) {
    ch->volume = Clamped(RetrigVolume(ch->volume, ch->retrigVolMode), 0, VOLUME_FULL);
    ch->updateFlags |= UPD_VOLUME;
  }
  ch->updateFlags |= UPD_TRIGGER;
}

void NoteDelay(TrackChannel* ch, const SongRecord* song, const SampleRecord* sample, const NoteCell& cell) {
  if (song->tick != LowNibble(cell.param)) {
    // Envelopes, fade-out and volume column have already run on this tick; dropping the flags
    // keeps their volume and pan changes from the voice. This applies after the delay tick as well
    // as before it.
    ch->updateFlags &= static_cast<uint8_t>(~(UPD_FREQ | UPD_VOLUME | UPD_PAN | UPD_TRIGGER));
    return;
  }
  InstrumentReset(ch, sample);
  ch->period = ch->notePeriod;
  ch->updateFlags |= UPD_FREQ;
  // Must follow InstrumentReset, which would otherwise put the sample's own volume and pan over
  // what the column sets.
  if (cell.volume != 0) VolumeColumnCommand(ch, cell.volume);
  // Raised last because a portamento byte in the volume column clears UPD_TRIGGER; the delayed
  // note starts all the same.
  ch->updateFlags |= UPD_TRIGGER;
}

void ExtendedLater(TrackChannel* ch, const SongRecord* song, const SampleRecord* sample, const NoteCell& cell) {
  uint8_t y = LowNibble(cell.param);
  switch (HighNibble(cell.param)) {
    case EX_RETRIGGER:
      if (y != 0 && song->tick % y == 0) ch->updateFlags |= UPD_TRIGGER | UPD_FREQ | UPD_VOLUME;
      break;
    case EX_NOTE_CUT:
      if (song->tick == y) {
        ch->volume = 0;
        ch->updateFlags |= UPD_VOLUME;
      }
      break;
    case EX_NOTE_DELAY: NoteDelay(ch, song, sample, cell); break;
    default: break;
  }
}

void EffectLater(TrackChannel* ch, SongRecord* song, const SampleRecord* sample, const NoteCell& cell) {
  // Only arpeggio and the extended effects read cell.param here; the others work from memories and
  // settings kept in the channel or the song.
  switch (cell.effect) {
    case FX_ARPEGGIO: Arpeggio(ch, song, sample, cell.param); break;
    case FX_PORTA_UP:
      ch->period = Clamped(static_cast<int64_t>(ch->period) - PORTA_UNIT * ch->portaUpMem, PORTA_UP_FLOOR, INT32_MAX);
      ch->updateFlags |= UPD_FREQ;
      break;
    case FX_PORTA_DOWN:
      MovePeriod(ch, PORTA_UNIT * ch->portaDownMem);
      ch->updateFlags |= UPD_FREQ;
      break;
    case FX_TONE_PORTA: TonePortaStep(ch); break;
    case FX_VIBRATO:
      VibratoStep(ch);
      AdvanceVibrato(ch);
      break;
    case FX_TONE_PORTA_VOLSLIDE:
      TonePortaStep(ch);
      VolumeSlide(ch);
      break;
    case FX_VIBRATO_VOLSLIDE:
      VibratoStep(ch);
      AdvanceVibrato(ch);
      VolumeSlide(ch);
      break;
    case FX_TREMOLO: TremoloStep(ch); break;
    case FX_VOLUME_SLIDE: VolumeSlide(ch); break;
    case FX_EXTENDED: ExtendedLater(ch, song, sample, cell); break;
    case FX_GLOBAL_VOLSLIDE: GlobalVolumeSlide(song); break;
    case FX_PAN_SLIDE: PanSlide(ch); break;
    case FX_MULTI_RETRIG: MultiRetrig(ch, song); break;
    case FX_TREMOR: TremorStep(ch); break;
    default: break;
  }
}

void ChannelLaterTick(TrackChannel* ch, SongRecord* song, const NoteCell& cell) {
  const InstrumentRecord* in = ChannelInstrument(song, ch);
  SampleRecord* sample = ChannelSample(song, ch);
  ch->volumeDelta = 0;
  // AutoVibratoStep adds to periodDelta, so without this reset the bend would pile up from tick to
  // tick.
  ch->periodDelta = 0;
  ch->updateFlags = 0;
  // A Kxx reaching its tick releases as a key-off on tick 0 does (the
  // fade-out that follows sets UPD_VOLUME).
  if (IsKeyOffAt(cell, song->tick) && song->tick < song->speed) ReleaseKey(ch, in);
  // Envelopes and fade-out come after the release so that both see keyOff on the same tick.
  StepEnvelopes(ch, in);
  FadeOut(ch, in);
  VolumeColumnLater(ch, cell.volume);
  EffectLater(ch, song, sample, cell);
  // Vibrato and arpeggio assign periodDelta while this adds to it, so it has to follow them;
  // VoiceUpdate then reads the finished deltas and flags.
  AutoVibratoStep(ch, in);
  VoiceUpdate(ch, sample, song);
}

}  // namespace

void VolumeSlide(TrackChannel* ch) {
  uint8_t m = ch->volSlideMem;
  // The high nibble wins: 0x53 slides up by 5 and the 3 is ignored.
  if (HighNibble(m) != 0) {
    SlideVolumeUp(ch, HighNibble(m));
  } else {
    SlideVolumeDown(ch, LowNibble(m));
  }
  ch->updateFlags |= UPD_VOLUME;
}

void TickEffects(SongRecord* song) {
  if (song->channelCount <= 0) return;
  const NoteCell* cells = RowCells(song, song->orderPosition, song->row);
  TrackChannel* channels = song->play->channels;
  for (int32_t c = 0; c < song->channelCount; c++) ChannelLaterTick(&channels[c], song, cells[c]);
}
