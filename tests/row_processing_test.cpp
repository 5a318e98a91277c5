// The play position and the first tick of each row: speed, delays, jumps,
// breaks and loops, notes and instruments, and the tick-0 effects.
#include <gtest/gtest.h>

#include "sequencer/effects.h"
#include "player/play_state.h"
#include "sequencer/pitch.h"
#include "tests/play_support.h"

namespace {

using Rows = std::vector<std::pair<int32_t, int32_t>>;

// Each pair puts a cell at index row × channels + channel of a four-row pattern. With the default
// four channels, index 5 is row 1, second channel. Tests that build one-channel patterns can use
// the row number itself as the index.
XmPattern Rows4(std::vector<std::pair<int, XmCell>> cells = {}, int channels = 4) {
  return MakePattern(4, static_cast<uint16_t>(channels), cells);
}

TEST(Timing, SpeedSevenRowStartEverySeventhTick) {
  XmModule m = OneInstrumentSong(4, {Rows4()});
  m.speed = 7;
  Playing p(m);
  // Fifteen ticks cover rows 0 and 1 in full and then tick 0 of row 2, so both the step to a new
  // row and the tick count's return to 0 are seen twice.
  std::vector<TickPosition> ticks = p.Ticks(15);
  for (int i = 0; i < 15; i++) {
    EXPECT_EQ(ticks[i].tick, i % 7) << i;
    EXPECT_EQ(ticks[i].row, i / 7) << i;
  }
}

TEST(Timing, SpeedZeroAndOnePlayARowPerTick) {
  for (uint8_t speed : {0, 1}) {
    // The speed comes from an effect on row 0, not from the header, so row 0 must itself shrink to
    // one tick for row 1 to start on the second tick.
    XmModule m = OneInstrumentSong(1, {MakePattern(8, 1, {{0, Cell(0, 0, 0, FX_SPEED_TEMPO, speed)}})});
    Playing p(m);
    EXPECT_EQ(p.RowStarts(5), (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}})) << int(speed);
  }
}

TEST(Timing, PatternDelayLengthensOnlyItsRow) {
  // E2 adds two more lengths to row 1: 6 × (1 + 2) = 18 ticks, numbers 6 to 23 of the song. The
  // tick count runs on from 0 to 17 and does not return to 0 at each repeat, so no repeat counts
  // as a new row start.
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{1, Cell(0, 0, 0, FX_EXTENDED, 0xE2)}})});
  Playing p(m);  // at the writer's default speed of 6
  std::vector<TickPosition> ticks = p.Ticks(6 + 18 + 1);
  for (int i = 6; i < 24; i++) {
    EXPECT_EQ(ticks[i].row, 1) << i;
    EXPECT_EQ(ticks[i].tick, i - 6) << i;  // ticks 1 to 17 run the later-tick effects
  }
  EXPECT_EQ(ticks[24].row, 2);
  EXPECT_EQ(ticks[24].tick, 0);
}

TEST(Timing, SpeedChangeCountsForItsOwnRowAndBpmFromTheNextTick) {
  // Both cells lie on row 0, one in each channel. A parameter of 3 sets the speed and 150 sets the
  // tempo, so one effect serves for both.
  XmModule m = OneInstrumentSong(2, {MakePattern(4, 2, {{0, Cell(0, 0, 0, FX_SPEED_TEMPO, 3)},
                                                         {1, Cell(0, 0, 0, FX_SPEED_TEMPO, 150)}})});
  Playing p(m);
  // Frames per tick are 44100 × 2.5 / BPM: 110250 / 125 = 882 before the first tick, and 110250 /
  // 150 = 735 after it.
  EXPECT_EQ(p.song->samplesPerTick, 882u);
  p.Tick();
  EXPECT_EQ(p.song->speed, 3);
  EXPECT_EQ(p.song->samplesPerTick, 735u);
  // RowStarts counts ticks, not rows. After tick 0, the next three are ticks 1 and 2 of row 0 and
  // tick 0 of row 1, which gives one row start. At the old speed of 6 there would be none.
  EXPECT_EQ(p.RowStarts(3), (Rows{{0, 1}}));
}

