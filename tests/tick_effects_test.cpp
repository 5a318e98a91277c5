// The later ticks of a row: slides, portamentos, arpeggio, retriggers, note
// cut and note delay, the volume column and the global and pan slides.
#include <gtest/gtest.h>

#include "sequencer/effects.h"
#include "sequencer/pitch.h"
#include "tests/play_support.h"

namespace {

// One row of speed 6 with the given cells after a first row that starts a
// note on every channel; plays the first row and returns the player.
Playing SecondRow(std::vector<std::pair<int, XmCell>> cells, int channels = 1, uint16_t flags = SONG_LINEAR_FREQ) {
  std::vector<std::pair<int, XmCell>> all;
  for (int c = 0; c < channels; c++) all.push_back({c, Cell(49, 1)});
  // Cells are numbered row by row, so adding the channel count moves a cell down one row: with two
  // channels, cell 1 becomes cell 3, the second channel of row 1.
  for (auto& cell : cells) all.push_back({cell.first + channels, cell.second});
  XmModule m = OneInstrumentSong(channels, {MakePattern(4, static_cast<uint16_t>(channels), all)});
  m.speed = 6;
  m.flags = flags;
  Playing p(m);
  // Six ticks use up the first row exactly, so the caller's next Tick is tick 0 of the row under
  // test.
  p.Ticks(6);
  return p;
}

// Runs the six ticks of the row, collecting a channel value after each.
template <typename Read>
std::vector<int32_t> Row(Playing& p, Read read) {
  // Index 0 holds the value after tick 0, before the later-tick effects act; indexes 1 to 5 show
  // their steps.
  std::vector<int32_t> values;
  for (int t = 0; t < 6; t++) {
    p.Tick();
    values.push_back(read(p));
  }
  return values;
}

// The offset cycles through none, x and y. In linear mode a semitone is 64, so 0x47 gives 4 * 64 =
// 256 and 7 * 64 = 448. Without the linear flag it is a difference of periods, 1359 - 1712 = -353,
// so a higher note has the opposite sign. A zero x leaves the second step at the base note.
TEST(LaterTicks, Arpeggio) {
  Playing linear = SecondRow({{0, Cell(0, 0, 0, FX_ARPEGGIO, 0x47)}});
  EXPECT_EQ(Row(linear, [](Playing& p) { return p.Channel(0).periodDelta; }),
            (std::vector<int32_t>{0, 256, 448, 0, 256, 448}));
  Playing amiga = SecondRow({{0, Cell(0, 0, 0, FX_ARPEGGIO, 0x47)}}, 1, 0);
  EXPECT_EQ(Row(amiga, [](Playing& p) { return p.Channel(0).periodDelta; }),
            (std::vector<int32_t>{0, 1359 - 1712, 1143 - 1712, 0, 1359 - 1712, 1143 - 1712}));
  Playing none = SecondRow({{0, Cell(0, 0, 0, FX_ARPEGGIO, 0x00)}});
  EXPECT_EQ(Row(none, [](Playing& p) { return p.Channel(0).periodDelta; }), (std::vector<int32_t>(6, 0)));
  Playing onlyY = SecondRow({{0, Cell(0, 0, 0, FX_ARPEGGIO, 0x03)}});
  EXPECT_EQ(Row(onlyY, [](Playing& p) { return p.Channel(0).periodDelta; }),
            (std::vector<int32_t>{0, 0, 192, 0, 0, 192}));
}

// The ticks of the row on which the channel's note (re)started.
std::vector<int> TriggerTicks(Playing& p) {
  std::vector<int> ticks;
  for (int t = 0; t < 6; t++) {
    p.Tick();
    // The flag is read after each tick, so it must be clear again on ticks that start nothing, or
    // one start would be listed several times.
    if (p.Channel(0).updateFlags & UPD_TRIGGER) ticks.push_back(t);
  }
  return ticks;
}

TEST(LaterTicks, Retrigger) {
  struct Case { uint8_t param; std::vector<int> ticks; };
  // The low digit is the interval, and tick 0 does not count: 3 fires on tick 3 alone, since tick
  // 6 belongs to the next row, and 7 lies beyond the row's last tick.
  const Case cases[] = {{0x93, {3}}, {0x90, {}}, {0x97, {}}, {0x91, {1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    Playing p = SecondRow({{0, Cell(0, 0, 0, FX_EXTENDED, c.param)}});
    EXPECT_EQ(TriggerTicks(p), c.ticks) << std::hex << int(c.param);
  }
}

TEST(LaterTicks, MultiRetrig) {
  // Volume column 0x50 sets the volume to 0x50 - 0x10 = 64 on tick 0. Each retrigger, here on
  // every later tick, then takes off 8.
  Playing r41 = SecondRow({{0, Cell(0, 0, 0x50, FX_MULTI_RETRIG, 0x41)}});
  EXPECT_EQ(Row(r41, [](Playing& p) { return p.Channel(0).volume; }), (std::vector<int32_t>{64, 56, 48, 40, 32, 24}));
  Playing r40 = SecondRow({{0, Cell(0, 0, 0, FX_MULTI_RETRIG, 0x40)}});
  EXPECT_EQ(TriggerTicks(r40), std::vector<int>{}) << "an interval of 0 never retriggers";
  // Mode 6 keeps two thirds, rounded down each time: 64, 42, 28, 18, 12, 8.
  Playing r61 = SecondRow({{0, Cell(0, 0, 0x50, FX_MULTI_RETRIG, 0x61)}});
  EXPECT_EQ(Row(r61, [](Playing& p) { return p.Channel(0).volume; }), (std::vector<int32_t>{64, 42, 28, 18, 12, 8}));
  struct Mode { uint8_t mode; int32_t from, to; };
  // The results are held within 0 to 64: mode 5 takes 16 from 10 and stops at 0, and mode F
  // doubles 40 to 80 and stops at 64. Mode 7 halves 41 to 20, rounding down, and mode 8 changes
  // nothing.
  const Mode modes[] = {{0x1, 40, 39}, {0x5, 10, 0}, {0x7, 41, 20}, {0x8, 40, 40}, {0x9, 64, 64},
                        {0xD, 40, 56}, {0xE, 40, 60}, {0xF, 40, 64}};
  for (const Mode& m : modes) {
    Playing p = SecondRow({{0, Cell(0, 0, static_cast<uint8_t>(0x10 + m.from), FX_MULTI_RETRIG,
                                    static_cast<uint8_t>(m.mode << 4 | 1))}});
    // The first tick sets the starting volume and the second makes the one retrigger that is
    // measured.
    p.Tick();
    p.Tick();
    EXPECT_EQ(p.Channel(0).volume, m.to) << int(m.mode);
  }
}

TEST(LaterTicks, NoteCut) {
  struct Case { uint8_t param; std::vector<int32_t> volumes; };
  // The note plays at 48 until the cut's tick. A cut on tick 0 has no effect, and tick 6 is never
  // reached in a row of six.
  const Case cases[] = {{0xC3, {48, 48, 48, 0, 0, 0}}, {0xC0, std::vector<int32_t>(6, 48)},
                        {0xC6, std::vector<int32_t>(6, 48)}};
  for (const Case& c : cases) {
    Playing p = SecondRow({{0, Cell(0, 0, 0, FX_EXTENDED, c.param)}});
    EXPECT_EQ(Row(p, [](Playing& q) { return q.Channel(0).volume; }), c.volumes) << std::hex << int(c.param);
  }
}

TEST(LaterTicks, NoteDelayStartsOnItsTickAndHoldsTheVoiceAfter) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1)}, {1, Cell(61, 1, 0x20, FX_EXTENDED, 0xD3)}})});
  // The envelope drops to silence within two ticks, so if it kept running after the delayed start
  // on tick 3, the voice would be quieter by tick 5.
  m.instruments[0].volEnvelope.points = {{0, 64}, {2, 0}};
  m.instruments[0].volEnvelope.type = ENV_ON;
  m.speed = 6;
  Playing p(m);
  p.Ticks(6);
  const MixVoice* first = &p.VoiceOf(0);
  std::vector<const MixVoice*> voices;
  std::vector<int32_t> voiceVolumes;
  for (int t = 0; t < 6; t++) {
    p.Tick();
    voices.push_back(&p.VoiceOf(0));
    voiceVolumes.push_back(p.VoiceOf(0).volume);
  }
  // The old note keeps its voice through ticks 0 to 2. The delayed note then moves to another
  // voice, which is why addresses are compared.
  for (int t = 0; t < 3; t++) EXPECT_EQ(voices[t], first) << t;
  for (int t = 3; t < 6; t++) EXPECT_NE(voices[t], first) << t;
  EXPECT_EQ(p.Channel(0).volume, 16);  // the sample's volume, then the volume column
  EXPECT_EQ(voiceVolumes[3], voiceVolumes[5]) << "the envelope's fall is held back until the next row";
  // Note 61 is twelve semitones above note 49: 4608 - 12 * 64 = 3840.
  EXPECT_EQ(p.Channel(0).period, 3840);
}

