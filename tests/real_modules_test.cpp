// Modules written by others load through every kind of source into the same
// records, and those records keep every invariant the player relies on.
#include <gtest/gtest.h>

#include "module_lists.h"
#include "player/song_load.h"
#include "tests/fixture_songs.h"
#include "tests/heap_check.h"
#include "tests/test_support.h"
#include "tools/makers/xm_writer.h"

namespace {

// Takes over the song and releases it, so callers keep only the digest, which has to be computed
// before the release. A null song records a failure and gives 0 without ending the test, so two
// failed loads compare equal but the test still fails.
uint64_t CheckedDigest(SongRecord* song, const std::string& what) {
  EXPECT_NE(song, nullptr) << what;
  if (song == nullptr) return 0;
  EXPECT_EQ(SongInvariantViolation(song), "") << what;
  uint64_t digest = SongDigest(song);
  ReleaseSong(song);
  return digest;
}

TEST(RealModules, EveryInstalledModuleLoadsAlikeFromEachSource) {
  int count = 0;
  // Counted once, before the first load, so every pass is held to the same starting level.
  int64_t before = LiveBlocks();
  for (const RealModule* m = realModules; m->path != nullptr; m++, count++) {
    std::vector<uint8_t> image = ReadWholeFile(m->path);
    ASSERT_FALSE(image.empty()) << m->path;
    uint64_t fromMemory = CheckedDigest(LoadFromImage(image), std::string(m->path) + " from memory");
    uint64_t fromFile = CheckedDigest(LoadFromFile(HostPath(m->path)), std::string(m->path) + " from its file");
    uint64_t fromResource = CheckedDigest(LoadFromResource(MAKEINTRESOURCEA(m->resource)),
                                          std::string(m->path) + " from a resource");
    // Memory is the common reference: two comparisons are enough to show that all three digests
    // agree.
    EXPECT_EQ(fromMemory, fromFile) << m->path;
    EXPECT_EQ(fromMemory, fromResource) << m->path;
    EXPECT_BLOCKS_GIVEN_BACK(before) << m->path;
  }
  // With an empty list the loop checks nothing, so without this the test would pass.
  EXPECT_GT(count, 0) << "no real modules were installed when the tests were built";
}

TEST(RealModules, EdgeCaseCorpusLoads) {
  // A null first entry means an empty list; here that skips the test, where the installed modules'
  // test fails.
  if (corpusModules[0] == nullptr) GTEST_SKIP() << "no edge-case corpus was found when the tests were built";
  int64_t before = LiveBlocks();
  for (const char* const* path = corpusModules; *path != nullptr; path++) {
    std::vector<uint8_t> image = ReadWholeFile(*path);
    uint64_t fromMemory = CheckedDigest(LoadFromImage(image), std::string(*path) + " from memory");
    uint64_t fromFile = CheckedDigest(LoadFromFile(HostPath(*path)), std::string(*path) + " from its file");
    EXPECT_EQ(fromMemory, fromFile) << *path;
    EXPECT_BLOCKS_GIVEN_BACK(before) << *path;
  }
}

TEST(Fixtures, CommittedSongIsItsDescription) {
  std::vector<uint8_t> committed = ReadWholeFile(BRANTWELL_FIXTURES "/two_notes.xm");
  // Compared byte for byte, so a change to either the writer's output or the described song fails
  // here until the file is rewritten.
  EXPECT_EQ(committed, WriteXm(TwoNotesSong()))
      << "rewrite it with: build/linux/tests/write_fixtures tests/fixtures";
  uint64_t fromResource = CheckedDigest(LoadFromResource(MAKEINTRESOURCEA(123)), "resource 123");
  uint64_t fromImage = CheckedDigest(LoadFromImage(committed), "the committed file");
  EXPECT_EQ(fromResource, fromImage);
}

}  // namespace
