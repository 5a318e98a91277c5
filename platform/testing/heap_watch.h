// Test controls of the Linux heap layer: how many blocks are live, and a
// planned failure of one future allocation.
#pragma once

#include <cstdint>

// Blocks taken with LocalAlloc and not yet given back.
int64_t HeapLiveBlocks();

// Allocations made since the program started.
int64_t HeapAllocationCount();

// Makes the n-th LocalAlloc from now fail (1 = the next one); 0 cancels.
void HeapFailAllocation(int64_t n);
