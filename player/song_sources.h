// The three kinds of place a module is read from (a resource, a memory image,
// a file) behind one table of four operations, so that the loader reads a
// module the same way whatever holds it.
#pragma once

#include <brantwell/player.h>

#include <cstdint>

#include "song/module_source.h"

constexpr uint16_t SONG_RESOURCE_TYPE = 10;  // RT_RCDATA

extern const SourceOps MemorySourceOps;
extern const SourceOps ResourceSourceOps;
extern const SourceOps FileSourceOps;

// Makes a source of the kind in the low byte of flags current (1 memory;
// 2 to 128 file; 0 and 129 to 255 resource). Open then takes the source
// itself: a resource's name or number (value: the module instance holding
// it), a memory image (value: its length), or a file name (value unused).
void SetupSource(uintptr_t value, uint32_t flags);

// Set by an Open that finds nothing under the name it is given (no such
// file, no such resource); cleared by SetupSource.
extern bool sourceMissing;
