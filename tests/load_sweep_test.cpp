// Real modules cut at every length (or a dense stride of lengths) and with
// random bytes changed: each load is refused cleanly or gives a song that
// keeps every invariant and plays, and no block stays allocated. The same
// for the regression files: the fuzzing corpus and the named findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "module_lists.h"
#include "player/play_state.h"
#include "tests/fixture_songs.h"
#include "tests/heap_check.h"
#include "tests/play_support.h"
#include "tests/test_support.h"
#include "tools/makers/xm_writer.h"

namespace {

constexpr size_t EVERY_PREFIX_UP_TO = 32 * 1024;  // beyond this, a stride of prefix lengths
constexpr size_t PREFIX_LOADS_PER_MODULE = 6000;
constexpr int MUTANTS_PER_MODULE = 3000;
constexpr int SWEPT_MODULES = 4;
constexpr int SWEPT_BLOCKS = 2;        // blocks played of each damaged module that loads
constexpr int REGRESSION_BLOCKS = 50;  // about a second of each regression file

// Checks a loaded song and plays its first blocks into output buffers held
// by the caller; releases it.
void CheckAndPlay(SongRecord* song, int blocks, const std::string& what) {
  EXPECT_EQ(SongInvariantViolation(song), "") << what;
  PreparePlay(song);
  output.renderSong = song;
  for (int b = 0; b < blocks; b++) RenderBlock();
  ReleaseSong(song);
}

int LoadAndCheck(const std::vector<uint8_t>& image, const std::string& what) {
  int64_t before = LiveBlocks();
  SongRecord* song = LoadFromImage(image);
  if (song != nullptr) CheckAndPlay(song, SWEPT_BLOCKS, what);
  EXPECT_BLOCKS_GIVEN_BACK(before) << what;
  return song != nullptr;
}

std::vector<std::vector<uint8_t>> SweptModules() {
  std::vector<std::vector<uint8_t>> modules = {WriteXm(TwoNotesSong())};
  std::vector<std::vector<uint8_t>> real;
  for (const RealModule* m = realModules; m->path != nullptr; m++) real.push_back(ReadWholeFile(HostPath(m->path)));
  std::sort(real.begin(), real.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
  for (size_t i = 0; i < real.size() && modules.size() < SWEPT_MODULES + 1; i++) modules.push_back(real[i]);
  return modules;
}

TEST(LoadSweep, EveryPrefix) {
  HeldOutput held;
  for (const std::vector<uint8_t>& module : SweptModules()) {
    size_t stride = module.size() <= EVERY_PREFIX_UP_TO ? 1 : module.size() / PREFIX_LOADS_PER_MODULE + 1;
    int loaded = 0;
    for (size_t size = 0; size <= module.size(); size += (size < 4096 ? 1 : stride)) {
      std::vector<uint8_t> cut(module.begin(), module.begin() + static_cast<long>(size));
      loaded += LoadAndCheck(cut, "prefix " + std::to_string(size) + " of " + std::to_string(module.size()));
    }
    EXPECT_GT(loaded, 0);  // the cuts inside the last sample's data load
  }
}

TEST(LoadSweep, RandomByteChanges) {
  HeldOutput held;
  std::mt19937 random(20261220);
  for (const std::vector<uint8_t>& module : SweptModules()) {
    for (int mutant = 0; mutant < MUTANTS_PER_MODULE; mutant++) {
      std::vector<uint8_t> changed = module;
      int changes = 1 + static_cast<int>(random() % 8);
      for (int c = 0; c < changes; c++) {
        // Half of the changes fall in the first 4 KB, where the structure is.
        size_t span = (random() % 2 == 0 && changed.size() > 4096) ? 4096 : changed.size();
        changed[random() % span] = static_cast<uint8_t>(random());
      }
      LoadAndCheck(changed, "mutant " + std::to_string(mutant) + " of " + std::to_string(module.size()));
    }
  }
}

TEST(RegressionFiles, LoadAndPlayWithoutFault) {
  HeldOutput held;
  int count = 0;
  for (const char* const* path = regressionFiles; *path != nullptr; path++, count++) {
    int64_t before = LiveBlocks();
    SongRecord* song = LoadFromFile(HostPath(*path));
    if (song != nullptr) CheckAndPlay(song, REGRESSION_BLOCKS, *path);
    EXPECT_BLOCKS_GIVEN_BACK(before) << *path;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
