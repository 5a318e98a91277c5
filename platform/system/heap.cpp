// LocalAlloc and LocalFree over the C heap, counting live blocks so that
// tests can prove every block is given back.
#include "platform/testing/heap_watch.h"
#include "platform/system/win_api.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<int64_t> liveBlocks{0};
std::atomic<int64_t> allocationCount{0};
std::atomic<int64_t> failCountdown{0};

bool PlannedFailure() {
  int64_t left = failCountdown.load();
  while (left > 0) {
    if (failCountdown.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}
}  // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  allocationCount.fetch_add(1);
  if (PlannedFailure()) return nullptr;
  // Windows hands out a real block for a request of 0 bytes; so do we.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) return nullptr;
  if (flags & LMEM_ZEROINIT) std::memset(block, 0, bytes);
  liveBlocks.fetch_add(1);
  return block;
}

HLOCAL LocalFree(HLOCAL block) {
  if (block != nullptr) {
    std::free(block);
    liveBlocks.fetch_sub(1);
  }
  return nullptr;
}

int64_t HeapLiveBlocks() { return liveBlocks.load(); }
int64_t HeapAllocationCount() { return allocationCount.load(); }
void HeapFailAllocation(int64_t n) { failCountdown.store(n < 0 ? 0 : n); }
