// What the loader makes of each field of an XM file, shown with minimal images.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/fixture_songs.h"
#include "tests/heap_check.h"
#include "tests/test_support.h"
#include "tools/makers/xm_writer.h"

namespace {

// Builds small modules in memory as XmModule values, has WriteXm turn them into file images, and
// compares the records LoadFromImage makes of those images with expected numbers. A test that
// expects a song usually goes through LoadChecked, which hands back an owning Song after running
// the general invariant check, so field tests also cover the rules that hold between fields. The
// tests of refusal and release call LoadFromImage directly and compare LiveBlocks before and
// after. Sample tests wrap a single XmSample with OneSampleSong and look at the result through
// FirstSample.
Song Load(const XmModule& module) { return Song(LoadFromImage(WriteXm(module))); }

// A refused module comes back as an empty Song with no failure recorded here, so callers must
// ASSERT_TRUE on the result before following it. A broken invariant is reported with EXPECT,
// because the ASSERT macros cannot be used in a function that returns a value.
Song LoadChecked(const XmModule& module) {
  Song song = Load(module);
  if (song) {
    std::string why = SongInvariantViolation(song.get());
    EXPECT_EQ(why, "");
  }
  return song;
}

// Values are 8-bit levels before delta coding, and the loader scales them by 256, so 20 is held as
// 5120. Loop 1 is forward and 2 is ping-pong; start and length count frames.
XmSample EightBit(std::vector<int16_t> values, uint8_t loop = 0, uint32_t start = 0, uint32_t length = 0) {
  XmSample s;
  s.values = std::move(values);
  s.loop = loop;
  s.loopStart = start;
  s.loopLength = length;
  return s;
}

// The record belongs to the song, so the pointer is good only while the caller keeps its Song. The
// song must be loaded and have at least one instrument.
const SampleRecord* FirstSample(const Song& song) { return song->instruments[0].samples[0]; }

TEST(LoaderHeader, OnlyTheFirstFourBytesAreCompared) {
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(4, 4));
  // Only "Exte" agrees with the usual identification text; the differing case and words after it,
  // like the odd tracker name, must not cause a refusal.
  m.identification = "ExteNDED garbage!";
  m.tracker = "\x01\x02\x03";
  Song song = LoadChecked(m);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->channelCount, 4);
  EXPECT_EQ(song->patternSlotCount, 1);
}

TEST(LoaderHeader, RefusesAnythingElseBeforeAllocating) {
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(4, 4));
  // The first two texts already differ in the first byte, one of them only by case; the last
  // agrees for three bytes and ends before the fourth.
  for (const char* id : {"extended Module: ", "Xxte", "Ext"}) {
    m.identification = id;
    std::vector<uint8_t> image = WriteXm(m);
    int64_t before = LiveBlocks();
    EXPECT_EQ(LoadFromImage(image), nullptr) << id;
    EXPECT_BLOCKS_GIVEN_BACK(before);
  }
}

TEST(LoaderHeader, ValuesLandInTheirFields) {
  XmModule m;
  m.channels = 6;
  m.restart = 2;
  m.flags = 1;
  m.speed = 7;
  m.bpm = 140;
  m.orders = {1, 0, 1};
  // Different row counts make a swap visible: patterns[1] must be the one with 3 rows.
  m.patterns = {MakePattern(2, 6), MakePattern(3, 6)};
  Song song = LoadChecked(m);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->songLength, 3);
  EXPECT_EQ(song->restartPosition, 2);
  EXPECT_EQ(song->channelCount, 6);
  EXPECT_EQ(song->flags, SONG_LINEAR_FREQ);
  EXPECT_EQ(song->defaultSpeed, 7);
  EXPECT_EQ(song->defaultBpm, 140);
  EXPECT_EQ(song->orderTable[0], 1);
  EXPECT_EQ(song->orderTable[2], 1);
  EXPECT_EQ(song->patterns[1].rowCount, 3);
  EXPECT_EQ(song->tick, 0);  // the play state is left to the player
  EXPECT_EQ(song->samplesPerTick, 0u);
}

