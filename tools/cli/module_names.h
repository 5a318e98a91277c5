// What brantwell-info shows beyond the player's records, read from the
// module's bytes: the title, the tracker's name and the format version, and
// the names of the instruments and samples and the samples' widths as
// stored. The player itself keeps none of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SampleNames {
  std::string name;
  bool sixteenBit;
};

struct InstrumentNames {
  std::string name;
  std::vector<SampleNames> samples;  // as far as their headers are in the file
};

struct ModuleNames {
  std::string title;
  std::string tracker;
  uint16_t version;  // 0x0104 for 1.04
  std::vector<InstrumentNames> instruments;  // those the file holds, whole or in part
};

// Reads what it can of an XM module's bytes; the loader has accepted them.
ModuleNames ReadModuleNames(const std::vector<uint8_t>& bytes);

// The module's bytes: the file's, or those given on standard input.
std::vector<uint8_t> ModuleBytes(const void* source, uintptr_t value, uint32_t kind);
