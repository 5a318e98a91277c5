#include "song/module_loader.h"

#include <cstring>

#include "platform/platform.h"
#include "song/load_failure.h"
#include "song/module_source.h"

namespace {

constexpr int32_t HEADER_SIZE_OFFSET = 60;
constexpr int32_t HEADER_END = 336;  // the fields read, through the order table
constexpr int32_t PATTERN_HEADER_BYTES = 9;
constexpr int32_t NAME_AND_TYPE_BYTES = 23;       // instrument name and type
constexpr int32_t INSTRUMENT_COUNT_END = 29;      // header bytes up to the sample count
constexpr int32_t INSTRUMENT_FIELDS_END = 241;    // header bytes up to the fade-out, read when it has samples
constexpr int32_t SAMPLE_HEADER_BYTES = 40;
constexpr int32_t SAMPLE_HEADER_TAIL_BYTES = 23;  // reserved byte and name
constexpr uint8_t FILE_NOTE_KEY_OFF = 97;
constexpr uint8_t CELL_MASK_FLAG = 0x80;
constexpr uint8_t TYPE_FORWARD = 0x01;
constexpr uint8_t TYPE_PINGPONG = 0x02;
constexpr uint8_t TYPE_16BIT = 0x10;
constexpr int64_t POSITION_LIMIT = 0x7FFFFFFF;  // positions are signed 32-bit
constexpr uint16_t ENVELOPE_VALUE_TOP = 64;

// What the loader knows of the module while it reads: where it ends.
struct ModuleBounds {
  int64_t end;  // bytes in the module
};

// Where the load stands, for the reason a refusal gives.
LoadFailure place;

// Records why the load is refused (the first reason holds); false, for the
// caller to return.
bool Refuse(int32_t reason, int32_t quantity = QUANTITY_NONE, uint64_t value = 0) {
  if (loadFailure.reason == REFUSED_NONE) {
    loadFailure = place;
    loadFailure.reason = reason;
    loadFailure.quantity = quantity;
    loadFailure.value = value;
  }
  return false;
}

// The loader knows where the module ends before it reads a structure, so a
// read that comes short is a source that delivers less than it holds.
bool ReadExact(void* destination, int32_t count) {
  return sourceOps.Read(destination, count) == count || Refuse(REFUSED_READ_FAILED);
}

int64_t Position() { return sourceOps.Seek(0, SEEK_FROM_CURRENT); }

// Seeking past the end is not an error by itself: the next read comes short.
bool SeekTo(int64_t position) {
  if (position < 0 || position > POSITION_LIMIT) return false;
  return sourceOps.Seek(static_cast<int32_t>(position), SEEK_FROM_START) != SEEK_FAILED;
}

bool BytePresent(int64_t position) {
  // An image seek stops at the end, a file seek goes past it: either way
  // no byte arrives from beyond the end.
  if (sourceOps.Seek(static_cast<int32_t>(position), SEEK_FROM_START) != static_cast<uint32_t>(position))
    return false;
  uint8_t probe;
  return sourceOps.Read(&probe, 1) == 1;
}

// The module's size, found with single-byte reads, since sources report
// nothing else: the first position at which no byte arrives.
int64_t FindModuleEnd(int64_t knownPresent) {
  int64_t low = knownPresent, high = POSITION_LIMIT + 1;
  while (low < high) {
    int64_t middle = low + (high - low) / 2;
    if (BytePresent(middle)) low = middle + 1;
    else high = middle;
  }
  return low;
}

// Zero-filled; a block of no bytes is still a block, the same on every heap.
// Null, with the reason recorded, when the heap has no room for it.
void* Allocate(uint64_t bytes, int32_t quantity) {
  void* block = nullptr;
  if (bytes <= static_cast<uint64_t>(POSITION_LIMIT))
    block = LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(bytes == 0 ? 1 : bytes));
  if (block == nullptr) Refuse(REFUSED_OUT_OF_MEMORY, quantity, bytes);
  return block;
}