TEST(Jumps, BreakAndJumpAcrossChannels) {
  struct Case {
    std::vector<std::pair<int, XmCell>> cells;
    int32_t order, row;
  };
  // All cells are on row 0, at channel 0 or 3, so the first two cases differ in which effect the
  // channel order reaches first. Either way the jump picks the order and the break picks the row.
  // The break parameter is read as decimal digits: 0x32 is row 32, not 50.
  const Case cases[] = {
      {{{0, Cell(0, 0, 0, FX_PATTERN_BREAK, 0x00)}, {3, Cell(0, 0, 0, FX_POSITION_JUMP, 2)}}, 2, 0},
      {{{0, Cell(0, 0, 0, FX_POSITION_JUMP, 2)}, {3, Cell(0, 0, 0, FX_PATTERN_BREAK, 0x32)}}, 2, 32},
      {{{0, Cell(0, 0, 0, FX_PATTERN_BREAK, 0x70)}}, 1, 0},   // row 70 becomes 0
      {{{0, Cell(0, 0, 0, FX_PATTERN_BREAK, 0x63)}}, 1, 63},
      {{{0, Cell(0, 0, 0, FX_PATTERN_BREAK, 0x1F)}}, 1, 25},  // D1F: 10 × 1 + 15
      {{{0, Cell(0, 0, 0, FX_POSITION_JUMP, 3)}}, 0, 0},      // B to the song's length: order 0
  };
  for (const Case& c : cases) {
    XmModule m = OneInstrumentSong(4, {MakePattern(64, 4, c.cells), MakePattern(64, 4), MakePattern(64, 4)});
    m.speed = 1;
    // A restart position other than 0 tells the last case apart: a jump to the song's length goes
    // to order 0, not to the restart position.
    m.restart = 1;
    Playing p(m);
    EXPECT_EQ(p.RowStarts(2), (Rows{{0, 0}, {c.order, c.row}}));
  }
}

TEST(Jumps, RunningOffTheEndGoesToTheRestartPosition) {
  struct Case { uint16_t restart; int32_t order; };
  const Case cases[] = {{1, 1}, {2, 2}, {3, 0}, {200, 0}};  // beyond the song: order 0
  for (const Case& c : cases) {
    XmModule m = OneInstrumentSong(1, {MakePattern(2, 1), MakePattern(2, 1), MakePattern(2, 1)});
    m.speed = 1;
    m.restart = c.restart;
    Playing p(m);
    // Three patterns of two rows at one tick a row use up entries 0 to 5, so entry 6 is the first
    // row after the song's end.
    Rows rows = p.RowStarts(7);
    EXPECT_EQ(rows[6], (std::pair<int32_t, int32_t>{c.order, 0})) << c.restart;
  }
}

TEST(Jumps, PatternLoopPlaysThreeTimes) {
  // With two channels, index 8 × 2 is row 8 and 12 × 2 is row 12, both in channel 0. E60 marks the
  // loop's start and E62 asks for two repeats on top of the first pass, hence three passes of rows
  // 8 to 12.
  XmModule m = OneInstrumentSong(2, {MakePattern(16, 2, {{8 * 2, Cell(0, 0, 0, FX_EXTENDED, 0x60)},
                                                          {12 * 2, Cell(0, 0, 0, FX_EXTENDED, 0x62)}})});
  m.speed = 1;
  Playing p(m);
  // That is 8 rows before the loop, 5 × 3 inside it and 2 after it. The last two show that the
  // loop ends and does not start again at row 12.
  Rows rows = p.RowStarts(8 + 5 * 3 + 2);
  Rows expected;
  for (int r = 0; r < 8; r++) expected.push_back({0, r});
  for (int pass = 0; pass < 3; pass++)
    for (int r = 8; r <= 12; r++) expected.push_back({0, r});
  expected.push_back({0, 13});
  expected.push_back({0, 14});
  EXPECT_EQ(rows, expected);
}

