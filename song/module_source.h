// What the loader reads a module through: the current source's four
// operations and the state they share. The kinds of source that fill this
// table (a resource, a memory image, a file) belong to the player.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int32_t SEEK_FROM_START = 0;
constexpr int32_t SEEK_FROM_CURRENT = 1;
constexpr uint32_t SEEK_FAILED = 0xFFFFFFFFu;  // as a file seek reports failure

struct SourceOps {
  void (*Open)(const void* source);
  void (*Close)();
  // Copies up to count bytes from the current position; the bytes delivered.
  int32_t (*Read)(void* destination, int32_t count);
  // Mode SEEK_FROM_START or SEEK_FROM_CURRENT; the new position from the start.
  uint32_t (*Seek)(int32_t offset, int32_t mode);
};

struct SourceState {
  int32_t size;      // bytes in the image (memory and resource kinds)
  int32_t position;  // read position in the image, never negative
  const uint8_t* base;
  HANDLE handle;     // resource: the module instance, then the loaded resource; file: the file
};

// The current source: the loader reads only through sourceOps.
extern SourceState source;
extern SourceOps sourceOps;
