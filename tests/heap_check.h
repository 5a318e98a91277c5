// Whether a test gave back everything it took from the heap. Where the heap
// is not counted (the system's own, under Wine) a test cannot show that and
// is marked skipped instead: its other checks still run, and a failure among
// them still fails it.
#pragma once

#include <gtest/gtest.h>

#include "tests/test_support.h"

// Marks the running test skipped, once, for a heap check it cannot make.
inline void MarkHeapUnchecked() {
  static const ::testing::TestInfo* marked = nullptr;
  const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
  if (running == marked) return;
  marked = running;
  GTEST_SKIP() << "the heap is not counted here, so what is given back is not checked";
}

// EXPECT_BLOCKS_GIVEN_BACK(before) << context: as many blocks live now as
// `before`, or the test marked skipped where the heap is not counted.
#define EXPECT_BLOCKS_GIVEN_BACK(before) \
  switch (0)                             \
  case 0:                                \
  default:                               \
    if (!HeapIsCounted()) MarkHeapUnchecked(); else EXPECT_EQ(LiveBlocks(), (before))
