#include <gtest/gtest.h>

#include "song/song_records.h"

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

TEST(BlankRecords, StartAllZero) {
  EXPECT_EQ(blankSample.data, nullptr);
  EXPECT_EQ(blankSample.length, 0u);
  EXPECT_EQ(blankSample.loopKind, 0);
  EXPECT_EQ(blankSample.volume, 0);
  EXPECT_EQ(blankInstrument.sampleCount, 0);
  EXPECT_EQ(blankInstrument.volEnvFlags, 0);
  EXPECT_EQ(blankInstrument.fadeout, 0);
}

}  // namespace