// The size counts from byte 60, where the size field itself stands, so 276 puts the first pattern
// at byte 336, 300 at 360 and 1000 at 1060. A loader that assumed 336 would take the filler of the
// longer headers for a pattern.
TEST(LoaderHeader, HeaderSizeSetsWhereThePatternsBegin) {
  for (uint32_t headerSize : {276u, 300u, 1000u}) {
    XmModule m;
    m.channels = 1;
    m.headerSize = headerSize;
    m.orders = {0};
    m.patterns.push_back(MakePattern(1, 1, {{0, XmCell{49, 0, 0, 0, 0}}}));
    Song song = LoadChecked(m);
    ASSERT_TRUE(song) << headerSize;
    EXPECT_EQ(song->patterns[0].cells[0].note, 49) << headerSize;
  }
}

TEST(LoaderPatterns, OrderTableNamesPatternsTheFileLacks) {
  XmModule m;
  m.channels = 2;
  m.orders = {0, 1, 2, 9, 200};
  m.songLength = 4;  // the entry naming 200 is not played
  for (int p = 0; p < 8; p++) m.patterns.push_back(MakePattern(4, 2));
  Song song = LoadChecked(m);
  ASSERT_TRUE(song);
  // One more than the highest pattern among the four played entries: 9 gives 10. Had the fifth
  // entry counted, this would be 201.
  EXPECT_EQ(song->usedPatternCount, 10);
  EXPECT_EQ(song->patternSlotCount, 10);
  // The file stores patterns 0 to 7. Slot 9 is named by an order and slot 8 merely lies below it,
  // yet both must be readable as 64 empty rows.
  for (int p : {8, 9}) {
    EXPECT_EQ(song->patterns[p].rowCount, 64);
    for (int c = 0; c < 64 * 2; c++) {
      EXPECT_EQ(song->patterns[p].cells[c].note, 0);
    }
  }
  EXPECT_EQ(song->patterns[7].rowCount, 4);
}

// With no entries played, the 5 in the order table asks for nothing and the used count is 0. The
// slot count is the larger of used and stored patterns, here 2.
TEST(LoaderPatterns, SongLengthZeroKeepsTheFilesPatterns) {
  XmModule m;
  m.orders = {5};
  m.songLength = 0;
  m.patterns = {MakePattern(2, 4), MakePattern(2, 4)};
  Song song = LoadChecked(m);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->usedPatternCount, 0);
  EXPECT_EQ(song->patternSlotCount, 2);
}

// Pattern 0 claims 64 rows of 2 channels but has no cell bytes. Reading any for it would eat into
// pattern 1's header, so the note in pattern 1 shows that the position stayed right. Cell 3 there
// is row 1, channel 1.
TEST(LoaderPatterns, PackedSizeZeroReadsNoDataWhateverTheRowCount) {
  XmModule m;
  m.channels = 2;
  m.orders = {0, 1};
  XmPattern empty = MakePattern(64, 2);
  empty.omitData = true;
  m.patterns = {empty, MakePattern(2, 2, {{3, XmCell{60, 1, 0, 0, 0}}})};
  Song song = LoadChecked(m);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->patterns[0].rowCount, 64);
  EXPECT_EQ(song->patterns[1].cells[3].note, 60);
  EXPECT_EQ(song->patterns[1].cells[3].instrument, 1);
}

