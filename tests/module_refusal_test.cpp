// Modules the records cannot hold as they stand: what is refused, what is
// brought into range, and that nothing stays allocated either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "song/load_failure.h"
#include "tests/fixture_songs.h"
#include "tests/heap_check.h"
#include "tests/test_support.h"
#include "tools/makers/xm_writer.h"

namespace {

Song LoadChecked(const std::vector<uint8_t>& image) {
  Song song(LoadFromImage(image));
  if (song) {
    EXPECT_EQ(SongInvariantViolation(song.get()), "");
  }
  return song;
}

TEST(LoaderBounds, SongLengthAboveTheOrderTableIsCut) {
  XmModule m;
  m.orders.assign(256, 0);
  m.orders[255] = 1;
  m.songLength = 300;
  m.patterns = {MakePattern(1, 4), MakePattern(1, 4)};
  Song song = LoadChecked(WriteXm(m));
  ASSERT_TRUE(song);
  EXPECT_EQ(song->songLength, 256);
  EXPECT_EQ(song->usedPatternCount, 2);
}

TEST(LoaderBounds, PatternRowCounts) {
  struct Case { uint16_t rows; bool loads; int32_t held; };
  const Case cases[] = {{0, true, 1}, {1, true, 1}, {256, true, 256}, {1024, true, 1024}, {1025, false, 0},
                        {65535, false, 0}};
  for (const Case& c : cases) {
    for (bool packed : {true, false}) {
      XmModule m;
      m.channels = 2;
      m.orders = {0, 1};
      XmPattern first = MakePattern(c.rows, 2);
      first.omitData = !packed;
      m.patterns = {first, MakePattern(2, 2, {{1, XmCell{30, 0, 0, 0, 0}}})};
      int64_t before = LiveBlocks();
      Song song = LoadChecked(WriteXm(m));
      EXPECT_EQ(static_cast<bool>(song), c.loads) << c.rows;
      if (!song) {
        EXPECT_BLOCKS_GIVEN_BACK(before);
        continue;
      }
      EXPECT_EQ(song->patterns[0].rowCount, c.held) << c.rows;
      EXPECT_EQ(song->patterns[1].cells[1].note, 30) << c.rows;
    }
  }
}

TEST(LoaderBounds, ChannelsBeyondThirtyTwoAreReadAndDropped) {
  XmModule m;
  m.channels = 34;
  m.orders = {0, 1};
  m.patterns = {MakePattern(2, 34, {{1, XmCell{10, 0, 0, 0, 0}}, {33, XmCell{11, 0, 0, 0, 0}},
                                    {34 + 31, XmCell{12, 0, 0, 0, 0}}, {34 + 32, XmCell{13, 0, 0, 0, 0}}}),
                MakePattern(1, 34, {{0, XmCell{14, 0, 0, 0, 0}}})};
  Song song = LoadChecked(WriteXm(m));
  ASSERT_TRUE(song);
  EXPECT_EQ(song->channelCount, 32);
  const NoteCell* cells = song->patterns[0].cells;
  EXPECT_EQ(cells[1].note, 10);
  EXPECT_EQ(cells[32 + 31].note, 12);  // row 1, channel 31
  for (int c = 0; c < 64; c++)
    if (c != 1 && c != 63) {
      EXPECT_EQ(cells[c].note, 0) << c;
    }
  EXPECT_EQ(song->patterns[1].cells[0].note, 14);
}

TEST(LoaderBounds, InstrumentCounts) {
  struct Case { uint16_t fileCount; int16_t held; };
  const Case cases[] = {{130, 128}, {0x8001, 0}};
  for (const Case& c : cases) {
    XmModule m;
    m.orders = {0};
    m.patterns.push_back(MakePattern(1, 4));
    m.instruments.resize(130);
    m.instrumentCount = c.fileCount;
    Song song = LoadChecked(WriteXm(m));
    ASSERT_TRUE(song) << c.fileCount;
    EXPECT_EQ(song->instrumentCount, c.held);
  }
}

TEST(LoaderBounds, LoopsReachingPastTheSampleEndAreClipped) {
  struct Case { uint32_t loopStart, loopLength; uint8_t kind; uint32_t start, length; };
  const Case cases[] = {
      {8, 10, LOOP_FORWARD, 8, 4},    // runs past the end: stops at it
      {11, 1, LOOP_FORWARD, 11, 1},   // the last frame alone
      {12, 4, LOOP_NONE, 0, 12},      // starts at the end: no loop
      {0xFFFFFFF0u, 0x20, LOOP_NONE, 0, 12},  // the sum would wrap in 32 bits
      {4, 0xFFFFFFFFu, LOOP_FORWARD, 4, 8},
  };
  for (const Case& c : cases) {
    for (uint8_t loop : {1, 2}) {
      XmSample s;
      s.values.assign(12, 5);
      s.loop = loop;
      s.loopStartBytes = c.loopStart;
      s.loopLengthBytes = c.loopLength;
      Song song = LoadChecked(WriteXm(OneSampleSong(s)));
      ASSERT_TRUE(song);
      const SampleRecord* got = song->instruments[0].samples[0];
      uint8_t kind = c.kind == LOOP_NONE ? LOOP_NONE : loop == 1 ? LOOP_FORWARD : LOOP_PINGPONG;
      EXPECT_EQ(got->loopKind, kind) << c.loopStart;
      EXPECT_EQ(got->loopStart, c.start) << c.loopStart;
      EXPECT_EQ(got->loopLength, c.length) << c.loopStart;
    }
  }
}

TEST(LoaderBounds, EnvelopesAreKeptInsideTheirPoints) {
  XmSample one;
  one.values = {1};
  XmModule m = OneSampleSong(one);
  XmInstrument& in = m.instruments[0];
  in.volEnvelope.points = {{0, 10}, {8, 200}, {4, 30}, {12, 0}};
  in.volEnvelope.pointCount = 14;  // more than the 12 stored
  in.volEnvelope.type = ENV_ON | ENV_LOOP;
  in.volEnvelope.loopStart = 1;
  in.volEnvelope.loopEnd = 3;
  in.panEnvelope.points = {{0, 32}, {10, 40}, {20, 50}};
  in.panEnvelope.type = ENV_ON | ENV_LOOP;
  in.panEnvelope.loopStart = 1;
  in.panEnvelope.loopEnd = 3;  // no such point
  Song song = LoadChecked(WriteXm(m));
  ASSERT_TRUE(song);
  const InstrumentRecord& got = song->instruments[0];
  EXPECT_EQ(got.volPointCount, 12);
  EXPECT_EQ(got.volEnvelope[1].value, 64);
  EXPECT_EQ(got.volEnvelope[2].tick, 8);  // a tick before its predecessor's is moved up to it
  EXPECT_EQ(got.volEnvelope[3].tick, 12);
  EXPECT_EQ(got.volEnvFlags, ENV_ON | ENV_LOOP);
  EXPECT_EQ(got.panEnvFlags, ENV_ON);
}

TEST(LoaderBounds, TinyFilesAskForNothing) {
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  for (size_t size : {4u, 59u, 100u, 300u, 335u}) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<long>(size));
    int64_t before = AllocationCount();
    EXPECT_EQ(LoadFromImage(cut), nullptr) << size;
    if (HeapIsCounted()) {
      EXPECT_EQ(AllocationCount() - before, 1) << size;  // the song record alone
    } else {
      MarkHeapUnchecked();
    }
  }
}

