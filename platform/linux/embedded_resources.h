// The table of resources embedded in a Linux executable at build time. The
// build generates it from the executable's resource script (see
// cmake/Resources.cmake); an executable without one has no table.
#pragma once

#include <cstdint>

struct EmbeddedResource {
  uint16_t type;                // resource type number, e.g. 10 for RCDATA
  uint16_t number;              // resource number, when name is null
  const char* name;             // upper-case resource name, or null
  const unsigned char* data;
  const unsigned char* end;     // one past the last byte
};

extern "C" {
extern const EmbeddedResource brantwellResources[] __attribute__((weak));
extern const int brantwellResourceCount __attribute__((weak));
}
