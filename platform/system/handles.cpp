/*
 * Keeps a fixed table of slots, each tying a handle value to a kind and a descriptor. NewHandle
 * fills the first free slot, HandleFd looks it up by value and kind, and CloseHandle frees it, so
 * a closed handle's value can later name another object. One mutex guards every access to the
 * table.
 */
#include "platform/system/handles.h"

#include <mutex>
#include <unistd.h>

namespace {
constexpr int HANDLE_SLOTS = 256;

struct HandleSlot {
  bool open;
  HandleKind kind;
  int fd;
};

std::mutex tableLock;
HandleSlot table[HANDLE_SLOTS];

// Handle values are small multiples of 4 from 4 on, like Windows kernel
// handles: never null and never INVALID_HANDLE_VALUE.
HANDLE HandleOfSlot(int slot) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(4 * (slot + 1)));
}

int SlotOfHandle(HANDLE handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  // Slot 255 has value 1024, and 1024 / 4 = 256 still passes; 1028 gives 257 and is refused.
  if (value == 0 || value % 4 != 0 || value / 4 > HANDLE_SLOTS) return -1;
  return static_cast<int>(value / 4 - 1);
}
}  // namespace

HANDLE NewHandle(HandleKind kind, int fd) {
  std::lock_guard<std::mutex> hold(tableLock);
  for (int slot = 0; slot < HANDLE_SLOTS; slot++) {
    if (!table[slot].open) {
      table[slot] = HandleSlot{true, kind, fd};
      return HandleOfSlot(slot);
    }
  }
  return INVALID_HANDLE_VALUE;
}

int HandleFd(HANDLE handle, HandleKind kind) {
  std::lock_guard<std::mutex> hold(tableLock);
  int slot = SlotOfHandle(handle);
  if (slot < 0 || !table[slot].open || table[slot].kind != kind) return -1;
  return table[slot].fd;
}

BOOL CloseHandle(HANDLE object) {
  std::lock_guard<std::mutex> hold(tableLock);
  int slot = SlotOfHandle(object);
  if (slot < 0 || !table[slot].open) return FALSE;
  // A file slot owns its descriptor, while a thread slot has none to close.
  if (table[slot].kind == HandleKind::File) close(table[slot].fd);
  table[slot].open = false;  // a thread runs on by itself once its handle is closed
  return TRUE;
}

int OpenHandles() {
  std::lock_guard<std::mutex> hold(tableLock);
  int open = 0;
  for (const HandleSlot& slot : table) open += slot.open ? 1 : 0;
  return open;
}