// Buffered reading of packed pattern data, so that a file source is not read
// byte by byte; the position is set back to the byte after the last cell.
struct PackedReader {
  uint8_t buffer[4096];
  int32_t have;
  int32_t next;
  int64_t position;  // module position of buffer[next]
  int64_t end;
};

bool NextByte(PackedReader* reader, uint8_t* byte) {
  if (reader->next == reader->have) {
    int64_t left = reader->end - reader->position;
    if (left <= 0) return Refuse(REFUSED_PATTERN_CUT);
    int32_t want = left < static_cast<int64_t>(sizeof reader->buffer) ? static_cast<int32_t>(left)
                                                                     : static_cast<int32_t>(sizeof reader->buffer);
    if (!ReadExact(reader->buffer, want)) return false;
    reader->have = want;
    reader->next = 0;
  }
  *byte = reader->buffer[reader->next++];
  reader->position++;
  return true;
}

bool NextCell(PackedReader* reader, NoteCell* cell) {
  uint8_t first;
  if (!NextByte(reader, &first)) return false;
  uint8_t fields[sizeof(NoteCell)] = {0, 0, 0, 0, 0};  // note, instrument, volume, effect, parameter
  if (first & CELL_MASK_FLAG) {
    for (size_t field = 0; field < sizeof fields; field++)
      if ((first & (1 << field)) && !NextByte(reader, &fields[field])) return false;
  } else {
    fields[0] = first;
    for (size_t field = 1; field < sizeof fields; field++)
      if (!NextByte(reader, &fields[field])) return false;
  }
  std::memcpy(cell, fields, sizeof fields);
  if (cell->note == FILE_NOTE_KEY_OFF) cell->note = NOTE_KEY_OFF;
  if (cell->instrument > MAX_INSTRUMENTS) cell->instrument = 0;
  return true;
}

// Decodes rows × fileChannels packed cells; channels beyond the ones kept
// are read and dropped.
bool UnpackCells(PatternRecord* pattern, int32_t fileChannels, int32_t keptChannels, int64_t end) {
  PackedReader reader;
  reader.have = reader.next = 0;
  reader.position = Position();
  reader.end = end;
  for (int32_t row = 0; row < pattern->rowCount; row++) {
    for (int32_t channel = 0; channel < fileChannels; channel++) {
      NoteCell cell;
      if (!NextCell(&reader, &cell)) return false;
      if (channel < keptChannels) pattern->cells[row * keptChannels + channel] = cell;
    }
  }
  return SeekTo(reader.position);
}

// Reads a pattern's header: its rows (a pattern of no rows plays one empty
// row), and whether it stores cells.
bool ReadPatternHeader(int32_t fileChannels, const ModuleBounds& bounds, int32_t* rows, bool* empty) {
  uint8_t header[PATTERN_HEADER_BYTES];  // header length, packing type, rows, packed size
  if (Position() + PATTERN_HEADER_BYTES > bounds.end) return Refuse(REFUSED_PATTERN_CUT);
  if (!ReadExact(header, PATTERN_HEADER_BYTES)) return false;
  int32_t stored = header[5] | header[6] << 8;
  int32_t packedSize = header[7] | header[8] << 8;
  if (stored > MAX_PATTERN_ROWS) return Refuse(REFUSED_TOO_LARGE, QUANTITY_PATTERN_ROWS, static_cast<uint64_t>(stored));
  *empty = packedSize == 0 || stored == 0;
  // Every packed cell takes at least one byte: more cells than bytes left
  // means the pattern is cut short, and nothing is allocated for it.
  if (!*empty && static_cast<int64_t>(stored) * fileChannels > bounds.end - Position())
    return Refuse(REFUSED_PATTERN_CUT);
  *rows = stored == 0 ? 1 : stored;
  return true;
}