TEST(LoaderPatterns, CellForms) {
  struct Case {
    std::vector<uint8_t> bytes;
    NoteCell cell;
  };
  // A first byte with its top bit set is a mask whose low five bits say which of note, instrument,
  // volume, effect and parameter follow. 0x83 has bits 0 and 1, so 0x31 is note 49 and 0x02 the
  // instrument. Without the top bit, the byte is the note itself and the other four fields follow
  // in full.
  const Case cases[] = {
      {{0x83, 0x31, 0x02}, {49, 2, 0, 0, 0}},                   // mask with note and instrument
      {{0x80}, {0, 0, 0, 0, 0}},                                // empty
      {{0x00, 0x05, 0x10, 0x0C, 0x40}, {0, 5, 0x10, 0x0C, 0x40}}, // plain cell without a note
      {{0x61, 0x03, 0x00, 0x00, 0x00}, {NOTE_KEY_OFF, 3, 0, 0, 0}}, // plain note 97 is a key-off
      {{0x9F, 97, 0x80, 0x20, 0x0F, 0xFF}, {NOTE_KEY_OFF, 128, 0x20, 0x0F, 0xFF}},
      {{0x82, 0x81}, {0, 0, 0, 0, 0}},                          // instruments above 128 are none
      {{0xE8, 0x0A}, {0, 0, 0, 0x0A, 0}},                       // bits 0x20 and 0x40 are ignored
      {{0x01, 0x00, 0x00, 0x00, 0x00}, {1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    XmModule m;
    m.channels = 1;
    m.orders = {0, 1};
    XmPattern first;
    first.rows = 1;
    // Raw puts the listed bytes into the file as they are, so forms that the writer's own packing
    // might not choose still reach the loader. One row of one channel makes them a single cell.
    first.packing = XmPacking::Raw;
    first.rawData = c.bytes;
    // The second pattern's header must be read right after the cell's bytes.
    m.patterns = {first, MakePattern(3, 1, {{2, XmCell{12, 0, 0, 0, 0}}})};
    Song song = LoadChecked(m);
    ASSERT_TRUE(song);
    // Comparing the whole cell also proves that fields the mask leaves out are zero.
    EXPECT_EQ(std::memcmp(&song->patterns[0].cells[0], &c.cell, sizeof(NoteCell)), 0)
        << "first byte " << int(c.bytes[0]);
    EXPECT_EQ(song->patterns[1].rowCount, 3);
    EXPECT_EQ(song->patterns[1].cells[2].note, 12);
  }
}

TEST(LoaderPatterns, PackedAndUnpackedFormsGiveTheSameCells) {
  XmModule m;
  m.channels = 3;
  m.orders = {0};
  // Index is row times 3 plus channel: 0 is the first cell, 4 is row 1 channel 1, and 11 is the
  // last of the 12.
  m.patterns.push_back(MakePattern(4, 3, {{0, XmCell{1, 2, 3, 4, 5}}, {4, XmCell{96, 128, 0x50, 0x0F, 0x06}},
                                          {11, XmCell{97, 0, 0, 0, 0}}}));
  Song packed = LoadChecked(m);
  m.patterns[0].packing = XmPacking::Unpacked;
  Song unpacked = LoadChecked(m);
  ASSERT_TRUE(packed && unpacked);
  EXPECT_EQ(std::memcmp(packed->patterns[0].cells, unpacked->patterns[0].cells, 12 * sizeof(NoteCell)), 0);
  // Two equally wrong loads would pass the comparison above, so one cell is checked against a
  // known value.
  EXPECT_EQ(unpacked->patterns[0].cells[11].note, NOTE_KEY_OFF);
}

// Sixteen samples is the last count that loads. The crowded instrument comes second, so anything
// already allocated for the first must be given back too when the song is refused.
TEST(LoaderInstruments, SampleCountAboveSixteenRefusesTheWholeSong) {
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(1, 4));
  XmInstrument good;
  good.samples = {EightBit({1, 2, 3})};
  XmInstrument sixteen;
  sixteen.samples.assign(16, EightBit({5, 6}));
  m.instruments = {good, sixteen};
  Song loaded = LoadChecked(m);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->instruments[1].sampleCount, 16);
  loaded.reset();

  int64_t before = LiveBlocks();
  m.instruments[1].samples.assign(17, EightBit({5, 6}));
  EXPECT_EQ(LoadFromImage(WriteXm(m)), nullptr);
  EXPECT_BLOCKS_GIVEN_BACK(before);
}

