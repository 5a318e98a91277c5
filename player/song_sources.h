// The three kinds of place a module is read from (a resource, a memory image,
// a file) behind one table of four operations, so that the loader reads a
// module the same way whatever holds it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr uint8_t SOURCE_RESOURCE = 0;
constexpr uint8_t SOURCE_MEMORY = 1;
constexpr uint8_t SOURCE_FILE = 2;

constexpr int32_t SEEK_FROM_START = 0;
constexpr int32_t SEEK_FROM_CURRENT = 1;
constexpr uint32_t SEEK_FAILED = 0xFFFFFFFFu;  // as a file seek reports failure

constexpr uint16_t SONG_RESOURCE_TYPE = 10;  // RT_RCDATA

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

extern SourceState source;
extern SourceOps sourceOps;

extern const SourceOps MemorySourceOps;
extern const SourceOps ResourceSourceOps;
extern const SourceOps FileSourceOps;

// Makes a source of the kind in the low byte of flags current (1 memory;
// 2 to 128 file; 0 and 129 to 255 resource). Open then takes the source
// itself: a resource's name or number (value: the module instance holding
// it), a memory image (value: its length), or a file name (value unused).
void SetupSource(uintptr_t value, uint32_t flags);
