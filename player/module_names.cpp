// The names the loader passes over, read through the current source once a
// load has accepted the module: the title, the tracker, the format version,
// and the names and stored widths of the instruments and samples.
#include "player/module_names.h"

#include <cstring>

#include "song/load_failure.h"
#include "song/module_loader.h"
#include "song/module_source.h"

namespace {

constexpr uint32_t TITLE_AT = 17;
constexpr uint32_t TRACKER_AT = 38;
constexpr uint32_t VERSION_AT = 58;
constexpr uint32_t HEADER_SIZE_AT = 60;
constexpr uint32_t PATTERN_COUNT_AT = 70;
constexpr uint32_t INSTRUMENT_COUNT_AT = 72;
constexpr uint32_t MODULE_NAME_BYTES = 20;      // the title's and the tracker's
constexpr uint32_t INSTRUMENT_NAME_BYTES = 22;  // an instrument's and a sample's
constexpr uint32_t PATTERN_SIZE_AT = 7;  // in a pattern header: its packed size
constexpr uint32_t INSTRUMENT_NAME_AT = 4;
constexpr uint32_t SAMPLE_COUNT_AT = 27;
constexpr uint32_t SAMPLE_HEADER_BYTES = 40;
constexpr uint32_t SAMPLE_TYPE_AT = 14;
constexpr uint32_t SAMPLE_NAME_AT = 18;
constexpr uint8_t TYPE_16BIT = 0x10;
constexpr uint64_t POSITION_LIMIT = 0x7FFFFFFF;  // sources hold positions in 32 signed bits

// Reads count bytes at `at`; false (and zeros) where the source ends first.
bool ReadAt(uint64_t at, void* into, int32_t count) {
  std::memset(into, 0, static_cast<size_t>(count));
  if (at + static_cast<uint64_t>(count) > POSITION_LIMIT) return false;
  if (sourceOps.Seek(static_cast<int32_t>(at), SEEK_FROM_START) != at) return false;
  return sourceOps.Read(into, count) == count;
}

uint32_t U16At(uint64_t at) {
  uint8_t b[2];
  ReadAt(at, b, 2);
  return b[0] | b[1] << 8;
}

uint32_t U32At(uint64_t at) { return U16At(at) | U16At(at + 2) << 16; }

// A name field: up to its first zero byte, trailing spaces dropped, other
// control characters shown as spaces.
void NameAt(uint64_t at, char* name, uint32_t bytes) {
  ReadAt(at, name, static_cast<int32_t>(bytes));
  name[bytes] = '\0';
  for (uint32_t k = 0; k < bytes && name[k] != '\0'; k++)
    if (static_cast<unsigned char>(name[k]) < ' ' || name[k] == 0x7F) name[k] = ' ';
  for (size_t end = std::strlen(name); end > 0 && name[end - 1] == ' '; end--) name[end - 1] = '\0';
}

}  // namespace

void ReadModuleNames(const SongRecord* song, MusicFacts* facts, InstrumentFacts* instruments,
                     MusicSampleFacts* samples) {
  NameAt(TITLE_AT, facts->title, MODULE_NAME_BYTES);
  NameAt(TRACKER_AT, facts->tracker, MODULE_NAME_BYTES);
  facts->version = static_cast<int32_t>(U16At(VERSION_AT));
  uint64_t at = HEADER_SIZE_AT + static_cast<uint64_t>(U32At(HEADER_SIZE_AT));
  uint32_t patterns = U16At(PATTERN_COUNT_AT);
  for (uint32_t p = 0; p < patterns && at <= POSITION_LIMIT; p++) at += U32At(at) + U16At(at + PATTERN_SIZE_AT);
  uint32_t instrumentsStored = U16At(INSTRUMENT_COUNT_AT);
  for (int32_t i = 0; i < song->instrumentCount && static_cast<uint32_t>(i) < instrumentsStored && at <= POSITION_LIMIT;
       i++) {
    // Where the loader read it, whatever the headers' sizes said before it;
    // after the first the file ends in, the loader read none.
    if (loadShortfall.firstBlankInstrument != 0 && i >= loadShortfall.firstBlankInstrument) break;
    at = loadedInstrumentAt[i];
    NameAt(at + INSTRUMENT_NAME_AT, instruments[i].name, INSTRUMENT_NAME_BYTES);
    // The file's own count of samples leads to the next instrument, as it
    // is stored; the names go to the samples the song holds of them.
    uint64_t headersAt = at + U32At(at);
    uint32_t stored = U16At(at + SAMPLE_COUNT_AT);
    uint64_t dataAt = headersAt + static_cast<uint64_t>(stored) * SAMPLE_HEADER_BYTES;
    for (uint32_t s = 0; s < stored && s < MAX_INSTRUMENT_SAMPLES; s++) {
      uint64_t header = headersAt + static_cast<uint64_t>(s) * SAMPLE_HEADER_BYTES;
      dataAt += U32At(header);
      if (static_cast<int32_t>(s) >= instruments[i].samples) continue;
      MusicSampleFacts* sample = &samples[instruments[i].firstSample + s];
      uint8_t type[1];
      ReadAt(header + SAMPLE_TYPE_AT, type, 1);
      sample->bits = (type[0] & TYPE_16BIT) != 0 ? 16 : 8;
      NameAt(header + SAMPLE_NAME_AT, sample->name, INSTRUMENT_NAME_BYTES);
    }
    at = stored > 0 ? dataAt : headersAt;
  }
}
