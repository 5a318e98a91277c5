// libFuzzer target: loads arbitrary bytes through the memory source and, when
// they load, plays the song for about a second through RenderBlock. Any
// fault aborts.
#include <vector>

#include "player/output_stream.h"
#include "player/play_state.h"
#include "tests/test_support.h"

namespace {
constexpr int PLAYED_BLOCKS = 50;
std::vector<int16_t> ring(RING_BLOCKS * BLOCK_SAMPLES);
std::vector<float> mix(RING_BLOCKS * MIX_AREA_FLOATS);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  SongRecord* song = LoadFromImage(image);
  if (song == nullptr) return 0;
  PreparePlay(song);
  output.ring = ring.data();
  output.mixBuffer = mix.data();
  output.nextBlock = 0;
  for (int b = 0; b < PLAYED_BLOCKS; b++) RenderBlock();
  output.ring = nullptr;
  output.mixBuffer = nullptr;
  output.nextBlock = 0;
  ReleaseSong(song);
  return 0;
}
