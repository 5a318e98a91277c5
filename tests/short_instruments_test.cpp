// Modules whose header counts more instruments than the file carries, as
// trackers save them: the file ends after the last instrument with samples,
// inside the next instrument's header, or inside one of its sample headers.
// Each loads and plays as the same module with the missing instruments
// written as empty ones.
#include <gtest/gtest.h>

#include <algorithm>

#include "song/load_failure.h"
#include "tests/play_support.h"
#include "tests/heap_check.h"
#include "tests/test_support.h"

namespace {

constexpr uint16_t COUNTED_INSTRUMENTS = 5;
constexpr size_t INSTRUMENT_HEADER_BYTES = 263;  // the writer's default with samples
constexpr size_t SAMPLE_HEADER_BYTES = 40;
constexpr size_t PLAYED_BYTES = 4 * 176400;  // four seconds

XmInstrument Voiced(int16_t level, int samples) {
  XmInstrument in;
  for (int s = 0; s < samples; s++) {
    XmSample sample;
    for (int k = 0; k < 48; k++) sample.values.push_back(static_cast<int16_t>(k < 24 ? level + s : -level));
    sample.loop = 1;
    sample.loopLength = 48;
    in.samples.push_back(sample);
  }
  for (int n = 0; n < 96; n++) in.noteSampleMap[n] = static_cast<uint8_t>(n % samples);
  in.volEnvelope.points = {{0, 64}, {30, 20}};
  in.volEnvelope.type = ENV_ON;
  return in;
}

// A song that plays every counted instrument in turn, the missing ones too.
XmModule CountedSong(std::vector<XmInstrument> instruments) {
  std::vector<std::pair<int, XmCell>> cells;
  for (int row = 0; row < 32; row++)
    cells.push_back({row * 2 + row % 2, Cell(static_cast<uint8_t>(40 + row), static_cast<uint8_t>(1 + row % 5), 0x40)});
  XmModule m;
  m.channels = 2;
  m.orders = {0};
  m.patterns = {MakePattern(32, 2, cells)};
  m.instruments = std::move(instruments);
  m.instrumentCount = COUNTED_INSTRUMENTS;
  return m;
}

// The song as the file should have been: the missing instruments empty.
std::vector<uint8_t> WithEmptyInstruments(size_t carried) {
  std::vector<XmInstrument> instruments = {Voiced(60, 1), Voiced(90, 2), Voiced(30, 3)};
  instruments.resize(carried);
  instruments.resize(COUNTED_INSTRUMENTS);
  return WriteXm(CountedSong(instruments));
}

struct ShortFile {
  const char* name;
  size_t carried;        // instruments the file holds whole
  size_t cutIntoNext;    // bytes of the next instrument still in the file
};

std::vector<uint8_t> ShortImage(const ShortFile& c) {
  std::vector<XmInstrument> whole = {Voiced(60, 1), Voiced(90, 2), Voiced(30, 3)};
  std::vector<XmInstrument> carried(whole.begin(), whole.begin() + static_cast<long>(c.carried));
  size_t nextAt = WriteXm(CountedSong(carried)).size();
  std::vector<XmInstrument> withNext(whole.begin(), whole.begin() + static_cast<long>(c.carried) + 1);
  std::vector<uint8_t> image = WriteXm(CountedSong(withNext));
  image.resize(nextAt + c.cutIntoNext);
  return image;
}

const ShortFile SHORT_FILES[] = {
    {"ends after the last instrument with samples", 2, 0},
    {"ends inside the next instrument's sample count", 2, 28},
    {"ends inside the next instrument's header", 2, 100},
    {"ends at the next instrument's sample headers", 2, INSTRUMENT_HEADER_BYTES},
    {"ends inside a sample header", 2, INSTRUMENT_HEADER_BYTES + SAMPLE_HEADER_BYTES + 17},
    {"ends before the last sample header's name", 2, INSTRUMENT_HEADER_BYTES + 3 * SAMPLE_HEADER_BYTES - 22},
    {"ends inside the first instrument's header", 0, 200},
};

TEST(ShortInstruments, LoadAsTheSameModuleWithEmptyInstruments) {
  for (const ShortFile& c : SHORT_FILES) {
    int64_t before = LiveBlocks();
    Song cut(LoadFromImage(ShortImage(c)));
    ASSERT_TRUE(cut) << c.name;
    EXPECT_EQ(loadFailure.reason, REFUSED_NONE) << c.name;
    EXPECT_EQ(SongInvariantViolation(cut.get()), "") << c.name;
    Song full(LoadFromImage(WithEmptyInstruments(c.carried)));
    ASSERT_TRUE(full) << c.name;
    EXPECT_EQ(cut->instrumentCount, COUNTED_INSTRUMENTS) << c.name;
    for (int i = 0; i < COUNTED_INSTRUMENTS; i++)
      EXPECT_EQ(cut->instruments[i].sampleCount, full->instruments[i].sampleCount) << c.name << ", instrument " << i + 1;
    EXPECT_EQ(SongDigest(cut.get()), SongDigest(full.get())) << c.name;
    EXPECT_EQ(RenderBytes(cut.get(), PLAYED_BYTES), RenderBytes(full.get(), PLAYED_BYTES)) << c.name;
    cut.reset();
    full.reset();
    EXPECT_BLOCKS_GIVEN_BACK(before) << c.name;
  }
}

// The instruments the file does carry are heard: the short file is not silence.
TEST(ShortInstruments, TheInstrumentsCarriedPlay) {
  Song cut(LoadFromImage(ShortImage(SHORT_FILES[2])));
  ASSERT_TRUE(cut);
  std::vector<uint8_t> heard = RenderBytes(cut.get(), PLAYED_BYTES);
  EXPECT_NE(std::count(heard.begin(), heard.end(), 0), static_cast<long>(heard.size()));
  EXPECT_EQ(cut->instruments[1].sampleCount, 2);
}

// An instrument with more than 16 samples is refused even when the file ends
// right after its count; a pattern cut short stays refused.
TEST(ShortInstruments, RefusalsThatStay) {
  XmModule many = CountedSong({Voiced(60, 1)});
  XmInstrument crowded;
  crowded.sampleCount = 17;
  many.instruments.push_back(crowded);
  std::vector<uint8_t> image = WriteXm(many);
  size_t secondAt = WriteXm(CountedSong({Voiced(60, 1)})).size();
  image.resize(secondAt + 29);
  EXPECT_EQ(LoadFromImage(image), nullptr);
  EXPECT_EQ(loadFailure.reason, REFUSED_TOO_MANY_SAMPLES);
  EXPECT_EQ(loadFailure.instrument, 2);
  EXPECT_EQ(loadFailure.value, 17u);

  XmModule two = CountedSong({});
  two.patterns.push_back(MakePattern(8, 2, {{3, Cell(50, 1)}}));
  std::vector<uint8_t> patterns = WriteXm(two);
  patterns.resize(patterns.size() - 3);  // into the second pattern's cells
  EXPECT_EQ(LoadFromImage(patterns), nullptr);
  EXPECT_EQ(loadFailure.reason, REFUSED_PATTERN_CUT);
  EXPECT_EQ(loadFailure.pattern, 1);
}

}  // namespace
