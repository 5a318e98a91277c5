// libFuzzer target: loads arbitrary bytes through the memory source and
// releases them. Any fault, broken invariant or block left allocated aborts.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/linux/heap_watch.h"
#include "tests/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  int64_t before = HeapLiveBlocks();
  SongRecord* song = LoadFromImage(image);
  if (song != nullptr) {
    std::string why = SongInvariantViolation(song);
    if (!why.empty()) {
      std::fprintf(stderr, "invariant broken: %s\n", why.c_str());
      std::abort();
    }
    ReleaseSong(song);
  }
  if (HeapLiveBlocks() != before) {
    std::fprintf(stderr, "%lld blocks left allocated\n", static_cast<long long>(HeapLiveBlocks() - before));
    std::abort();
  }
  return 0;
}