// The parameter counts four period units, so 0xFF moves 1020 on each of the five later ticks.
// Upwards the last step would go from 528 to -492, and the period stops at 56 instead; downwards
// it reaches 9708 without meeting a limit.
TEST(LaterTicks, Portamentos) {
  Playing up = SecondRow({{0, Cell(0, 0, 0, FX_PORTA_UP, 0xFF)}});
  EXPECT_EQ(Row(up, [](Playing& p) { return p.Channel(0).period; }),
            (std::vector<int32_t>{4608, 4608 - 1020, 4608 - 2040, 4608 - 3060, 4608 - 4080, 56}));
  Playing down = SecondRow({{0, Cell(0, 0, 0, FX_PORTA_DOWN, 0xFF)}});
  EXPECT_EQ(Row(down, [](Playing& p) { return p.Channel(0).period; }).back(), 4608 + 5 * 1020);
}

TEST(LaterTicks, VolumeSlides) {
  struct Case { XmCell cell; int32_t after; };
  // Each case starts from volume 48. The 0x05 slide takes 5 off on five ticks, leaving 23, and
  // 0x75 adds 5 a tick until it is held at 64.
  const Case cases[] = {
      {Cell(0, 0, 0, FX_VOLUME_SLIDE, 0x23), 58},  // up by 2 five times, the 3 ignored
      {Cell(0, 0, 0, FX_VOLUME_SLIDE, 0x05), 23},
      {Cell(0, 0, 0x61, 0, 0), 42},                // volume column 6x: every tick, tick 0 included
      {Cell(0, 0, 0x81, 0, 0), 47},                // 8x: once
      {Cell(0, 0, 0x75, 0, 0), 64},
      {Cell(0, 0, 0, FX_EXTENDED, 0xA4), 52},      // fine slides act once
  };
  for (const Case& c : cases) {
    Playing p = SecondRow({{0, c.cell}});
    p.Ticks(6);
    EXPECT_EQ(p.Channel(0).volume, c.after) << int(c.cell.effect) << " " << int(c.cell.param) << " " << int(c.cell.volume);
  }
}

