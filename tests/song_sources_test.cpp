/*
 * Checks the three ways a song's bytes can be read: from memory, from a module resource and from a
 * file. SetupSource picks a table of operations by its flags and prepares the global source, then
 * calls through sourceOps open, read, seek and close it. Both globals are shared by the tests, so
 * each one calls SetupSource before using any operation. The expected bytes come from a generated
 * image or from a fixture read separately.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "player/song_sources.h"
#include "tests/test_support.h"

namespace {

// Compares entry by entry, since a C++ struct has no equality operator unless one is defined.
bool IsTable(const SourceOps& table) {
  return sourceOps.Open == table.Open && sourceOps.Close == table.Close && sourceOps.Read == table.Read &&
         sourceOps.Seek == table.Seek;
}

// Bits above the low byte are ignored: 0x101 reduces to 1 and selects memory. The cases also place
// the upper edge of the file kind between 128 and 129.
TEST(SourceSelection, LowByteOfFlagsPicksTheKind) {
  struct Case { uint32_t flags; const SourceOps* table; };
  const Case cases[] = {
      {0, &ResourceSourceOps},   {1, &MemorySourceOps},     {2, &FileSourceOps},
      {3, &FileSourceOps},       {128, &FileSourceOps},     {129, &ResourceSourceOps},
      {255, &ResourceSourceOps}, {0x100, &ResourceSourceOps}, {0x101, &MemorySourceOps},
      {0xFFFFFF02u, &FileSourceOps},
  };
  for (const Case& c : cases) {
    SetupSource(0, c.flags);
    EXPECT_TRUE(IsTable(*c.table)) << "flags " << c.flags;
  }
}

// The same value fills both size and handle, so 500 appears in each.
TEST(SourceSelection, SetupTakesSizeAndHandleFromTheValue) {
  SetupSource(500, MUSIC_FROM_MEMORY);
  EXPECT_EQ(source.size, 500);
  EXPECT_EQ(source.position, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(source.handle), 500u);
}

// The buffer holds 500 bytes whatever size is declared, so tests can claim a shorter or even
// negative one. Open receives only the pointer; the size has to be given to SetupSource
// beforehand.
struct Image {
  uint8_t bytes[500];
  explicit Image(int32_t size) {
    // Because 7 is odd, the values repeat only after 256 bytes, so a read from a slightly wrong
    // offset gives a different byte.
    for (int i = 0; i < 500; i++) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    SetupSource(static_cast<uintptr_t>(size), MUSIC_FROM_MEMORY);
    sourceOps.Open(bytes);
  }
};

TEST(ImageSource, ReadAtTheEndDeliversWhatIsLeftAndMovesByTheCountAsked) {
  Image image(10);
  EXPECT_EQ(sourceOps.Seek(8, SEEK_FROM_START), 8u);
  uint8_t got[4] = {0, 0, 0, 0};
  EXPECT_EQ(sourceOps.Read(got, 4), 2);
  EXPECT_EQ(got[0], image.bytes[8]);
  EXPECT_EQ(got[1], image.bytes[9]);
  EXPECT_EQ(got[2], 0);  // nothing is copied beyond the image
  // The position moves from 8 by the 4 bytes asked, past the size of 10; the next relative seek
  // brings it back to 10.
  EXPECT_EQ(source.position, 12);
  EXPECT_EQ(sourceOps.Seek(0, SEEK_FROM_CURRENT), 10u);
  EXPECT_EQ(sourceOps.Read(got, 4), 0);
}

TEST(ImageSource, SeekStopsAtTheEnd) {
  Image image(500);
  EXPECT_EQ(sourceOps.Seek(1000, SEEK_FROM_START), 500u);
  // Shows that the stopped position is what was stored: counting from 1000 would give 900 and stop
  // at 500 again.
  EXPECT_EQ(sourceOps.Seek(-100, SEEK_FROM_CURRENT), 400u);
  EXPECT_EQ(sourceOps.Seek(30, 7), 430u);  // any mode but 0 counts from the current position
}

TEST(ImageSource, SeekBeforeTheStartFailsAndKeepsThePosition) {
  Image image(100);
  sourceOps.Seek(3, SEEK_FROM_START);
  EXPECT_EQ(sourceOps.Seek(-1, SEEK_FROM_START), SEEK_FAILED);
  EXPECT_EQ(sourceOps.Seek(-4, SEEK_FROM_CURRENT), SEEK_FAILED);
  EXPECT_EQ(source.position, 3);
  uint8_t got = 0;
  EXPECT_EQ(sourceOps.Read(&got, 1), 1);
  EXPECT_EQ(got, image.bytes[3]);
}

TEST(ImageSource, NegativeAndHugeCountsStayInside) {
  Image image(110);
  sourceOps.Seek(100, SEEK_FROM_START);
  // Sixteen bytes suffice even for the INT32_MAX request, as only 110 - 100 = 10 remain.
  uint8_t got[16];
  EXPECT_EQ(sourceOps.Read(got, -5), 0);
  EXPECT_EQ(source.position, 100);
  EXPECT_EQ(sourceOps.Read(got, INT32_MAX), 10);  // the position saturates instead of wrapping
  EXPECT_EQ(source.position, INT32_MAX);
  EXPECT_EQ(sourceOps.Read(got, INT32_MAX), 0);
  EXPECT_EQ(sourceOps.Seek(0, SEEK_FROM_CURRENT), 110u);
}

TEST(ImageSource, NegativeSizeDeliversNothing) {
  Image image(-1);
  uint8_t got[4];
  EXPECT_EQ(sourceOps.Read(got, 4), 0);
  // A negative size acts as an empty image, so the seek stops at 0 and does not fail.
  EXPECT_EQ(sourceOps.Seek(10, SEEK_FROM_START), 0u);
}

const std::string fixturePath = HostPath(BRANTWELL_FIXTURES "/two_notes.xm");

TEST(ResourceSource, FindsTheSongByNumberOrName) {
  std::vector<uint8_t> expected = ReadWholeFile(BRANTWELL_FIXTURES "/two_notes.xm");
  ASSERT_FALSE(expected.empty());
  // One resource addressed by integer id, by name in two spellings of case, and by the "#" decimal
  // form that Windows accepts for an id.
  const LPCSTR names[] = {MAKEINTRESOURCEA(123), "TESTSONG", "testSong", "#123"};
  for (LPCSTR name : names) {
    // For a resource the value is the module handle; the size is known only after Open has found
    // the resource.
    SetupSource(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)), MUSIC_FROM_RESOURCE);
    sourceOps.Open(name);
    ASSERT_EQ(source.size, static_cast<int32_t>(expected.size()));
    std::vector<uint8_t> got(expected.size());
    EXPECT_EQ(sourceOps.Read(got.data(), static_cast<int32_t>(got.size())), source.size);
    EXPECT_EQ(got, expected);
    sourceOps.Close();
  }
}

TEST(ResourceSource, MissingResourceOpensAndDeliversNothing) {
  const LPCSTR names[] = {MAKEINTRESOURCEA(124), "NOSUCHSONG"};
  for (LPCSTR name : names) {
    SetupSource(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)), MUSIC_FROM_RESOURCE);
    sourceOps.Open(name);
    EXPECT_EQ(source.size, 0);
    uint8_t got[4];
    EXPECT_EQ(sourceOps.Read(got, 4), 0);
    sourceOps.Close();
  }
}

TEST(FileSource, ReadsAndSeeksThroughTheFile) {
  std::vector<uint8_t> expected = ReadWholeFile(BRANTWELL_FIXTURES "/two_notes.xm");
  ASSERT_GT(expected.size(), 100u);
  SetupSource(0, MUSIC_FROM_FILE);
  sourceOps.Open(fixturePath.c_str());
  uint8_t got[8];
  EXPECT_EQ(sourceOps.Read(got, 4), 4);
  // An XM file begins with the text "Extended Module: ".
  EXPECT_EQ(std::memcmp(got, "Exte", 4), 0);
  EXPECT_EQ(sourceOps.Seek(60, SEEK_FROM_START), 60u);
  EXPECT_EQ(sourceOps.Seek(4, SEEK_FROM_CURRENT), 64u);
  EXPECT_EQ(sourceOps.Read(got, 2), 2);
  EXPECT_EQ(got[0], expected[64]);
  uint32_t size = static_cast<uint32_t>(expected.size());
  EXPECT_EQ(sourceOps.Seek(static_cast<int32_t>(size - 3), SEEK_FROM_START), size - 3);
  // Only 3 bytes remain after the seek, so the read comes up short, and the next one returns 0.
  EXPECT_EQ(sourceOps.Read(got, 8), 3);
  EXPECT_EQ(sourceOps.Read(got, 8), 0);
  EXPECT_EQ(sourceOps.Seek(-1, SEEK_FROM_START), SEEK_FAILED);
  sourceOps.Close();
}

TEST(FileSource, MissingFileDeliversNothing) {
  SetupSource(0, MUSIC_FROM_FILE);
  sourceOps.Open(HostPath(BRANTWELL_FIXTURES "/no-such-file.xm").c_str());
  uint8_t got[4];
  EXPECT_EQ(sourceOps.Read(got, 4), 0);
  // Unlike a memory source of negative size, where a seek gives 0, a file that did not open makes
  // even a seek to the start fail.
  EXPECT_EQ(sourceOps.Seek(0, SEEK_FROM_START), SEEK_FAILED);
  sourceOps.Close();
}

}  // namespace
