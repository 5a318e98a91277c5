// The heap's counters and planned failures, set on the system's heap calls
// as the program starts.
#include "platform/testing/heap_watch.h"
#include "platform/system/system_hooks.h"

#include <atomic>

namespace {
std::atomic<int64_t> liveBlocks{0};
std::atomic<int64_t> allocationCount{0};
std::atomic<int64_t> failCountdown{0};

// While the countdown is above 0, a call takes one off by compare-exchange, so only one thread can
// move it from 1 to 0: set to 3, two calls pass and the third fails.
bool PlannedFailure() {
  int64_t left = failCountdown.load();
  while (left > 0) {
    if (failCountdown.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}

// Counted before the failure is decided, so refused allocations are included.
bool Allocating() {
  allocationCount.fetch_add(1);
  return !PlannedFailure();
}

void BlocksChanged(int change) { liveBlocks.fetch_add(change); }

const HeapHooks COUNTING_HEAP = {Allocating, BlocksChanged};
[[maybe_unused]] const bool installed = (SetHeapHooks(&COUNTING_HEAP), true);
}  // namespace

int64_t HeapLiveBlocks() { return liveBlocks.load(); }
int64_t HeapAllocationCount() { return allocationCount.load(); }
// A negative n cancels, as 0 does.
void HeapFailAllocation(int64_t n) { failCountdown.store(n < 0 ? 0 : n); }
