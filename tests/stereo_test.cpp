// Where a voice is heard: pan runs from the left (0) to the right (255) as
// XM files mean it, for the sample's own pan, the panning effects, the
// volume column and the panning envelope. Each case plays one note on one
// channel and weighs the energy of the two output channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequencer/effects.h"
#include "tests/play_support.h"

namespace {

enum class Heard { LEFT_ONLY, RIGHT_ONLY, EVEN, MOSTLY_LEFT, MOSTLY_RIGHT };

struct Energy {
  double left = 0, right = 0;
};

constexpr int RENDERED_BLOCKS = 80;  // eight rows and more at speed 6, 125 BPM
constexpr int WEIGHED_BLOCKS = 20;   // the last ones, after every slide has ended
constexpr int ROWS_OF_EFFECT = 8;
constexpr uint8_t NOTE_C5 = 49;
constexpr size_t FIRST_TICK_FRAMES = 882;  // 110250 ÷ 125 BPM

struct StereoCase {
  const char* name;
  uint8_t samplePan;
  XmCell effectCell;       // on each of the first rows (the first also has the note)
  bool panEnvelopeAtZero;  // an envelope that stays at its lowest point
  Heard heard;
};

XmModule OneNoteSong(const StereoCase& c) {
  std::vector<std::pair<int, XmCell>> cells;
  for (int row = 0; row < ROWS_OF_EFFECT; row++) {
    XmCell cell = c.effectCell;
    if (row == 0) {
      cell.note = NOTE_C5;
      cell.instrument = 1;
    }
    cells.push_back({row, cell});
  }
  XmModule m;
  m.channels = 1;
  m.patterns = {MakePattern(64, 1, cells)};
  m.orders = {0};
  XmSample s;
  for (int k = 0; k < 32; k++) s.values.push_back(static_cast<int16_t>(k < 16 ? 100 : -100));
  s.loop = 1;
  s.loopLength = 32;
  s.pan = c.samplePan;
  XmInstrument in;
  in.samples = {s};
  if (c.panEnvelopeAtZero) {
    in.panEnvelope.points = {{0, 0}, {16, 0}};
    in.panEnvelope.type = ENV_ON;
  }
  m.instruments = {in};
  return m;
}

Energy Weigh(const std::vector<int16_t>& samples, size_t fromFrame, size_t toFrame) {
  Energy e;
  for (size_t f = fromFrame; f < toFrame; f++) {
    e.left += static_cast<double>(samples[2 * f]) * samples[2 * f];
    e.right += static_cast<double>(samples[2 * f + 1]) * samples[2 * f + 1];
  }
  return e;
}

std::string Describe(const Energy& e) {
  return "left " + std::to_string(e.left) + ", right " + std::to_string(e.right);
}

void ExpectHeard(const Energy& e, Heard heard) {
  ASSERT_GT(e.left + e.right, 0.0) << "the note is heard";
  switch (heard) {
    case Heard::LEFT_ONLY: EXPECT_EQ(e.right, 0.0) << Describe(e); break;
    case Heard::RIGHT_ONLY: EXPECT_EQ(e.left, 0.0) << Describe(e); break;
    case Heard::EVEN:  // gains 63 and 64 of 255
      EXPECT_NEAR(e.right / e.left, 1.0, 0.05) << Describe(e);
      break;
    case Heard::MOSTLY_LEFT: EXPECT_GT(e.left, 100 * e.right) << Describe(e); break;
    case Heard::MOSTLY_RIGHT: EXPECT_GT(e.right, 100 * e.left) << Describe(e); break;
  }
}

XmCell Effect(uint8_t effect, uint8_t param) { return XmCell{0, 0, 0, effect, param}; }
XmCell VolumeColumn(uint8_t volume) { return XmCell{0, 0, volume, 0, 0}; }
uint8_t Extended(uint8_t command, uint8_t value) { return static_cast<uint8_t>(command << 4 | value); }
uint8_t VolumeCommand(uint8_t command, uint8_t value) { return static_cast<uint8_t>(command << 4 | value); }

TEST(Stereo, PanRunsFromTheLeftToTheRight) {
  const StereoCase cases[] = {
      {"sample pan 0", 0, {}, false, Heard::LEFT_ONLY},
      {"sample pan 255", 255, {}, false, Heard::RIGHT_ONLY},
      {"sample pan 128", 128, {}, false, Heard::EVEN},
      {"800", 128, Effect(FX_SET_PAN, 0x00), false, Heard::LEFT_ONLY},
      {"8FF", 128, Effect(FX_SET_PAN, 0xFF), false, Heard::RIGHT_ONLY},
      {"E80", 128, Effect(FX_EXTENDED, Extended(EX_SET_PAN, 0)), false, Heard::LEFT_ONLY},
      {"E8F", 128, Effect(FX_EXTENDED, Extended(EX_SET_PAN, 15)), false, Heard::MOSTLY_RIGHT},
      {"volume column pan 0", 128, VolumeColumn(VolumeCommand(VOLCOL_SET_PAN, 0)), false, Heard::LEFT_ONLY},
      {"volume column pan F", 128, VolumeColumn(VolumeCommand(VOLCOL_SET_PAN, 15)), false, Heard::MOSTLY_RIGHT},
      {"volume column slide right", 0, VolumeColumn(VolumeCommand(VOLCOL_PAN_RIGHT, 15)), false,
       Heard::RIGHT_ONLY},
      {"volume column slide left", 255, VolumeColumn(VolumeCommand(VOLCOL_PAN_LEFT, 15)), false,
       Heard::LEFT_ONLY},
      {"PF0 slides to the right", 0, Effect(FX_PAN_SLIDE, 0xF0), false, Heard::RIGHT_ONLY},
      {"P0F slides to the left", 255, Effect(FX_PAN_SLIDE, 0x0F), false, Heard::LEFT_ONLY},
      {"panning envelope at 0", 128, {}, true, Heard::LEFT_ONLY},
  };
  for (const StereoCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song song(LoadFromImage(WriteXm(OneNoteSong(c))));
    ASSERT_TRUE(song);
    std::vector<int16_t> samples = RenderBlocks(song.get(), RENDERED_BLOCKS);
    ASSERT_EQ(samples.size(), static_cast<size_t>(RENDERED_BLOCKS) * BLOCK_SAMPLES);
    size_t frames = samples.size() / 2;
    ExpectHeard(Weigh(samples, frames - WEIGHED_BLOCKS * BLOCK_FRAMES, frames), c.heard);
  }
}

// A slide to the right starts where the sample's pan puts the note, on the
// left, and ends on the right.
TEST(Stereo, ASlideToTheRightMovesTheNoteAcross) {
  StereoCase c = {"PF0", 0, Effect(FX_PAN_SLIDE, 0xF0), false, Heard::RIGHT_ONLY};
  Song song(LoadFromImage(WriteXm(OneNoteSong(c))));
  ASSERT_TRUE(song);
  std::vector<int16_t> samples = RenderBlocks(song.get(), RENDERED_BLOCKS);
  ASSERT_FALSE(samples.empty());
  ExpectHeard(Weigh(samples, RAMP_FRAMES, FIRST_TICK_FRAMES), Heard::LEFT_ONLY);  // before the slide
  size_t frames = samples.size() / 2;
  ExpectHeard(Weigh(samples, frames - BLOCK_FRAMES, frames), Heard::RIGHT_ONLY);
}

}  // namespace