bool ReadPattern(PatternRecord* pattern, int32_t fileChannels, int32_t keptChannels, const ModuleBounds& bounds) {
  bool empty;
  if (!ReadPatternHeader(fileChannels, bounds, &pattern->rowCount, &empty)) return false;
  if (empty) {
    pattern->cells = emptyCells;  // nine header bytes never cost a cell array
    return true;
  }
  pattern->cells = static_cast<NoteCell*>(
      Allocate(static_cast<uint64_t>(pattern->rowCount) * keptChannels * sizeof(NoteCell), QUANTITY_PATTERN_CELLS));
  if (pattern->cells == nullptr) return false;
  return UnpackCells(pattern, fileChannels, keptChannels, bounds.end);
}

// The stored patterns cannot all be in the bytes left: reads them as the
// load would, keeping no cells, so that the refusal names the pattern the
// module really ends in, with nothing allocated.
bool RefuseCutPatterns(int32_t storedCount, int32_t fileChannels, const ModuleBounds& bounds) {
  for (int32_t number = 0; number < storedCount; number++) {
    place.pattern = number;
    PatternRecord unkept{0, nullptr};
    bool empty;
    if (!ReadPatternHeader(fileChannels, bounds, &unkept.rowCount, &empty)) return false;
    if (!empty && !UnpackCells(&unkept, fileChannels, 0, bounds.end)) return false;
  }
  return Refuse(REFUSED_PATTERN_CUT);
}

bool ReadPatterns(SongRecord* song, int32_t storedCount, int32_t fileChannels, const ModuleBounds& bounds) {
  int32_t kept = song->channelCount;
  for (int32_t number = 0; number < storedCount; number++) {
    place.pattern = number;
    if (!ReadPattern(&song->patterns[number], fileChannels, kept, bounds)) return false;
  }
  place.pattern = -1;
  for (int32_t number = storedCount; number < song->usedPatternCount; number++) {
    song->patterns[number].rowCount = MISSING_PATTERN_ROWS;
    song->patterns[number].cells = emptyCells;
  }
  return true;
}

// Loop kind and width from the sample's type byte; loop values in frames.
void SettleLoop(SampleRecord* sample, uint8_t type) {
  sample->loopKind = LOOP_NONE;
  sample->bits = 8;
  if (type & TYPE_FORWARD) sample->loopKind = LOOP_FORWARD;
  if (type & TYPE_PINGPONG) sample->loopKind = LOOP_PINGPONG;
  if (type & TYPE_16BIT) sample->bits = 16;
  if (sample->loopKind == LOOP_NONE) {
    sample->loopStart = 0;
    sample->loopLength = sample->length;
  }
  if (sample->bits == 16) {
    sample->length /= 2;
    sample->loopStart /= 2;
    sample->loopLength /= 2;
  }
  if (sample->loopLength == 0) {
    sample->loopStart = 0;
    sample->loopLength = sample->length;
    sample->loopKind = LOOP_NONE;
  }
}

// Keeps the loop inside the frames the sample holds: a loop that starts at or
// beyond the end is dropped, one that runs past the end stops at it.
void ClipLoop(SampleRecord* sample) {
  if (sample->loopKind != LOOP_NONE && sample->loopStart >= sample->length) sample->loopKind = LOOP_NONE;
  if (sample->loopKind == LOOP_NONE) {
    sample->loopStart = 0;
    sample->loopLength = sample->length;
  } else if (static_cast<uint64_t>(sample->loopStart) + sample->loopLength > sample->length) {
    sample->loopLength = sample->length - sample->loopStart;
  }
}

int64_t DataBytes(const SampleRecord* sample) {
  return static_cast<int64_t>(sample->bits) * sample->length / 8;
}