TEST(LoaderBounds, CountsAndSizesBeyondTheFileAreRefusedBeforeAllocating) {
  if (!HeapIsCounted()) GTEST_SKIP() << "the system heap is not counted";
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(4, 4));
  m.patternCount = 60000;  // 9 bytes each would be needed
  int64_t before = LiveBlocks();
  EXPECT_EQ(LoadFromImage(WriteXm(m)), nullptr);
  EXPECT_BLOCKS_GIVEN_BACK(before);

  XmModule wide;
  wide.channels = 32;
  wide.orders = {0};
  XmPattern claims = MakePattern(1000, 32);
  claims.packing = XmPacking::Raw;
  claims.rawData = {0x80, 0x80, 0x80};  // three cells of 32,000
  claims.packedSize = 64000;
  wide.patterns = {claims};
  std::vector<uint8_t> image = WriteXm(wide);
  int64_t allocationsBefore = AllocationCount();
  EXPECT_EQ(LoadFromImage(image), nullptr);
  EXPECT_EQ(AllocationCount() - allocationsBefore, 2);  // the song and its pattern table, no cells
  EXPECT_BLOCKS_GIVEN_BACK(before);
}

TEST(LoaderBounds, PatternsWithoutNotesCostNoCells) {
  XmModule m;
  m.channels = 32;
  m.orders = {0, 1, 250};  // 250 lies beyond the stored patterns
  XmPattern empty = MakePattern(1024, 32);
  empty.omitData = true;
  m.patterns.assign(2000, empty);  // 18 KB of headers that could claim 320 MB of cells
  std::vector<uint8_t> image = WriteXm(m);
  int64_t before = AllocationCount();
  Song song = LoadChecked(image);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->patternSlotCount, 2000);
  EXPECT_EQ(song->patterns[1999].rowCount, 1024);
  if (HeapIsCounted()) {
    EXPECT_EQ(AllocationCount() - before, 2);  // the song and its pattern table
  } else {
    MarkHeapUnchecked();
  }
}