TEST(Jumps, BreakToARowBeyondTheNextPatternPlaysAnEmptyRow) {
  // 0x10 is row 10, but the next pattern has only rows 0 to 3. The row is not clamped: it plays
  // once with nothing in it, and then the song moves on to the next order.
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(0, 0, 0, FX_PATTERN_BREAK, 0x10)}}),
                                     MakePattern(4, 1), MakePattern(4, 1, {{0, Cell(49, 1)}})});
  m.speed = 1;
  Playing p(m);
  EXPECT_EQ(p.RowStarts(3), (Rows{{0, 0}, {1, 10}, {2, 0}}));
  EXPECT_EQ(p.Channel(0).note, 48);  // order 2 row 0 played its note
}

TEST(Notes, NoteAndInstrumentStartTheSample) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1)}})});
  Playing p(m);
  p.Tick();
  TrackChannel& ch = p.Channel(0);
  // Cells number notes from 1 and channels from 0, and the same goes for instruments: note 49
  // becomes 48 and instrument 1 becomes 0.
  EXPECT_EQ(ch.note, 48);
  EXPECT_EQ(ch.instrument, 0);
  // A semitone is 64 period units and a higher note has a smaller period: 7680 − 48 × 64 = 4608.
  EXPECT_EQ(ch.period, 4608);
  EXPECT_EQ(ch.volume, 48);  // the sample's volume
  EXPECT_EQ(ch.pan, 100);
  EXPECT_EQ(p.VoiceOf(0).sample, p.song->instruments[0].samples[0]);
}

TEST(Notes, UndefinedNotesPlayAsNoNote) {
  // Note 97 is the format's key-off, so 98 is the first value with no meaning. Such a cell must
  // leave both the held note and its voice as they were.
  for (uint8_t note : {98, 150, 0xFE}) {
    XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1)}, {1, Cell(note, 0)}})});
    m.speed = 1;
    Playing p(m);
    p.Ticks(2);
    EXPECT_EQ(p.Channel(0).note, 48) << int(note);
    EXPECT_EQ(p.VoiceOf(0).index, 0) << "no new trigger";
  }
}

TEST(Notes, ChannelNeverGivenAnInstrumentIsSilent) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 0)}})});
  Playing p(m);
  p.Tick();
  EXPECT_EQ(p.VoiceOf(0).gainLeft, 0);
  EXPECT_EQ(p.VoiceOf(0).gainRight, 0);
}

TEST(Notes, InstrumentBeyondTheSongIsBlank) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 5)}})});
  Playing p(m);
  p.Tick();
  EXPECT_EQ(p.Channel(0).volume, 0);
  // The voice's sample has to be looked at before mixing, because MixVoices clears the pointer
  // when it meets the blank sample.
  EXPECT_EQ(p.VoiceOf(0).sample, &p.song->blank);
  std::vector<float> out(2 * 64, 0.0f);
  MixVoices(p.Voices(), out.data(), 64);
  for (float f : out) EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(p.VoiceOf(0).sample, nullptr) << "the blank sample goes idle at once";
}

// At speed 1 each tick is a row: the note, then K00, then a note with no instrument number. The
// last one changes the pitch but not the key-off state. Only the instrument column could bring the
// channel back to a held note.
TEST(Notes, KeyOffReleasesAndANoteWithoutInstrumentStaysReleased) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1)}, {1, Cell(0, 0, 0, FX_KEY_OFF, 0x00)},
                                                         {2, Cell(51, 0)}})});
  m.instruments[0].fadeout = 0x400;
  m.speed = 1;
  Playing p(m);
  p.Tick();
  p.Tick();
  EXPECT_EQ(p.Channel(0).keyOff, 1);
  EXPECT_EQ(p.Channel(0).envVolume, 0) << "no volume envelope: a release is silence";
  p.Tick();
  EXPECT_EQ(p.Channel(0).keyOff, 1);
  EXPECT_EQ(p.Channel(0).note, 50);
  // A fadeout of 0x400 takes 0x800 a tick, so two ticks leave 65536 − 4096 = 61440.
  EXPECT_EQ(p.Channel(0).fadeVolume, 65536 - 2 * 0x800);  // the fade-out, doubled, on rows 1 and 2
}

