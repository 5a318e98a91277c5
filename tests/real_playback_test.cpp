// Modules by others played through RenderBlock: the position follows the
// order table row after row, the output is not silent, and nothing faults
// (the sanitizer build runs the same tests).
#include <gtest/gtest.h>

#include <vector>

#include "module_lists.h"
#include "player/play_state.h"
#include "sequencer/effects.h"
#include "tests/play_support.h"
#include "tests/test_support.h"

namespace {

constexpr int REAL_SECONDS = 60;
constexpr int CORPUS_SECONDS = 20;

struct RowStart {
  int32_t order, row;
};

std::vector<RowStart> rowStarts;

void RecordRowStart(const SongRecord* song, int32_t) {
  // After AdvanceTick the tick counter has moved on: a row's first tick
  // leaves it at 1, or at 0 when the row lasts a single tick.
  bool singleTickRow = song->speed + song->patternDelayTicks <= 1;
  if (song->tick == 1 || (song->tick == 0 && singleTickRow)) rowStarts.push_back({song->orderPosition, song->row});
}

// Whether the row holds an effect that moves the position elsewhere.
bool RowMovesPosition(const SongRecord* song, const RowStart& at) {
  const NoteCell* cells = RowCells(song, at.order, at.row);
  for (int c = 0; c < song->channelCount; c++) {
    uint8_t fx = cells[c].effect, x = cells[c].param >> 4;
    if (fx == FX_POSITION_JUMP || fx == FX_PATTERN_BREAK || (fx == FX_EXTENDED && x == EX_PATTERN_LOOP)) return true;
  }
  return false;
}

// Each row start follows from the one before: the next row, or the next
// order's first row after a pattern's last row (the restart position after
// the last order), unless the row before held a jump, break or loop.
void CheckFlow(const SongRecord* song, const std::string& what) {
  ASSERT_FALSE(rowStarts.empty()) << what;
  EXPECT_EQ(rowStarts[0].order, 0) << what;
  EXPECT_EQ(rowStarts[0].row, 0) << what;
  for (size_t i = 1; i < rowStarts.size(); i++) {
    const RowStart& from = rowStarts[i - 1];
    const RowStart& to = rowStarts[i];
    ASSERT_LT(to.order, song->songLength) << what;
    if (RowMovesPosition(song, from)) continue;
    bool lastRow = from.row + 1 >= RowCountAt(song, from.order);
    if (!lastRow) {
      ASSERT_EQ(to.order, from.order) << what << " after row start " << i;
      ASSERT_EQ(to.row, from.row + 1) << what << " after row start " << i;
      continue;
    }
    int32_t next = from.order + 1 < song->songLength ? from.order + 1 : OrderAfterEnd(song);
    ASSERT_EQ(to.order, next) << what << " after row start " << i;
    ASSERT_EQ(to.row, 0) << what << " after row start " << i;
  }
}

// Renders seconds of the module; the number of non-zero samples heard.
int64_t Render(SongRecord* song, int seconds) {
  rowStarts.clear();
  tickObserver = RecordRowStart;
  std::vector<int16_t> samples = RenderBlocks(song, seconds * 44100 / BLOCK_FRAMES);
  tickObserver = nullptr;
  int64_t heard = 0;
  for (int16_t sample : samples) heard += sample != 0;
  return heard;
}

TEST(RealPlayback, InstalledModulesPlayThroughTheirOrders) {
  int count = 0;
  for (const RealModule* m = realModules; m->path != nullptr; m++, count++) {
    SongRecord* song = LoadFromImage(ReadWholeFile(m->path));
    ASSERT_NE(song, nullptr) << m->path;
    int64_t heard = Render(song, REAL_SECONDS);
    EXPECT_GT(heard, REAL_SECONDS * 44100) << m->path << " is nearly silent";
    CheckFlow(song, m->path);
    ReleaseSong(song);
  }
  EXPECT_GT(count, 0);
}

TEST(RealPlayback, EdgeCaseCorpusPlaysWithoutFault) {
  if (corpusModules[0] == nullptr) GTEST_SKIP() << "no edge-case corpus was found when the tests were built";
  for (const char* const* path = corpusModules; *path != nullptr; path++) {
    SongRecord* song = LoadFromImage(ReadWholeFile(*path));
    ASSERT_NE(song, nullptr) << *path;
    Render(song, CORPUS_SECONDS);
    CheckFlow(song, *path);
    ReleaseSong(song);
  }
}

}  // namespace
