// Where the test machinery (platform/testing, a library only tests link)
// watches and steers the system calls. A program sets none of them, and
// every call then behaves as the Windows one does. Each is set once, by the
// test library's initialisation, before any thread starts.
#pragma once

#include "platform/system/win_api.h"

struct HeapHooks {
  bool (*allocating)();               // before each LocalAlloc: false makes it fail
  void (*blocksChanged)(int change);  // a block handed out (+1) or given back (-1)
};
void SetHeapHooks(const HeapHooks* hooks);

struct ThreadHooks {
  bool (*creating)();                 // before each CreateThread: false makes it fail
  bool (*sleeping)(DWORD ms);         // in place of each Sleep: true when it stood in for the wait
};
void SetThreadHooks(const ThreadHooks* hooks);

// Whether a thread of the system layer's own may start (the hook's answer,
// as for CreateThread).
bool ThreadMayStart();

struct ResourceHooks {
  void (*loadedChanged)(int change);  // a resource loaded (+1) or freed (-1)
};
void SetResourceHooks(const ResourceHooks* hooks);