// Kxx releases on tick xx of its row: the key-off, the fade-out and the
// volume envelope's leaving its sustain point all start on that tick, and
// without a volume envelope the voice falls silent there. A K whose tick the
// row's speed never reaches does nothing, with a pattern delay too.
TEST(Notes, KeyOffEffectReleasesOnItsTick) {
  struct Case { const char* name; uint8_t param; bool envelope; uint8_t delay; int releasedAt; };  // -1: never
  const Case cases[] = {
      {"K00", 0x00, true, 0, 0},
      {"K01", 0x01, true, 0, 1},
      {"K03", 0x03, true, 0, 3},
      {"K05", 0x05, true, 0, 5},
      {"K06 at speed 6", 0x06, true, 0, -1},
      {"K0F", 0x0F, true, 0, -1},
      {"K03 on a delayed row", 0x03, true, 1, 3},
      {"K08 on a delayed row: counted against the speed", 0x08, true, 1, -1},
      {"K03 without a volume envelope", 0x03, false, 0, 3},
  };
  constexpr int SPEED = 6;
  for (const Case& c : cases) {
    // In two channels, indexes 2 and 3 are both row 1: the key-off in the first channel and the
    // pattern delay in the second. A delay of 0 gives EE0, which leaves the row at its usual
    // length.
    XmModule m = OneInstrumentSong(2, {MakePattern(4, 2, {{0, Cell(49, 1)}, {2, Cell(0, 0, 0, FX_KEY_OFF, c.param)},
                                                          {3, Cell(0, 0, 0, FX_EXTENDED, 0xE0 | c.delay)}})});
    m.speed = SPEED;
    m.instruments[0].fadeout = 0x100;
    if (c.envelope) {
      // The sustain point is index 1, at envelope tick 4. Row 0 lasts six ticks, so the envelope
      // is already held at 64 when row 1 begins, and any later drop can only come from the
      // release.
      m.instruments[0].volEnvelope.points = {{0, 64}, {4, 64}, {40, 0}};
      m.instruments[0].volEnvelope.sustain = 1;
      m.instruments[0].volEnvelope.type = ENV_ON | ENV_SUSTAIN;
    }
    Playing p(m);
    for (int t = 0; t < SPEED; t++) p.Tick();  // row 0: the note, held
    int released = -1;
    int32_t envBefore = p.Channel(0).envVolume;
    // A delay of 1 makes the row 12 ticks long. Tick 8 does come, yet K08 must not act on it,
    // since its parameter is compared with the speed of 6 and not with the row's length.
    for (int t = 0; t < SPEED * (1 + c.delay); t++) {
      p.Tick();
      const TrackChannel& ch = p.Channel(0);
      if (ch.keyOff && released < 0) {
        released = t;
        // A fadeout of 0x100 takes 0x200 a tick. Exactly one step at the moment of release shows
        // that the fade starts neither a tick late nor from the row's start.
        EXPECT_EQ(ch.fadeVolume, 65536 - 0x200) << c.name << ": the fade-out runs on the release tick";
        if (!c.envelope) {
          EXPECT_EQ(p.VoiceOf(0).gainLeft, 0) << c.name;
        }
      }
      if (!ch.keyOff) {
        EXPECT_EQ(ch.envVolume, envBefore) << c.name << ": held at the sustain point on tick " << t;
        EXPECT_GT(p.VoiceOf(0).gainLeft, 0) << c.name << " tick " << t;
      }
    }
    EXPECT_EQ(released, c.releasedAt) << c.name;
    // K05 releases on the row's last tick, so one more tick is needed before its envelope can be
    // seen below the sustain level.
    p.Tick();  // the next row
    if (c.envelope && released >= 0) {
      EXPECT_LT(p.Channel(0).envVolume, envBefore) << c.name << ": the envelope went on";
    }
    if (c.envelope && released < 0) {
      EXPECT_EQ(p.Channel(0).envVolume, envBefore) << c.name << ": still held";
    }
  }
}

