/*
 * Collects names and sample widths from an XM module's raw bytes by walking its headers in file
 * order. ReadModuleNames takes the fixed fields, steps over the patterns by their sizes, then has
 * ReadInstrument read each instrument and say where the next one starts. The Bytes helpers check
 * bounds and give zero or empty text beyond the end, so a module cut short still yields the names
 * it has.
 */
#include "tools/cli/module_names.h"

#include <brantwell/player.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t TITLE_AT = 17;
constexpr size_t TRACKER_AT = 38;
constexpr size_t NAME_BYTES = 20;
constexpr size_t VERSION_AT = 58;
constexpr size_t HEADER_SIZE_AT = 60;
constexpr size_t PATTERN_COUNT_AT = 70;
constexpr size_t INSTRUMENT_COUNT_AT = 72;
constexpr size_t PATTERN_SIZE_AT = 7;        // in a pattern header: its packed size
constexpr size_t INSTRUMENT_NAME_AT = 4;
constexpr size_t INSTRUMENT_NAME_BYTES = 22;
constexpr size_t SAMPLE_COUNT_AT = 27;
constexpr size_t SAMPLE_COUNT_END = 29;
constexpr size_t INSTRUMENT_FIELDS_END = 241;  // as far as the loader reads an instrument with samples
constexpr size_t SAMPLE_HEADER_BYTES = 40;
constexpr size_t SAMPLE_TYPE_AT = 14;
constexpr size_t SAMPLE_NAME_AT = 18;
constexpr size_t SAMPLE_NAME_BYTES = 22;
constexpr uint8_t TYPE_16BIT = 0x10;

// Holds a reference, so the vector must outlive it.
struct Bytes {
  const std::vector<uint8_t>& all;
  // Written with a subtraction because at + count could wrap around. Of 100 bytes, Has(98, 2) is
  // true and Has(98, 3) false.
  bool Has(uint64_t at, uint64_t count) const { return at <= all.size() && count <= all.size() - at; }
  // The low byte comes first: 04 01 reads as 0x0104.
  uint32_t U16(uint64_t at) const { return Has(at, 2) ? all[at] | all[at + 1] << 8 : 0; }
  uint32_t U32(uint64_t at) const { return Has(at, 4) ? U16(at) | U16(at + 2) << 16 : 0; }
  // A name field: up to its first zero byte, trailing spaces dropped, other
  // control characters shown as spaces.
  std::string Name(uint64_t at, size_t bytes) const {
    std::string name;
    for (size_t k = 0; k < bytes && Has(at + k, 1) && all[at + k] != 0; k++)
      name += all[at + k] < ' ' || all[at + k] == 0x7F ? ' ' : static_cast<char>(all[at + k]);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }
};

// The instrument at `at`; false when the loader leaves it blank, as it
// does every later one, the file holding less than its headers.
bool ReadInstrument(const Bytes& b, uint64_t at, InstrumentNames* instrument, uint64_t* next) {
  *instrument = InstrumentNames{b.Name(at + INSTRUMENT_NAME_AT, INSTRUMENT_NAME_BYTES), {}};
  // The instrument's size counts from its own start, so adding it leads to the sample headers, or
  // to the next instrument when there are no samples.
  uint64_t headersAt = at + b.U32(at);
  uint32_t samples = b.U16(at + SAMPLE_COUNT_AT);
  *next = headersAt;
  if (!b.Has(at, SAMPLE_COUNT_END)) return false;
  if (samples == 0) return true;
  // Once all the headers are known to be present, the loop below can index b.all directly.
  if (!b.Has(at, INSTRUMENT_FIELDS_END) || !b.Has(headersAt, samples * SAMPLE_HEADER_BYTES)) return false;
  uint64_t dataAt = headersAt + static_cast<uint64_t>(samples) * SAMPLE_HEADER_BYTES;
  for (uint32_t s = 0; s < samples; s++) {
    uint64_t header = headersAt + s * SAMPLE_HEADER_BYTES;
    instrument->samples.push_back(
        {b.Name(header + SAMPLE_NAME_AT, SAMPLE_NAME_BYTES), (b.all[header + SAMPLE_TYPE_AT] & TYPE_16BIT) != 0});
    // The sample data follows the last header of the instrument, so the lengths are summed to find
    // its end. Two samples of 1,000 and 500 bytes put the next instrument at headersAt + 80 +
    // 1,500.
    dataAt += b.U32(header);
  }
  *next = dataAt;
  return true;
}

}  // namespace

ModuleNames ReadModuleNames(const std::vector<uint8_t>& bytes) {
  Bytes b{bytes};
  ModuleNames names{b.Name(TITLE_AT, NAME_BYTES), b.Name(TRACKER_AT, NAME_BYTES),
                    static_cast<uint16_t>(b.U16(VERSION_AT)), {}};
  // The header size counts from its own field: a size of 276 puts the first pattern at 336.
  uint64_t at = HEADER_SIZE_AT + static_cast<uint64_t>(b.U32(HEADER_SIZE_AT));
  // Each pattern takes its header length plus its packed size, so 9 and 200 move on by 209. Beyond
  // the end both read as 0 and the position stays put.
  for (uint32_t p = 0; p < b.U16(PATTERN_COUNT_AT); p++) at += b.U32(at) + b.U16(at + PATTERN_SIZE_AT);
  for (uint32_t i = 0; i < b.U16(INSTRUMENT_COUNT_AT); i++) {
    InstrumentNames instrument;
    uint64_t next;
    bool read = ReadInstrument(b, at, &instrument, &next);
    names.instruments.push_back(instrument);  // a blank one keeps the name it has
    if (!read) break;
    at = next;
  }
  return names;
}

std::vector<uint8_t> ModuleBytes(const void* source, uintptr_t value, uint32_t kind) {
  if (kind == MUSIC_FROM_MEMORY) {
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    // For a memory source, value is the number of bytes.
    return std::vector<uint8_t>(bytes, bytes + value);
  }
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(static_cast<const char*>(source), "rb");
  // A file that no longer opens gives no bytes, and the names then come out empty.
  if (file == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}