// Both channels act on the song's one global volume, so it falls by 2 on each later tick and ends
// at 64 - 5 * 2 = 54.
TEST(LaterTicks, GlobalVolumeSlideFromTwoChannels) {
  Playing p = SecondRow({{0, Cell(0, 0, 0, FX_GLOBAL_VOLSLIDE, 0x01)}, {1, Cell(0, 0, 0, FX_GLOBAL_VOLSLIDE, 0x01)}}, 2);
  EXPECT_EQ(Row(p, [](Playing& q) { return q.song->globalVolume; }), (std::vector<int32_t>{64, 62, 60, 58, 56, 54}));
}

// Starting at 250, one step of 15 passes the right edge. The effect holds the channel's own pan at
// 255, while the volume column lets it run on, from 265 on tick 0 to 280 on tick 1, and only the
// voice's pan is limited.
TEST(LaterTicks, PanSlides) {
  XmModule m = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1, 0, FX_SET_PAN, 250)},
                                                         {1, Cell(0, 0, 0, FX_PAN_SLIDE, 0xF0)}})});
  m.speed = 6;
  Playing slide(m);
  slide.Ticks(12);
  EXPECT_EQ(slide.Channel(0).pan, 255);
  XmModule column = OneInstrumentSong(1, {MakePattern(4, 1, {{0, Cell(49, 1, 0, FX_SET_PAN, 250)},
                                                              {1, Cell(0, 0, 0xEF, 0, 0)}})});
  column.speed = 6;
  Playing pan(column);
  pan.Ticks(6);
  pan.Tick();
  EXPECT_EQ(pan.Channel(0).pan, 265);
  pan.Tick();
  EXPECT_EQ(pan.Channel(0).pan, 280);
  EXPECT_EQ(pan.VoiceOf(0).pan, 255);
}

TEST(LaterTicks, TonePortamentoSlidesToTheTarget) {
  // The new note sets only a target and does not restart the sound. Each later tick moves 0x40 * 4
  // = 256, so the distance of 768 takes three ticks, and the period then stays at 3840.
  Playing p = SecondRow({{0, Cell(61, 0, 0, FX_TONE_PORTA, 0x40)}});
  std::vector<int32_t> periods = Row(p, [](Playing& q) { return q.Channel(0).period; });
  EXPECT_EQ(periods, (std::vector<int32_t>{4608, 4352, 4096, 3840, 3840, 3840}));
}

TEST(LaterTicks, VibratoMovesThePitch) {
  Playing p = SecondRow({{0, Cell(0, 0, 0, FX_VIBRATO, 0x8F)}});
  std::vector<int32_t> deltas = Row(p, [](Playing& q) { return q.Channel(0).periodDelta; });
  EXPECT_EQ(deltas[0], 0);
  EXPECT_EQ(deltas[1], 0);  // the first later tick uses position 0, then advances
  // 181 * 15 = 2715, shifted right by 5, gives 84. The mask clears the two low bits, which are
  // already zero here, and the sign is applied last, so the expected offset is -84.
  EXPECT_EQ(deltas[2], -((181 * 15 >> 5) & ~3));
}

}  // namespace
