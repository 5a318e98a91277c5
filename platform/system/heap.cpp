// LocalAlloc and LocalFree over the C heap.
#include "platform/system/system_hooks.h"
#include "platform/system/win_api.h"

#include <cstdlib>
#include <cstring>

namespace {
const HeapHooks* hooks = nullptr;
}  // namespace

void SetHeapHooks(const HeapHooks* heapHooks) { hooks = heapHooks; }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  if (hooks != nullptr && !hooks->allocating()) return nullptr;
  // Windows hands out a real block for a request of 0 bytes; so do we.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) return nullptr;
  if (flags & LMEM_ZEROINIT) std::memset(block, 0, bytes);
  if (hooks != nullptr) hooks->blocksChanged(1);
  return block;
}

HLOCAL LocalFree(HLOCAL block) {
  if (block != nullptr) {
    std::free(block);
    if (hooks != nullptr) hooks->blocksChanged(-1);
  }
  return nullptr;
}
