// The resources embedded in a Linux executable at build time: its resource
// script compiled to a .res file (see cmake/Resources.cmake), kept whole. An
// executable without a script has none.
#pragma once

#include <cstdint>

// One resource of the compiled script, found by type and name.
struct EmbeddedResource {
  uint16_t type;              // type number, or 0 with a named type
  uint16_t number;            // resource number, when name is empty
  char name[64];              // upper-case name, or empty
  char typeName[64];          // upper-case type name, or empty
  uint16_t language;
  const unsigned char* data;
  const unsigned char* end;   // one past the last byte
};

// Where the compiled script lies in the executable.
struct EmbeddedImage {
  const unsigned char* begin;
  const unsigned char* end;
};

extern "C" const EmbeddedImage brantwellResourceImage __attribute__((weak));