// Reads a sample header; dataAt is where its data begins, and a sample whose
// data runs past the module's end keeps only the frames present.
bool ReadSampleHeader(SampleRecord* sample, int64_t dataAt, const ModuleBounds& bounds) {
  if (!ReadExact(&sample->length, SAMPLE_GROUP_BYTES)) return false;
  sample->fileFinetune = sample->finetune;
  uint8_t typePanNote[3];
  if (!ReadExact(typePanNote, 3)) return false;
  SettleLoop(sample, typePanNote[0]);
  sample->pan = typePanNote[1];
  sample->relativeNote = static_cast<int8_t>(typePanNote[2]);
  if (!SeekTo(Position() + SAMPLE_HEADER_TAIL_BYTES)) return false;
  int64_t present = bounds.end - dataAt;
  if (present < 0) present = 0;
  if (DataBytes(sample) > present) {
    loadShortfall.shortSamples++;
    loadShortfall.missingSampleBytes += static_cast<uint64_t>(DataBytes(sample) - present);
    sample->length = static_cast<uint32_t>(present >> (sample->bits / 16));  // bytes to frames of 8 or 16 bits
  }
  if (sample->length > MAX_SAMPLE_FRAMES) return Refuse(REFUSED_TOO_LARGE, QUANTITY_SAMPLE_FRAMES, sample->length);
  ClipLoop(sample);
  if (sample->length == 0) return true;
  sample->data = static_cast<int16_t*>(Allocate(2ull * sample->length + 2 * SAMPLE_TAIL_FRAMES, QUANTITY_SAMPLE_FRAMES));
  return sample->data != nullptr;
}

void DecodeSampleData(SampleRecord* sample) {
  int16_t* frames = sample->data;
  if (sample->bits == 8) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frames);
    for (uint32_t k = sample->length; k-- > 0;)  // backwards: frame k lies at or after byte k
      frames[k] = static_cast<int16_t>(static_cast<uint16_t>(bytes[k] << 8));
    sample->bits = 16;
  }
  uint16_t sum = 0;
  for (uint32_t k = 0; k < sample->length; k++) {
    sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(frames[k]));
    frames[k] = static_cast<int16_t>(sum);
  }
  uint32_t loopEnd = sample->loopStart + sample->loopLength;
  if (sample->loopKind == LOOP_FORWARD) frames[loopEnd] = frames[sample->loopStart];
  if (sample->loopKind == LOOP_PINGPONG) frames[loopEnd] = frames[loopEnd - 1];
}

bool ReadSampleData(SampleRecord* sample) {
  if (sample->length == 0) return true;
  int64_t bytes = DataBytes(sample);
  // The bytes arrive in the frame area; 8-bit values are widened in place.
  if (!ReadExact(sample->data, static_cast<int32_t>(bytes))) return false;
  DecodeSampleData(sample);
  return true;
}

bool ReadInstrumentSamples(InstrumentRecord* instrument, int64_t headersAt, const ModuleBounds& bounds) {
  if (!SeekTo(headersAt)) return false;
  int64_t dataAt = headersAt + static_cast<int64_t>(SAMPLE_HEADER_BYTES) * instrument->sampleCount;
  for (int slot = 0; slot < instrument->sampleCount; slot++) {
    place.sample = slot;
    SampleRecord* sample = static_cast<SampleRecord*>(Allocate(sizeof(SampleRecord), QUANTITY_SAMPLE));
    if (sample == nullptr) return false;
    instrument->samples[slot] = sample;
    if (!ReadSampleHeader(sample, dataAt, bounds)) return false;
    dataAt += DataBytes(sample);
  }
  for (int slot = instrument->sampleCount; slot < MAX_INSTRUMENT_SAMPLES; slot++)
    instrument->samples[slot] = &blankSample;
  for (int slot = 0; slot < instrument->sampleCount; slot++) {
    place.sample = slot;
    if (!ReadSampleData(instrument->samples[slot])) return false;
  }
  return true;
}

// Keeps an envelope inside its stored points: at most 12 points, values
// 0..64, ticks that never go back (a point before its predecessor is moved
// to it, which holds the envelope there), and a loop only when both its
// points exist.
void BoundEnvelope(EnvelopePoint* points, uint8_t* count, uint8_t loopStart, uint8_t loopEnd, uint8_t* flags) {
  if (*count > ENVELOPE_POINTS) *count = ENVELOPE_POINTS;
  for (int i = 0; i < *count; i++) {
    if (points[i].value > ENVELOPE_VALUE_TOP) points[i].value = ENVELOPE_VALUE_TOP;
    if (i > 0 && points[i].tick < points[i - 1].tick) points[i].tick = points[i - 1].tick;
  }
  if (loopStart >= *count || loopEnd >= *count) *flags &= static_cast<uint8_t>(~ENV_LOOP);
}