TEST(LoaderInstruments, InstrumentWithoutSamplesEndsAtItsHeaderSize) {
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(1, 4));
  XmInstrument empty;
  // A header of 29 bytes stops right after the sample count, where one with samples runs to 263.
  // The loader has to step by the stated size, or it would look for the next instrument in the
  // wrong place.
  empty.headerSize = 29;
  empty.fadeout = 0x300;  // not written without samples, and not read
  XmInstrument next;
  next.samples = {EightBit({10, 20})};
  next.fadeout = 0x0100;
  m.instruments = {empty, next};
  Song song = LoadChecked(m);
  ASSERT_TRUE(song);
  const InstrumentRecord& first = song->instruments[0];
  EXPECT_EQ(first.sampleCount, 0);
  // Unused slots point to the shared blankSample and are never null, so a slot can be followed
  // without checking sampleCount.
  for (int slot = 0; slot < 16; slot++) {
    EXPECT_EQ(first.samples[slot], &blankSample);
  }
  EXPECT_EQ(song->instruments[1].sampleCount, 1);
  EXPECT_EQ(song->instruments[1].fadeout, 0x0200);
  EXPECT_EQ(song->instruments[1].samples[0]->data[1], 20 * 256);
}

TEST(LoaderInstruments, FileGroupFieldsAndEnvelopeRules) {
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(1, 4));
  XmInstrument in;
  in.samples = {EightBit({1}), EightBit({2}), EightBit({3})};
  // Entries 0 and 95 are the two ends of the 96-note map, and both name samples that exist.
  in.noteSampleMap[0] = 2;
  in.noteSampleMap[95] = 1;
  in.volEnvelope.points = {{0, 64}, {16, 20}, {40, 0}};
  in.volEnvelope.type = ENV_ON | ENV_SUSTAIN;
  in.volEnvelope.sustain = 1;
  in.panEnvelope.points = {{0, 32}};
  in.panEnvelope.type = ENV_ON;  // one point only: off
  in.vibType = 2; in.vibSweep = 3; in.vibDepth = 4; in.vibRate = 5;
  in.fadeout = 0x8100;  // doubled in 16 bits, the top bit lost
  m.instruments = {in};
  Song song = LoadChecked(m);
  ASSERT_TRUE(song);
  const InstrumentRecord& got = song->instruments[0];
  EXPECT_EQ(got.sampleCount, 3);
  EXPECT_EQ(got.noteSampleMap[0], 2);
  EXPECT_EQ(got.noteSampleMap[95], 1);
  EXPECT_EQ(got.volPointCount, 3);
  EXPECT_EQ(got.volEnvelope[1].tick, 16);
  EXPECT_EQ(got.volEnvelope[1].value, 20);
  EXPECT_EQ(got.volEnvFlags, ENV_ON | ENV_SUSTAIN);
  EXPECT_EQ(got.volSustainPoint, 1);
  // Switching the envelope off clears its flags but leaves the point count as the file gave it.
  EXPECT_EQ(got.panPointCount, 1);
  EXPECT_EQ(got.panEnvFlags, 0);
  EXPECT_EQ(got.vibType, 2);
  EXPECT_EQ(got.vibRate, 5);
  // 0x8100 doubled is 0x10200, of which 16 bits keep 0x0200.
  EXPECT_EQ(got.fadeout, 0x0200);
  for (int slot = 3; slot < 16; slot++) {
    EXPECT_EQ(got.samples[slot], &blankSample);
  }
  EXPECT_EQ(got.samples[2]->data[0], 3 * 256);
}

TEST(LoaderInstruments, ReleaseGivesBackOnlyTheInstrumentsOwnSamples) {
  if (!HeapIsCounted()) GTEST_SKIP() << "the system heap is not counted";
  XmModule m;
  m.orders = {0};
  m.patterns.push_back(MakePattern(1, 4));
  XmInstrument in;
  // The empty middle sample gets a record but no data block, which is why three samples account
  // for five blocks. The other 13 slots hold blankSample, which is not the song's to free.
  in.samples = {EightBit({1}), EightBit({}), EightBit({3, 4})};
  m.instruments = {in};
  std::vector<uint8_t> image = WriteXm(m);
  int64_t before = LiveBlocks();
  SongRecord* song = LoadFromImage(image);
  ASSERT_NE(song, nullptr);
  // song, pattern table, cells, instrument table, 3 sample records, 2 data blocks
  EXPECT_EQ(LiveBlocks() - before, 9);
  ReleaseSong(song);
  EXPECT_BLOCKS_GIVEN_BACK(before);
}

