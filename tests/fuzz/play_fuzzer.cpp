// libFuzzer target: loads arbitrary bytes through the memory source and,
// when they load, plays the song for about a second through RenderBlock.
// Any fault, or a block left allocated, aborts.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/testing/heap_watch.h"
#include "tests/play_support.h"
#include "tests/test_support.h"

namespace {
constexpr int PLAYED_BLOCKS = 50;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  int64_t before = HeapLiveBlocks();
  SongRecord* song = LoadFromImage(image);
  if (song != nullptr) {
    RenderBlocks(song, PLAYED_BLOCKS);
    ReleaseSong(song);
  }
  if (HeapLiveBlocks() != before) {
    std::fprintf(stderr, "%lld blocks left allocated\n", static_cast<long long>(HeapLiveBlocks() - before));
    std::abort();
  }
  return 0;
}