TEST(Notes, TonePortamentoRowKeepsThePitchButTheVolumeColumnDoesNot) {
  for (bool effect : {true, false}) {
    // 0xF5 in the volume column is a tone portamento as well. Both forms set the target to note
    // 60, 7680 − 60 × 64 = 3840, but only the effect column keeps the old period of 4608. At speed
    // 1 there are no later ticks to slide on.
    XmCell slide = effect ? Cell(61, 0, 0, FX_TONE_PORTA, 0x10) : Cell(61, 0, 0xF5, 0, 0);
    XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1)}, {1, slide}})});
    m.speed = 1;
    Playing p(m);
    p.Tick();
    const MixVoice* before = &p.VoiceOf(0);
    p.Tick();
    TrackChannel& ch = p.Channel(0);
    EXPECT_EQ(ch.notePeriod, 3840);
    EXPECT_EQ(ch.portaTarget, 3840);
    EXPECT_EQ(ch.period, effect ? 4608 : 3840);
    // Comparing addresses works because a new attack moves the channel to another voice, while a
    // slide stays on the one already sounding.
    EXPECT_EQ(&p.VoiceOf(0), before) << "no new attack";
  }
}

TEST(Notes, NoteDelayBeyondTheRowNeverStarts) {
  // At speed 6 the ticks are 0 to 5, so delays of 7 and 6 are never reached. ED0 is expected to
  // behave like them: the note is noted down but not started.
  for (uint8_t param : {0xD7, 0xD6, 0xD0}) {
    // Volume column 0x30 sets 0x30 − 0x10 = 32. This differs from the sample's own 48, so
    // reloading the instrument's volume on the delayed row would show.
    XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1, 0x30)}, {1, Cell(61, 1, 0, FX_EXTENDED, param)}})});
    Playing p(m);
    p.Ticks(6);
    const MixVoice* first = &p.VoiceOf(0);
    p.Ticks(6);
    TrackChannel& ch = p.Channel(0);
    EXPECT_EQ(ch.note, 60) << std::hex << int(param);
    EXPECT_EQ(ch.volume, 32) << std::hex << int(param);  // as before the row
    EXPECT_EQ(ch.period, 4608) << std::hex << int(param);
    EXPECT_EQ(&p.VoiceOf(0), first) << std::hex << int(param);
  }
}

TEST(Effects, SetVolumeHasNoLimit) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1, 0, FX_SET_VOLUME, 0x50)}})});
  Playing p(m);
  p.Tick();
  // 0x50 is 80, above the format's top volume of 64. It is kept whole and reaches the voice too.
  EXPECT_EQ(p.Channel(0).volume, 80);
  EXPECT_GT(p.VoiceOf(0).volume, 128);
}

TEST(Effects, SampleOffsetBeyondTheLoopEndRewinds) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1)}, {1, Cell(49, 1, 0, FX_SAMPLE_OFFSET, 1)}})});
  m.instruments[0].samples[0].values.assign(300, 50);
  m.instruments[0].samples[0].loopLength = 300;
  m.speed = 1;
  Playing p(m);
  p.Tick();
  // Mixing 100 frames first moves the voice away from position 0. Without this, a rewind could not
  // be told from a voice that never moved.
  std::vector<float> out(2 * 100, 0.0f);
  MixVoices(p.Voices(), out.data(), 100);
  const MixVoice* first = &p.VoiceOf(0);
  EXPECT_GT(first->pos, 0u);
  p.Tick();  // 256 frames is within the 300-frame loop: the note starts there
  EXPECT_NE(&p.VoiceOf(0), first);
  EXPECT_EQ(p.VoiceOf(0).pos, 256u);

  // The same song with a 200-frame loop puts the offset of 1 × 256 frames outside the sample,
  // while everything else stays equal.
  XmModule shortLoop = m;
  shortLoop.instruments[0].samples[0].values.assign(200, 50);
  shortLoop.instruments[0].samples[0].loopLength = 200;
  Playing q(shortLoop);
  q.Tick();
  MixVoices(q.Voices(), out.data(), 100);
  const MixVoice* playing = &q.VoiceOf(0);
  EXPECT_GT(playing->pos, 0u);
  q.Tick();  // 256 is beyond the 200-frame loop: no note, the sound restarts
  EXPECT_EQ(&q.VoiceOf(0), playing);
  EXPECT_EQ(playing->pos, 0u);
  EXPECT_EQ(q.Channel(0).updateFlags & UPD_TRIGGER, 0);
}