TEST(LoaderBounds, HugeHeaderSizeIsRefused) {
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(1, 4));
  std::vector<uint8_t> image = WriteXm(m);
  for (uint32_t headerSize : {0xFFFFFFF0u, 0x7FFFFFC4u, 100000u}) {
    for (int i = 0; i < 4; i++) image[60 + i] = static_cast<uint8_t>(headerSize >> (8 * i));
    EXPECT_EQ(LoadFromImage(image), nullptr) << headerSize;
  }
}

// A module cut anywhere: refused, with the reason, while its header or
// patterns are incomplete; once the patterns are whole it loads, the
// instrument blank until its sample headers are all present, and after that
// with the sample frames present.
TEST(LoaderTruncation, EveryPrefixIsRefusedOrLoadsWhatIsPresent) {
  XmModule m = TwoNotesSong();
  std::vector<uint8_t> image = WriteXm(m);
  // The instrument's two samples: 32 frames of 8 bits, then 20 of 16 bits,
  // after its 263-byte header and two 40-byte sample headers.
  const size_t lastDataAt = image.size() - 40;
  const size_t firstDataAt = lastDataAt - 32;
  const size_t patternsEnd = firstDataAt - 2 * 40 - 263;
  int64_t before = LiveBlocks();
  for (size_t size = 0; size <= image.size(); size++) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<long>(size));
    Song song = LoadChecked(cut);
    ASSERT_EQ(static_cast<bool>(song), size >= patternsEnd) << size;
    if (!song) {
      int32_t reason = size < 4 ? REFUSED_NOT_XM : size < 336 ? REFUSED_HEADER_CUT : REFUSED_PATTERN_CUT;
      EXPECT_EQ(loadFailure.reason, reason) << size;
      if (size == 336) {
        EXPECT_EQ(loadFailure.pattern, 0);
      }
    } else if (size < firstDataAt) {
      EXPECT_EQ(loadFailure.reason, REFUSED_NONE);
      EXPECT_EQ(song->instruments[0].sampleCount, 0) << size;
      EXPECT_EQ(song->instruments[0].noteSampleMap[60], 0) << size;
    } else {
      const SampleRecord* square = song->instruments[0].samples[0];
      const SampleRecord* ramp = song->instruments[0].samples[1];
      EXPECT_EQ(square->length, std::min<size_t>(size - firstDataAt, 32)) << size;
      EXPECT_EQ(ramp->length, size < lastDataAt ? 0 : (size - lastDataAt) / 2) << size;
      if (ramp->length > 0) {
        EXPECT_EQ(ramp->data[0], -10000);
      }
    }
    song.reset();
    EXPECT_BLOCKS_GIVEN_BACK(before) << size;
  }
}

TEST(LoaderTruncation, SampleLongerThanTheFileKeepsTheFramesPresent) {
  XmSample s;
  s.values = {1, 2, 3, 4, 5, 6};
  s.lengthBytes = 0xFFFFFFF0u;
  s.loop = 1;
  s.loopStart = 2;
  s.loopLengthBytes = 0x7FFFFFFF;
  Song song = LoadChecked(WriteXm(OneSampleSong(s)));
  ASSERT_TRUE(song);
  const SampleRecord* got = song->instruments[0].samples[0];
  EXPECT_EQ(got->length, 6u);
  EXPECT_EQ(got->loopStart, 2u);
  EXPECT_EQ(got->loopLength, 4u);
  EXPECT_EQ(got->data[5], 6 * 256);
  EXPECT_EQ(got->data[6], 3 * 256);  // the guard frame
}

