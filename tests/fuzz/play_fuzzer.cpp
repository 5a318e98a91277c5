// libFuzzer target: loads arbitrary bytes through the memory source and, when
// they load, plays the song for about a second through RenderBlock. Any
// fault aborts.
#include <vector>

#include "tests/play_support.h"
#include "tests/test_support.h"

namespace {
constexpr int PLAYED_BLOCKS = 50;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  SongRecord* song = LoadFromImage(image);
  if (song == nullptr) return 0;
  RenderBlocks(song, PLAYED_BLOCKS);
  ReleaseSong(song);
  return 0;
}