TEST(Effects, TremoloOffsetStaysWhenTheTremoloEnds) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1, 0, FX_TREMOLO, 0x4F)}, {1, Cell(0, 0, 0, 0, 0)}})});
  m.speed = 3;
  Playing p(m);
  p.Ticks(3);
  // The offset is read on the last tick of row 0, because the empty row 1 then makes it part of
  // the channel's volume instead of dropping it.
  int32_t offset = p.Channel(0).volumeDelta;
  EXPECT_NE(offset, 0);
  p.Tick();
  EXPECT_EQ(p.Channel(0).volume, 48 + offset);
}

TEST(Effects, GlobalVolumeReachesLaterChannelsAtOnce) {
  // Channels are handled in order, so the first channel's change to 32 must already count for the
  // second channel's note on the same tick. The two voices then have equal volume.
  XmModule m = OneInstrumentSong(2, {MakePattern(4, 2, {{0, Cell(49, 1, 0, FX_GLOBAL_VOLUME, 0x20)}, {1, Cell(49, 1)}})});
  Playing p(m);
  p.Tick();
  EXPECT_EQ(p.song->globalVolume, 32);
  EXPECT_EQ(p.VoiceOf(0).volume, p.VoiceOf(1).volume);
  // 0x90 is 144, which is cut to 64; the channel volume set by the volume effect has no such cap.
  XmModule capped = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(0, 0, 0, FX_GLOBAL_VOLUME, 0x90)}})});
  Playing q(capped);
  q.Tick();
  EXPECT_EQ(q.song->globalVolume, 64);
}

TEST(Effects, FinePortamentoAndMemories) {
  // E1x moves the period up the scale by 4 × x, so E13 takes off 12 and E10 repeats it. X2x moves
  // down by x alone: X25 adds 5, from −24 to −19, and X20 repeats that to −14. Each effect keeps
  // its own memory.
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1, 0, FX_EXTENDED, 0x13)},
                                                         {1, Cell(0, 0, 0, FX_EXTENDED, 0x10)},
                                                         {2, Cell(0, 0, 0, FX_EXTRA_FINE_PORTA, 0x25)},
                                                         {3, Cell(0, 0, 0, FX_EXTRA_FINE_PORTA, 0x20)}})});
  m.speed = 1;
  Playing p(m);
  int32_t base = 4608;
  p.Tick();
  EXPECT_EQ(p.Channel(0).period, base - 12);
  p.Tick();
  EXPECT_EQ(p.Channel(0).period, base - 24);  // E10 uses the memory
  p.Tick();
  EXPECT_EQ(p.Channel(0).period, base - 19);
  p.Tick();
  EXPECT_EQ(p.Channel(0).period, base - 14);
}

TEST(Effects, SetEnvelopePosition) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1, 0, FX_SET_ENVELOPE, 6)},
                                                         {1, Cell(0, 0, 0, FX_SET_ENVELOPE, 50)}})});
  m.instruments[0].volEnvelope.points = {{0, 64}, {4, 32}, {12, 0}};
  m.instruments[0].volEnvelope.type = ENV_ON;
  m.speed = 1;
  Playing p(m);
  p.Tick();
  TrackChannel& ch = p.Channel(0);
  EXPECT_EQ(ch.volEnvTick, 6);
  // Position 6 lies between the points at 4 and 12, and the index kept is that of the point ahead.
  // The slope there is (0 − 32) / 8 = −4 a tick.
  EXPECT_EQ(ch.volEnvPoint, 2);
  EXPECT_EQ(ch.envVolume, 24);  // 32 − 2 × 4
  p.Tick();
  EXPECT_EQ(ch.envVolume, 0);  // beyond the last point
  EXPECT_EQ(ch.volEnvDone, 1);
}