TEST(LoaderAllocation, EveryFailedAllocationRefusesAndReleasesAll) {
  if (!HeapIsCounted()) GTEST_SKIP() << "the system heap is not counted";
  std::vector<uint8_t> image = WriteXm(TwoNotesSong());
  int64_t before = LiveBlocks();
  Song whole = LoadChecked(image);
  ASSERT_TRUE(whole);
  whole.reset();
  const int allocations = 9;  // song, table, 2 cell arrays, instruments, 2 samples, 2 data blocks
  for (int n = 1; n <= allocations; n++) {
    FailAllocation(n);
    EXPECT_EQ(LoadFromImage(image), nullptr) << n;
    EXPECT_BLOCKS_GIVEN_BACK(before) << n;
  }
  FailAllocation(allocations + 1);  // one past the last: the load succeeds
  Song song = LoadChecked(image);
  EXPECT_TRUE(song);
  FailAllocation(0);
}

}  // namespace

namespace {

// Each kind of refusal, with the reason the loader leaves and the line a
// tool shows for it.
struct RefusalCase {
  const char* name;
  std::vector<uint8_t> image;
  int64_t failAllocation;  // 0: none
  int32_t reason;
  const char* text;
};

std::vector<uint8_t> WithHeaderSize(uint32_t headerSize) {
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(1, 4));
  std::vector<uint8_t> image = WriteXm(m);
  for (int i = 0; i < 4; i++) image[60 + i] = static_cast<uint8_t>(headerSize >> (8 * i));
  return image;
}

std::vector<uint8_t> WithRows(uint16_t rows) {
  XmModule m;
  m.channels = 2;
  m.orders = {0, 1};
  m.patterns = {MakePattern(4, 2), MakePattern(rows, 2)};
  return WriteXm(m);
}

std::vector<uint8_t> WithSamples(int count) {
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(1, 4));
  XmSample s;
  s.values = {1, 2};
  XmInstrument good, crowded;
  good.samples = {s};
  crowded.samples.assign(static_cast<size_t>(count), s);
  m.instruments = {good, good, crowded};
  return WriteXm(m);
}

std::vector<uint8_t> HugeSample() {
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(1, 4));
  XmSample s;
  s.values.assign(64, 3);
  XmInstrument in;
  in.samples = {s};
  m.instruments = {in};
  return WriteXm(m);
}

TEST(LoaderRefusal, ReasonsSayWhatAndWhich) {
  std::vector<uint8_t> cutPattern = WithRows(8);
  cutPattern.resize(cutPattern.size() - 5);
  std::vector<uint8_t> headerCut = WithRows(4);
  headerCut.resize(200);
  std::vector<RefusalCase> cases = {
      {"not a module", std::vector<uint8_t>(400, 'M'), 0, REFUSED_NOT_XM,
       "not an XM module (it does not begin with \"Extended Module\")"},
      {"three bytes", {'E', 'x', 't'}, 0, REFUSED_NOT_XM,
       "not an XM module (it does not begin with \"Extended Module\")"},
      {"header cut", headerCut, 0, REFUSED_HEADER_CUT,
       "the module header is cut short"},
      {"pattern cut", cutPattern, 0, REFUSED_PATTERN_CUT, "pattern 1 is cut short"},
      {"seventeen samples", WithSamples(17), 0, REFUSED_TOO_MANY_SAMPLES, "instrument 3 has 17 samples (at most 16)"},
      {"rows", WithRows(1500), 0, REFUSED_TOO_LARGE, "pattern 1 has 1500 rows (at most 1024)"},
      {"header size", WithHeaderSize(0xFFFFFFF0u), 0, REFUSED_TOO_LARGE,
       "the module header's size, 4294967280 bytes, puts the patterns beyond 2 GB"},
      {"no memory for cells", WithRows(8), 3, REFUSED_OUT_OF_MEMORY, "out of memory for the cells of pattern 0 (40 bytes)"},
      {"no memory for a sample", HugeSample(), 6, REFUSED_OUT_OF_MEMORY,
       "out of memory for the frames of sample 0 of instrument 1 (144 bytes)"},
  };
  for (const RefusalCase& c : cases) {
    if (c.failAllocation != 0 && !HeapIsCounted()) {
      MarkHeapUnchecked();
      continue;
    }
    FailAllocation(c.failAllocation);
    EXPECT_EQ(LoadFromImage(c.image), nullptr) << c.name;
    FailAllocation(0);
    EXPECT_EQ(loadFailure.reason, c.reason) << c.name;
    char text[200];
    DescribeLoadFailure(&loadFailure, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.name;
  }
  Song loaded(LoadFromImage(WithRows(8)));
  EXPECT_TRUE(loaded);
  EXPECT_EQ(loadFailure.reason, REFUSED_NONE);
}

// The frames a sample header counts are first cut to those the file holds,
// so a sample too long to hold is met only in a file of over a gigabyte:
// here a sparse one, whose sample data is a hole of 1.2 GB.
TEST(LoaderRefusal, ASampleTooLongInAFileThatHoldsItSaysWhich) {
  constexpr uint32_t HELD_FRAMES = 1200000000;  // 8-bit: a byte a frame
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(1, 4));
  XmSample s;
  s.lengthBytes = 2000000000u;
  s.storedBytes = std::vector<uint8_t>();
  XmInstrument in;
  in.samples = {s};
  m.instruments = {in};
  std::vector<uint8_t> image = WriteXm(m);
  std::filesystem::path path = std::filesystem::temp_directory_path() / "brantwell-long-sample.xm";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  std::filesystem::resize_file(path, image.size() + HELD_FRAMES);
  SongRecord* song = LoadFromFile(path.string());
  std::filesystem::remove(path);
  EXPECT_EQ(song, nullptr);
  EXPECT_EQ(loadFailure.reason, REFUSED_TOO_LARGE);
  char text[200];
  DescribeLoadFailure(&loadFailure, text, sizeof text);
  EXPECT_STREQ(text, "sample 0 of instrument 1 has 1200000000 frames (at most 1073741824)");
}