enum class InstrumentRead { Loaded, Missing, Refused };

// An instrument whose header or sample headers the file does not fully
// carry, and every one after it, plays as one without samples: trackers
// save modules whose header counts more instruments than they write, the
// file ending after the last one with samples or inside a later one.
void BlankInstrument(InstrumentRecord* instrument) {
  std::memset(instrument, 0, sizeof *instrument);
  for (int slot = 0; slot < MAX_INSTRUMENT_SAMPLES; slot++) instrument->samples[slot] = &blankSample;
}

InstrumentRead ReadInstrument(InstrumentRecord* instrument, const ModuleBounds& bounds) {
  int64_t start = Position();
  uint32_t headerSize;
  uint16_t sampleCount;
  if (start + INSTRUMENT_COUNT_END > bounds.end) return InstrumentRead::Missing;
  if (!ReadExact(&headerSize, 4) || !SeekTo(Position() + NAME_AND_TYPE_BYTES) || !ReadExact(&sampleCount, 2))
    return InstrumentRead::Refused;
  if (sampleCount > MAX_INSTRUMENT_SAMPLES) {
    Refuse(REFUSED_TOO_MANY_SAMPLES, QUANTITY_NONE, sampleCount);
    return InstrumentRead::Refused;
  }
  int64_t headersAt = start + headerSize;
  if (sampleCount == 0) {
    BlankInstrument(instrument);
    // A header said to run past the end leaves no room for a next instrument.
    return SeekTo(headersAt < bounds.end ? headersAt : bounds.end) ? InstrumentRead::Loaded : InstrumentRead::Refused;
  }
  if (start + INSTRUMENT_FIELDS_END > bounds.end ||
      headersAt + static_cast<int64_t>(SAMPLE_HEADER_BYTES) * sampleCount > bounds.end)
    return InstrumentRead::Missing;
  instrument->sampleCount = sampleCount;
  uint32_t sampleHeaderSize;
  if (!ReadExact(&sampleHeaderSize, 4) || !ReadExact(instrument->noteSampleMap, NOTE_MAP_SIZE) ||
      !ReadExact(instrument->volEnvelope, ENVELOPE_BYTES) || !ReadExact(instrument->panEnvelope, ENVELOPE_BYTES) ||
      !ReadExact(&instrument->volPointCount, INSTRUMENT_TAIL_BYTES))
    return InstrumentRead::Refused;
  instrument->fadeout = static_cast<uint16_t>(instrument->fadeout * 2);
  if (instrument->volPointCount < 2) instrument->volEnvFlags = 0;
  if (instrument->panPointCount < 2) instrument->panEnvFlags = 0;
  BoundEnvelope(instrument->volEnvelope, &instrument->volPointCount, instrument->volLoopStart,
                instrument->volLoopEnd, &instrument->volEnvFlags);
  BoundEnvelope(instrument->panEnvelope, &instrument->panPointCount, instrument->panLoopStart,
                instrument->panLoopEnd, &instrument->panEnvFlags);
  return ReadInstrumentSamples(instrument, headersAt, bounds) ? InstrumentRead::Loaded : InstrumentRead::Refused;
}

}  // namespace

int64_t loadedInstrumentAt[MAX_INSTRUMENTS];