TEST(LoaderSamples, LoopKindAndWidthFromTheTypeByte) {
  struct Case {
    uint8_t type;
    uint32_t lengthBytes, loopStartBytes, loopLengthBytes;
    uint8_t kind;
    uint32_t length, loopStart, loopLength;
  };
  // Bits 0 and 1 of the type choose the loop and 0x10 marks 16-bit data. Lengths on the left are
  // bytes, those on the right frames, each halved on its own and rounded down: 9, 3 and 5 become
  // 4, 1 and 2. Without a loop, the start is 0 and the loop length is the whole sample.
  const Case cases[] = {
      {0x00, 10, 2, 4, LOOP_NONE, 10, 0, 10},      // no loop: the file's loop is dropped
      {0x01, 10, 2, 4, LOOP_FORWARD, 10, 2, 4},
      {0x02, 10, 2, 4, LOOP_PINGPONG, 10, 2, 4},
      {0x03, 10, 2, 4, LOOP_PINGPONG, 10, 2, 4},   // both bits: ping-pong
      {0x01, 10, 3, 0, LOOP_NONE, 10, 0, 10},      // a loop of no length is no loop
      {0x11, 9, 3, 5, LOOP_FORWARD, 4, 1, 2},      // 16-bit: bytes halved to frames
      {0x11, 9, 3, 1, LOOP_NONE, 4, 0, 4},         // a one-byte 16-bit loop is no loop
      {0xEC, 6, 0, 0, LOOP_NONE, 6, 0, 6},         // other bits ignored
  };
  for (const Case& c : cases) {
    XmSample s;
    // The byte-level fields are filled in directly because an odd 16-bit length cannot be
    // expressed as a count of frames.
    s.storedBytes = std::vector<uint8_t>(c.lengthBytes, 1);
    s.lengthBytes = c.lengthBytes;
    s.loopStartBytes = c.loopStartBytes;
    s.loopLengthBytes = c.loopLengthBytes;
    s.typeByte = c.type;
    Song song = LoadChecked(OneSampleSong(s));
    ASSERT_TRUE(song);
    const SampleRecord* got = FirstSample(song);
    EXPECT_EQ(got->loopKind, c.kind) << "type " << int(c.type);
    EXPECT_EQ(got->length, c.length) << "type " << int(c.type);
    EXPECT_EQ(got->loopStart, c.loopStart) << "type " << int(c.type);
    EXPECT_EQ(got->loopLength, c.loopLength) << "type " << int(c.type);
    // Frames are held as 16 bits whatever the width in the file.
    EXPECT_EQ(got->bits, 16);
  }
}

TEST(LoaderSamples, OddSixteenBitLengthReadsOneByteFewer) {
  XmModule m = OneSampleSong(XmSample{});
  XmSample odd;
  odd.typeByte = 0x11;
  odd.lengthBytes = 9;
  odd.loopStartBytes = 3;
  odd.loopLengthBytes = 5;
  // Four deltas of 1 decode to 1, 2, 3, 4. The loop covers frames 1 and 2, so the guard then
  // replaces the 4 in frame 3 with a 2.
  odd.storedBytes = std::vector<uint8_t>{0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00};
  XmSample next = EightBit({});
  next.storedBytes = std::vector<uint8_t>{0x07, 0x01};
  next.lengthBytes = 2;
  m.instruments[0].samples = {odd, next};
  Song song = LoadChecked(m);
  ASSERT_TRUE(song);
  const SampleRecord* first = song->instruments[0].samples[0];
  EXPECT_EQ(first->length, 4u);
  EXPECT_EQ(first->loopStart, 1u);
  EXPECT_EQ(first->loopLength, 2u);
  EXPECT_EQ(first->data[2], 3);
  EXPECT_EQ(first->data[3], 2);  // forward guard: loop end 3 holds frame 1
  // The 9th byte of the header's length is the second sample's first byte.
  const SampleRecord* second = song->instruments[0].samples[1];
  // Had the loader moved on by 9 bytes, this sample would begin at 0x01 and its first frame would
  // be 256.
  EXPECT_EQ(second->data[0], 7 * 256);
  EXPECT_EQ(second->data[1], 8 * 256);
}

