// RenderBlock: ticks at their frames across block borders, and the
// conversion of the float mix to 16-bit samples.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/play_support.h"

namespace {

std::vector<int32_t> tickFrames;

void RecordTick(const SongRecord*, int32_t frameInBlock) { tickFrames.push_back(frameInBlock); }

// The song of `bpm` with the output state set up as the player does.
struct Rendering {
  Playing playing;
  HeldOutput held;
  explicit Rendering(uint16_t bpm) : playing(Song(bpm)) { tickObserver = RecordTick; }
  ~Rendering() { tickObserver = nullptr; }
  static XmModule Song(uint16_t bpm) {
    XmModule m = OneInstrumentSong(2, {MakePattern(64, 2, {{0, Cell(49, 1)}, {3, Cell(37, 1)}})});
    m.bpm = bpm;
    return m;
  }
  std::vector<int32_t> Block() {
    tickFrames.clear();
    RenderBlock();
    return tickFrames;
  }
};

TEST(RenderBlock, TicksFallWhereTheTempoPutsThem) {
  struct Case { uint16_t bpm; std::vector<std::vector<int32_t>> ticks; std::vector<uint32_t> left; };
  const Case cases[] = {
      {125, {{0, 882}, {880}}, {880, 878}},      // 882 frames a tick
      {122, {{0}, {19}, {38}}, {19, 38, 57}},    // 903
      {255, {{0, 432, 864}, {412, 844}}, {412, 392}},  // 432: up to three ticks a block
      {249, {{0, 442}, {0, 442}}, {0, 0}},       // 442: blocks end on tick borders
  };
  for (const Case& c : cases) {
    Rendering r(c.bpm);
    for (size_t b = 0; b < c.ticks.size(); b++) {
      EXPECT_EQ(r.Block(), c.ticks[b]) << c.bpm << " block " << b;
      EXPECT_EQ(r.playing.song->samplesLeftInTick, c.left[b]) << c.bpm << " block " << b;
    }
  }
}

TEST(RenderBlock, SlotsGoRoundTheRing) {
  Rendering r(125);
  output.nextBlock = 99;
  r.Block();
  EXPECT_EQ(output.nextBlock, 0);
  r.Block();
  EXPECT_EQ(output.nextBlock, 1);
}

TEST(RenderBlock, TheSongIsHeardInItsSlot) {
  Rendering r(125);
  for (int b = 0; b < 3; b++) r.Block();
  int nonZero = 0;
  for (int k = 0; k < 3 * BLOCK_SAMPLES; k++) nonZero += output.ring[k] != 0;
  EXPECT_GT(nonZero, BLOCK_SAMPLES);
  for (int k = 3 * BLOCK_SAMPLES; k < RING_BLOCKS * BLOCK_SAMPLES; k++) ASSERT_EQ(output.ring[k], 0) << k;
}

TEST(Conversion, RoundsHalfToEvenAndClamps) {
  const float in[] = {2.5f, 3.5f, -2.5f, 32767.5f, -40000.0f, 100000.0f, 0.49f, -0.5f, 1.5f, -32768.5f, 12.7f};
  const int16_t out[] = {2, 4, -2, 32767, -32768, 32767, 0, 0, 2, -32768, 13};
  int16_t got[11];
  ConvertArea(in, got, 11);
  for (int k = 0; k < 11; k++) EXPECT_EQ(got[k], out[k]) << in[k];
}

// Every special value at every place of an area: in the packed part and in
// the tail that goes one sample at a time.
TEST(Conversion, SpecialValuesAtEveryPlace) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const struct {
    float in;
    int16_t out;
  } cases[] = {{nan, 0}, {-nan, 0}, {infinity, 32767}, {-infinity, -32768}, {-0.0f, 0}, {1e-40f, 0},
               {32766.5f, 32766}, {-32767.5f, -32768}, {3e9f, 32767}, {-3e9f, -32768}, {-1.5f, -2}};
  constexpr int SAMPLES = 13;  // one packed step of 8 and a tail of 5
  for (const auto& c : cases) {
    for (int at = 0; at < SAMPLES; at++) {
      float in[SAMPLES];
      for (int k = 0; k < SAMPLES; k++) in[k] = static_cast<float>(k) - 6.0f;
      in[at] = c.in;
      int16_t got[SAMPLES];
      ConvertArea(in, got, SAMPLES);
      for (int k = 0; k < SAMPLES; k++) ASSERT_EQ(got[k], k == at ? c.out : k - 6) << c.in << " at " << at;
    }
  }
}

}  // namespace
