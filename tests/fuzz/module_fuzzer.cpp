// libFuzzer target: loads arbitrary bytes through the memory source and
// releases them. Any fault, broken invariant or block left allocated aborts.
// With BRANTWELL_FAIL_ALLOCATION set, each input is loaded a second time
// with one of its allocations failing, chosen from the input's bytes: the
// load must then be refused for want of memory, leaving nothing allocated.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/testing/heap_watch.h"
#include "song/load_failure.h"
#include "tests/test_support.h"

namespace {

[[noreturn]] void Fail(const char* what, long long value) {
  std::fprintf(stderr, "%s: %lld\n", what, value);
  std::abort();
}

// Loads the image; the allocations the load made.
int64_t LoadAndCheck(const std::vector<uint8_t>& image) {
  int64_t before = HeapLiveBlocks(), allocationsBefore = HeapAllocationCount();
  SongRecord* song = LoadFromImage(image);
  if (song != nullptr) {
    std::string why = SongInvariantViolation(song);
    if (!why.empty()) Fail(("invariant broken: " + why).c_str(), 0);
    ReleaseSong(song);
  }
  if (HeapLiveBlocks() != before) Fail("blocks left allocated", HeapLiveBlocks() - before);
  return HeapAllocationCount() - allocationsBefore;
}

uint64_t Hash(const uint8_t* data, size_t size) {
  Fnv64 h;
  h.bytes(data, size);
  return h.h;
}

void LoadWithOneAllocationFailing(const std::vector<uint8_t>& image, int64_t allocations) {
  if (allocations == 0) return;
  int64_t n = 1 + static_cast<int64_t>(Hash(image.data(), image.size()) % static_cast<uint64_t>(allocations));
  int64_t before = HeapLiveBlocks();
  loadFailure.reason = LOAD_NOT_RUN;
  HeapFailAllocation(n);
  SongRecord* song = LoadFromImage(image);
  HeapFailAllocation(0);
  if (song != nullptr) Fail("loaded although allocation failed", n);
  // The first allocation is the song record, before the loader runs.
  int32_t expected = n == 1 ? LOAD_NOT_RUN : REFUSED_OUT_OF_MEMORY;
  if (loadFailure.reason != expected) Fail("wrong reason for a failed allocation", loadFailure.reason);
  if (HeapLiveBlocks() != before) Fail("blocks left allocated after a failed allocation", HeapLiveBlocks() - before);
}

const bool failOneAllocation = std::getenv("BRANTWELL_FAIL_ALLOCATION") != nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  int64_t allocations = LoadAndCheck(image);
  if (failOneAllocation) LoadWithOneAllocationFailing(image, allocations);
  return 0;
}