TEST(LoaderSamples, DeltaDecoding) {
  struct Case {
    bool sixteenBit;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> frames;
  };
  // Each stored value is added to the frame before it, 8-bit ones after scaling by 256. 0x10 gives
  // 4096 and 0xF0, which is -16, brings it back to 0. Two steps of 0x7F make 65024, which wraps to
  // -512; 32767 plus 2 wraps to -32767.
  const Case cases[] = {
      {false, {0x10, 0xF0}, {4096, 0}},
      {true, {0x00, 0x01, 0x00, 0xFF}, {256, 0}},
      {false, {0xFF}, {-256}},                           // an 8-bit -1
      {false, {0x7F, 0x7F}, {0x7F00, -512}},             // the sum wraps in 16 bits
      {true, {0xFF, 0x7F, 0x02, 0x00}, {32767, -32767}},
  };
  for (const Case& c : cases) {
    XmSample s;
    s.sixteenBit = c.sixteenBit;
    s.storedBytes = c.bytes;
    Song song = LoadChecked(OneSampleSong(s));
    ASSERT_TRUE(song);
    const SampleRecord* got = FirstSample(song);
    // A wrong length must end the test here, since the loop below would otherwise read beyond the
    // frames.
    ASSERT_EQ(got->length, c.frames.size());
    for (size_t k = 0; k < c.frames.size(); k++) {
      EXPECT_EQ(got->data[k], c.frames[k]) << k;
    }
  }
}

// The guard stands at loop start plus loop length and repeats the frame that playing reaches next:
// the loop's first frame when it jumps back, its last when it turns round. With a forward loop of
// 2 and 4, it overwrites the 70 in frame 6 with 30.
TEST(LoaderSamples, GuardFrameAtTheLoopEnd) {
  std::vector<int16_t> values = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  struct Case {
    uint8_t loop;
    uint32_t start, length;
    uint32_t guardAt;
    int16_t guard;
  };
  const Case cases[] = {
      {1, 2, 4, 6, 30},    // forward: frame 6 copies frame 2
      {2, 2, 8, 10, 100},  // ping-pong: frame 10 copies frame 9
      {0, 0, 0, 10, 0},    // no loop: the first tail frame stays 0
  };
  for (const Case& c : cases) {
    Song song = LoadChecked(OneSampleSong(EightBit(values, c.loop, c.start, c.length)));
    ASSERT_TRUE(song);
    const SampleRecord* got = FirstSample(song);
    EXPECT_EQ(got->data[c.guardAt], c.guard * 256) << "loop " << int(c.loop);
    // Eight more frames follow the ten of the sample and stay zero, except where a ping-pong loop
    // ending at frame 10 puts its guard in the first of them.
    for (uint32_t k = 10; k < 18; k++)
      if (k != c.guardAt) {
        EXPECT_EQ(got->data[k], 0) << k;
      }
  }
}

TEST(LoaderSamples, HeaderFieldsAfterTheFileGroup) {
  XmSample s = EightBit({1, 2});
  s.volume = 48;
  // Finetune and relative note are signed bytes: read as unsigned, -16 would arrive as 240 and -12
  // as 244.
  s.finetune = -16;
  s.pan = 200;
  s.relativeNote = -12;
  Song song = LoadChecked(OneSampleSong(s));
  ASSERT_TRUE(song);
  const SampleRecord* got = FirstSample(song);
  EXPECT_EQ(got->volume, 48);
  EXPECT_EQ(got->finetune, -16);
  EXPECT_EQ(got->pan, 200u);
  EXPECT_EQ(got->relativeNote, -12);
}

TEST(LoaderSamples, EmptySampleHasNoData) {
  XmSample s;
  // The header asks for a forward loop of 10 bytes, but with no frames to repeat the loop has to
  // be dropped.
  s.loop = 1;
  s.loopLengthBytes = 10;
  Song song = LoadChecked(OneSampleSong(s));
  ASSERT_TRUE(song);
  const SampleRecord* got = FirstSample(song);
  EXPECT_EQ(got->length, 0u);
  // The record exists while its data is null, so length must be looked at before any frame is
  // read.
  EXPECT_EQ(got->data, nullptr);
  EXPECT_EQ(got->loopKind, LOOP_NONE);
}

}  // namespace
