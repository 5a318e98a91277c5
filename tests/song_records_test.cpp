#include <gtest/gtest.h>

#include "sequencer/effects.h"
#include "song/song_records.h"
#include "tests/play_support.h"
#include "tests/test_support.h"

namespace {

TEST(SetTempoBpm, TickIsWholeFramesOfTwoAndAHalfSecondsPerBeat) {
  struct Case { uint32_t bpm; uint32_t frames; };
  const Case cases[] = {
      {125, 882}, {122, 903}, {32, 3445}, {255, 432}, {1, 110250},
      {0, 110250},        // no division by zero: counts as BPM 1
      {110250, 1},
      {200000, 1},        // never a tick of no frames
      {0xFFFFFF85u, 1},   // a negative 16-bit BPM sign-extended
  };
  for (const Case& c : cases) {
    SongRecord song{};
    SetTempoBpm(&song, c.bpm);
    EXPECT_EQ(song.samplesPerTick, c.frames) << "bpm " << c.bpm;
  }
}

// Notes of instruments the song lacks, and of map entries beyond an
// instrument's samples, play the shared blank sample: it stays without data,
// however the song treats it (E5 may set its finetune), and nothing sounds.
TEST(BlankRecords, StayEmptyWhileSongsPlayThem) {
  XmModule m = OneInstrumentSong(2, {MakePattern(8, 2, {{0, Cell(49, 5)},
                                                        {1, Cell(49, 1, 0, FX_EXTENDED, 0x57)},
                                                        {2, Cell(61, 9, 0x40, FX_SAMPLE_OFFSET, 0x10)}})});
  m.instruments[0].noteSampleMap.fill(16);  // every note of instrument 1 names no sample
  Song song(LoadFromImage(WriteXm(m)));
  ASSERT_NE(song, nullptr);
  std::vector<int16_t> heard = RenderBlocks(song.get(), 20);
  ASSERT_EQ(heard.size(), 20u * BLOCK_SAMPLES);
  for (int16_t sample : heard) ASSERT_EQ(sample, 0);
  EXPECT_EQ(blankSample.data, nullptr);
  EXPECT_EQ(blankSample.length, 0u);
  EXPECT_EQ(blankSample.loopKind, 0);
  EXPECT_EQ(blankInstrument.sampleCount, 0);
  EXPECT_EQ(blankInstrument.volEnvFlags, 0);
}

}  // namespace