namespace {

bool ReadInstruments(SongRecord* song, const ModuleBounds& bounds) {
  if (song->instrumentCount <= 0) return true;
  song->instruments = static_cast<InstrumentRecord*>(
      Allocate(static_cast<uint64_t>(song->instrumentCount) * sizeof(InstrumentRecord), QUANTITY_INSTRUMENT_TABLE));
  if (song->instruments == nullptr) return false;
  bool missing = false;  // the file ended before an earlier instrument was whole
  for (int i = 0; i < song->instrumentCount; i++) {
    place.instrument = i + 1;
    place.sample = -1;
    loadedInstrumentAt[i] = Position();
    InstrumentRead read = missing ? InstrumentRead::Missing : ReadInstrument(&song->instruments[i], bounds);
    if (read == InstrumentRead::Refused) return false;
    if (read == InstrumentRead::Missing) {
      BlankInstrument(&song->instruments[i]);
      if (!missing) loadShortfall.firstBlankInstrument = i + 1;
      missing = true;
    }
  }
  return true;
}

void CountUsedPatterns(SongRecord* song) {
  song->usedPatternCount = 0;
  for (int order = 0; order < song->songLength; order++)
    if (song->orderTable[order] >= song->usedPatternCount) song->usedPatternCount = song->orderTable[order] + 1;
}

// Brings header values into the range the records hold: at most 256 orders,
// at most 32 channels kept (the others are read and dropped), at most 128
// instruments (no cell can name another).
void BoundHeader(SongRecord* song, uint16_t fileChannels) {
  if (song->songLength > ORDER_TABLE_SIZE) song->songLength = ORDER_TABLE_SIZE;
  song->channelCount = static_cast<int16_t>(fileChannels > MAX_CHANNELS ? MAX_CHANNELS : fileChannels);
  if (song->instrumentCount < 0) song->instrumentCount = 0;
  if (song->instrumentCount > MAX_INSTRUMENTS) song->instrumentCount = MAX_INSTRUMENTS;
}

}  // namespace

namespace {

bool ReadSong(SongRecord* song) {
  char identification[4];
  if (sourceOps.Read(identification, 4) != 4 || std::memcmp(identification, "Exte", 4) != 0)
    return Refuse(REFUSED_NOT_XM);
  ModuleBounds bounds{FindModuleEnd(4)};
  uint32_t headerSize;
  uint16_t storedPatterns;
  if (bounds.end < HEADER_END) return Refuse(REFUSED_HEADER_CUT);
  if (!SeekTo(HEADER_SIZE_OFFSET) || !ReadExact(&headerSize, 4) ||
      !ReadExact(&song->songLength, SONG_GROUP1_BYTES) || !ReadExact(&storedPatterns, 2) ||
      !ReadExact(&song->instrumentCount, SONG_GROUP2_BYTES))
    return false;
  uint16_t fileChannels = static_cast<uint16_t>(song->channelCount);
  BoundHeader(song, fileChannels);
  int64_t patternsAt = HEADER_SIZE_OFFSET + static_cast<int64_t>(headerSize);
  if (patternsAt > POSITION_LIMIT) return Refuse(REFUSED_TOO_LARGE, QUANTITY_HEADER_SIZE, headerSize);
  if (!SeekTo(patternsAt)) return Refuse(REFUSED_READ_FAILED);
  // Each stored pattern takes at least its header's bytes: when they do not
  // all fit, one is cut short, and nothing is allocated.
  if (static_cast<int64_t>(storedPatterns) * PATTERN_HEADER_BYTES > bounds.end - patternsAt)
    return RefuseCutPatterns(storedPatterns, fileChannels, bounds);
  CountUsedPatterns(song);
  song->patternSlotCount = storedPatterns > song->usedPatternCount ? storedPatterns : song->usedPatternCount;
  song->patterns = static_cast<PatternRecord*>(
      Allocate(static_cast<uint64_t>(song->patternSlotCount) * sizeof(PatternRecord), QUANTITY_PATTERN_TABLE));
  if (song->patterns == nullptr) return false;
  return ReadPatterns(song, storedPatterns, fileChannels, bounds) && ReadInstruments(song, bounds);
}

}  // namespace

int ReadModule(SongRecord* song) {
  loadFailure = LoadFailure{REFUSED_NONE, QUANTITY_NONE, -1, 0, -1, 0};
  loadShortfall = LoadShortfall{0, 0, 0};
  place = loadFailure;
  if (ReadSong(song)) return 1;
  Refuse(REFUSED_READ_FAILED);  // a reason for every refusal
  return 0;
}