TEST(Effects, SetEnvelopePositionBeforeTheFirstPointStartsThere) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1, 0, FX_SET_ENVELOPE, 0)}})});
  // The first point is at tick 1000, far beyond the requested position 0. Running the slope of 64
  // a tick back to 0 would give −64000, which is why each tick's value is checked against 0 to 64.
  m.instruments[0].volEnvelope.points = {{1000, 0}, {1001, 64}};
  m.instruments[0].volEnvelope.type = ENV_ON;
  m.speed = 1;
  Playing p(m);
  TrackChannel& ch = p.Channel(0);
  for (int tick = 0; tick < 1100; tick++) {
    p.Tick();
    ASSERT_GE(ch.envVolume, 0) << tick;
    ASSERT_LE(ch.envVolume, 64) << tick;
  }
  // The one pattern repeats every four ticks and sets the position again each time, so the
  // envelope can only reach 64 if it starts at the first point and not at tick 0. The last tick,
  // 1099, falls on row 3.
  EXPECT_EQ(ch.envVolume, 64);
}

TEST(Effects, FinetuneChangesTheSampleForLaterNotes) {
  // The effect's low digit becomes the finetune, but row 0's period is worked out before the
  // effect runs. The next note is 8 / 2 = 4 units lower in period: 4608 − 4 = 4604.
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1, 0, FX_EXTENDED, 0x58)}, {1, Cell(49, 1)}})});
  m.speed = 1;
  Playing p(m);
  p.Tick();
  EXPECT_EQ(p.Channel(0).period, 4608);
  EXPECT_EQ(p.song->instruments[0].samples[0]->finetune, 8);
  p.Tick();
  EXPECT_EQ(p.Channel(0).period, 4604);
  // The finetune effect writes to the song's sample itself, so the change would last into the next
  // play if PrepareReplay did not put the file's value back.
  PrepareReplay(p.song.get());  // a play from the start begins with the file's finetune
  EXPECT_EQ(p.song->instruments[0].samples[0]->finetune, 0);
  p.Tick();
  EXPECT_EQ(p.Channel(0).period, 4608) << "row 0's note is tuned as the file says, before its E58";
  p.Tick();
  EXPECT_EQ(p.Channel(0).period, 4604);
}

TEST(PlayState, StartsAtTheFirstRowWithTheSongsTempo) {
  struct Case { uint16_t bpm; uint32_t frames; };
  // For 32 BPM, 110250 / 32 = 3445.3 is rounded down to 3445. Both 0 and 0x8000 fall back to 125.
  const Case cases[] = {{125, 882}, {32, 3445}, {0, 882}, {0x8000, 882}};  // none given: 125
  for (const Case& c : cases) {
    XmModule m = OneInstrumentSong(4, {Rows4()});
    m.bpm = c.bpm;
    m.speed = 5;
    Playing p(m);
    EXPECT_EQ(p.song->samplesPerTick, c.frames) << c.bpm;
    EXPECT_EQ(p.song->speed, 5);
    EXPECT_EQ(p.song->globalVolume, 64);
    // The value −1 stands before row 0: no row has been played yet.
    EXPECT_EQ(p.song->nextRow, -1);
    // All 32 channels exist whatever the song uses, but only the song's four have a voice. Code
    // that walks every channel must expect a null voice.
    for (int c2 = 0; c2 < 32; c2++) EXPECT_EQ(p.Channel(c2).voice, c2 < 4 ? &p.Voices()->voices[c2] : nullptr);
  }
}

TEST(PlayState, EmptySongsStillMove) {
  XmModule none = OneInstrumentSong(0, {MakePattern(2, 0)});
  Playing p(none);
  ASSERT_TRUE(p.song);
  none.speed = 1;
  // A pattern with no channels still keeps time: 12 ticks at six a row give two row starts.
  EXPECT_EQ(p.RowStarts(12).size(), 2u);
  XmModule noOrders = OneInstrumentSong(2, {});
  // With no orders there is no pattern to look up, so the position has to stay at 0 however long
  // the song runs.
  noOrders.songLength = 0;
  Playing q(noOrders);
  ASSERT_TRUE(q.song);
  q.Ticks(200);  // plays empty rows without reading any pattern
  EXPECT_EQ(q.song->orderPosition, 0);
}

}  // namespace