// Where each stored pattern begins in a module image, walking the header's
// size field and each pattern's header length and packed size.
std::vector<size_t> PatternStarts(const std::vector<uint8_t>& image, int count) {
  std::vector<size_t> starts;
  size_t at = 60 + LittleEndian32(image, 60);
  for (int n = 0; n < count; n++) {
    starts.push_back(at);
    at += LittleEndian32(image, at) + (image[at + 7] | image[at + 8] << 8);
  }
  starts.push_back(at);
  return starts;
}

// The pattern named is the one the file ends in: cut in a pattern's header,
// just into its cells, and at its last byte, for each of the first patterns,
// whether or not the bytes left could hold every pattern's header.
TEST(LoaderRefusal, APatternCutShortIsTheOneNamed) {
  XmModule m;
  m.channels = 4;
  for (int n = 0; n < 40; n++) {
    m.orders.push_back(static_cast<uint8_t>(n));
    m.patterns.push_back(MakePattern(16, 4, {{n % 64, XmCell{49, 1, 0x40, 0, 0}}, {5, XmCell{50, 1, 0, 0x0C, 9}}}));
  }
  std::vector<uint8_t> image = WriteXm(m);
  std::vector<size_t> starts = PatternStarts(image, 40);
  for (int n = 0; n < 8; n++) {
    for (size_t cut : {starts[n] + 4, starts[n] + 9 + 1, starts[n + 1] - 1}) {
      std::vector<uint8_t> part(image.begin(), image.begin() + static_cast<long>(cut));
      EXPECT_EQ(LoadFromImage(part), nullptr) << cut;
      EXPECT_EQ(loadFailure.reason, REFUSED_PATTERN_CUT) << "pattern " << n << ", cut at " << cut;
      EXPECT_EQ(loadFailure.pattern, n) << "cut at " << cut;
    }
  }
}

// The real module in which the refusal once named the wrong pattern.
TEST(LoaderRefusal, MenuCutInItsFirstPatternNamesPatternZero) {
  const std::string path = "/usr/share/games/heroes/mod/menu.xm";
  std::vector<uint8_t> image = ReadWholeFile(path);
  if (image.empty()) GTEST_SKIP() << path << " is not installed";
  std::vector<size_t> starts = PatternStarts(image, 1);
  for (size_t cut : {size_t{345}, size_t{400}, size_t{540}, size_t{600}}) {
    ASSERT_LT(cut, starts[1]) << "the cut lies in pattern 0";
    std::vector<uint8_t> part(image.begin(), image.begin() + static_cast<long>(cut));
    EXPECT_EQ(LoadFromImage(part), nullptr) << cut;
    EXPECT_EQ(loadFailure.reason, REFUSED_PATTERN_CUT) << cut;
    EXPECT_EQ(loadFailure.pattern, 0) << cut;
  }
}

}  // namespace
