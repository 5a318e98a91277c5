/*
 * Loads songs for the tests from memory, a file or a resource, then checks or digests the record
 * that comes back. The loaders name the kind of source through SetupSource just before LoadSong,
 * so these two calls have to stay together and in that order. The invariant check goes down from
 * the song to its patterns, instruments, samples and envelopes, stops at the first failure, and
 * adds slot and instrument numbers to the message on the way back up. The digest walks the same
 * tables without checking them, so it relies on counts and pointers that agree.
 */
#include "tests/test_support.h"

#include <cstdio>
#include <sstream>

#include "player/song_load.h"
#include "player/song_sources.h"

#ifndef _WIN32
#include "platform/testing/heap_watch.h"
#endif

// LoadSong gets a bare pointer with no length, so the image's size has to reach it through
// SetupSource. The file loader passes 0 there, and the resource loader the running program's
// module handle.
SongRecord* LoadFromImage(const std::vector<uint8_t>& image) {
  SetupSource(image.size(), MUSIC_FROM_MEMORY);
  return LoadSong(image.data());
}

SongRecord* LoadFromFile(const std::string& path) {
  SetupSource(0, MUSIC_FROM_FILE);
  return LoadSong(path.c_str());
}

SongRecord* LoadFromResource(LPCSTR name) {
  SetupSource(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)), MUSIC_FROM_RESOURCE);
  return LoadSong(name);
}

#ifdef _WIN32
// Both counts stay at -1 here, so comparing them before and after a load holds whatever was
// allocated. HeapIsCounted tells a test whether the numbers mean anything and whether
// FailAllocation has an effect.
int64_t LiveBlocks() { return -1; }
bool HeapIsCounted() { return false; }
int64_t AllocationCount() { return -1; }
void FailAllocation(int64_t) {}
#else
int64_t LiveBlocks() { return HeapLiveBlocks(); }
bool HeapIsCounted() { return true; }
int64_t AllocationCount() { return HeapAllocationCount(); }
void FailAllocation(int64_t n) { HeapFailAllocation(n); }
#endif

namespace {

// Every cell and frame is added into this, so that no read is left out.
volatile unsigned readSink;

// A negative b is left out: "pattern without rows" with 3 gives "pattern without rows (3)", while
// a pattern and cell give "(3, 17)".
std::string Describe(const char* what, int a, int b = -1) {
  std::ostringstream text;
  text << what << " (" << a;
  if (b >= 0) text << ", " << b;
  text << ")";
  return text.str();
}

std::string PatternViolation(const SongRecord* song) {
  if (song->patterns == nullptr) return "no pattern table";
  for (int order = 0; order < song->songLength; order++)
    if (song->orderTable[order] >= song->patternSlotCount) return Describe("order names a missing pattern", order);
  unsigned sum = 0;
  for (int p = 0; p < song->patternSlotCount; p++) {
    const PatternRecord& pattern = song->patterns[p];
    if (pattern.cells == nullptr) return Describe("pattern without cells", p);
    if (pattern.rowCount < 1) return Describe("pattern without rows", p);
    int cells = pattern.rowCount * song->channelCount;
    // c counts through the pattern's cells as one flat array, so the second number in a message is
    // a cell index and not a row.
    for (int c = 0; c < cells; c++) {
      const NoteCell& cell = pattern.cells[c];
      sum += cell.note + cell.instrument + cell.volume + cell.effect + cell.param;
      if (cell.instrument > MAX_INSTRUMENTS) return Describe("instrument above 128", p, c);
      if (cell.note == 97) return Describe("key-off note left as 97", p, c);
    }
  }
  // The volatile store makes the sum an observable result, which keeps the compiler from dropping
  // the reads above.
  readSink = sum;
  return "";
}

// The order of the checks matters: the loop's bounds and the data pointer are settled before any
// frame is read, because the guard checks index the data by the loop's end.
std::string SampleViolation(const SampleRecord* s) {
  if (s->loopKind != LOOP_NONE && s->loopKind != LOOP_FORWARD && s->loopKind != LOOP_PINGPONG)
    return "loop kind not 1, 2 or 4";
  if (s->loopLength == 0 && s->length != 0) return "empty loop in a sample with frames";
  // The sum is widened because in 32 bits a start of 0xFFFFFFF0 and a length of 0x20 would wrap to
  // 0x10 and pass.
  if (static_cast<uint64_t>(s->loopStart) + s->loopLength > s->length) return "loop past the sample's end";
  if (s->loopKind == LOOP_NONE && (s->loopStart != 0 || s->loopLength != s->length)) return "unlooped sample with loop values";
  if (s->length == 0) return s->data == nullptr ? "" : "data for a sample without frames";
  if (s->data == nullptr) return "sample without data";
  if (s->bits != 16) return "sample not converted to 16 bits";
  uint32_t loopEnd = s->loopStart + s->loopLength;
  unsigned sum = 0;
  for (uint32_t k = 0; k < s->length; k++) sum += static_cast<uint16_t>(s->data[k]);
  // The frame just after the loop must hold what playback meets next. With a start of 4 and a
  // length of 8, data[12] equals data[4] in a forward loop, and data[11] in a ping-pong loop,
  // which turns round on its last frame.
  if (s->loopKind == LOOP_FORWARD && s->data[loopEnd] != s->data[s->loopStart]) return "forward guard frame";
  if (s->loopKind == LOOP_PINGPONG && s->data[loopEnd] != s->data[loopEnd - 1]) return "ping-pong guard frame";
  for (uint32_t k = s->length; k < s->length + SAMPLE_TAIL_FRAMES; k++) {
    // A loop that ends with the sample has its guard frame in the tail, where it may be nonzero. A
    // loop that ends earlier has it inside the sample, and then the whole tail must be zero.
    if (k == loopEnd && s->loopKind != LOOP_NONE) continue;
    if (s->data[k] != 0) return Describe("tail frame not zero", static_cast<int>(k));
  }
  readSink = sum;
  return "";
}

// Two points may share a tick; only a step backwards fails. Loop indexes count only while ENV_LOOP
// is set, and an envelope without points then fails for any index.
std::string EnvelopeViolation(const EnvelopePoint* points, uint8_t count, uint8_t loopStart, uint8_t loopEnd,
                              uint8_t flags) {
  if (count > ENVELOPE_POINTS) return "more than 12 envelope points";
  for (int i = 0; i < count; i++) {
    if (points[i].value > 64) return "envelope value above 64";
    if (i > 0 && points[i].tick < points[i - 1].tick) return "envelope tick goes back";
  }
  if ((flags & ENV_LOOP) && (loopStart >= count || loopEnd >= count)) return "envelope loop beyond its points";
  return "";
}

std::string InstrumentViolation(const InstrumentRecord* in) {
  if (in->sampleCount < 0 || in->sampleCount > MAX_INSTRUMENT_SAMPLES) return "sample count out of range";
  for (int slot = 0; slot < MAX_INSTRUMENT_SAMPLES; slot++) {
    const SampleRecord* s = in->samples[slot];
    if (s == nullptr) return Describe("null sample slot", slot);
    // Compared by address: unused slots all share the one blankSample, so a slot is never null,
    // even past the count.
    if (slot >= in->sampleCount && s != &blankSample) return Describe("slot beyond the count not blank", slot);
    if (slot < in->sampleCount) {
      std::string why = SampleViolation(s);
      if (!why.empty()) return why + Describe(" in slot", slot);
    }
  }
  std::string why = EnvelopeViolation(in->volEnvelope, in->volPointCount, in->volLoopStart, in->volLoopEnd,
                                      in->volEnvFlags);
  if (why.empty())
    why = EnvelopeViolation(in->panEnvelope, in->panPointCount, in->panLoopStart, in->panLoopEnd, in->panEnvFlags);
  if (!why.empty()) return why;
  if (in->volPointCount < 2 && in->volEnvFlags != 0) return "volume envelope on with fewer than 2 points";
  if (in->panPointCount < 2 && in->panEnvFlags != 0) return "pan envelope on with fewer than 2 points";
  if (in->sampleCount == 0 && (in->fadeout != 0 || in->volEnvFlags != 0 || in->panEnvFlags != 0 || in->vibDepth != 0))
    return "instrument without samples has settings";
  return "";
}

}  // namespace

// Channel count and song length come first because PatternViolation multiplies by the one and
// indexes the order table up to the other.
std::string SongInvariantViolation(const SongRecord* song) {
  if (song->channelCount < 0 || song->channelCount > MAX_CHANNELS) return "channel count out of range";
  if (song->songLength > ORDER_TABLE_SIZE) return "song length above 256";
  std::string why = PatternViolation(song);
  if (!why.empty()) return why;
  if (song->instrumentCount > 0 && song->instruments == nullptr) return "no instrument table";
  if (song->instrumentCount > MAX_INSTRUMENTS) return "more than 128 instruments";
  for (int i = 0; i < song->instrumentCount; i++) {
    why = InstrumentViolation(&song->instruments[i]);
    if (!why.empty()) return why + Describe(" in instrument", i);
  }
  return "";
}

// A file that cannot be opened gives the same empty result as an empty file, and a read error
// keeps the bytes read so far. Binary mode stops Windows from translating line ends.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

std::string HostPath(const std::string& path) {
#ifdef _WIN32
  return "Z:" + path;  // Wine shows the Linux root as drive Z
#else
  return path;
#endif
}

namespace {
using Digest = Fnv64;

void DigestSample(Digest* d, const SampleRecord* s) {
  d->value(s->length); d->value(s->loopStart); d->value(s->loopLength); d->value(s->volume);
  d->value(s->finetune); d->value(s->pan); d->value(s->bits); d->value(s->loopKind); d->value(s->relativeNote);
  if (s->data != nullptr) d->bytes(s->data, (s->length + SAMPLE_TAIL_FRAMES) * sizeof(int16_t));
}

// The hashed run ends with the two bytes of fadeout, so moving fields of InstrumentRecord into or
// out of that run changes every digest. Slots past the count are not hashed.
void DigestInstrument(Digest* d, const InstrumentRecord* in) {
  d->value(in->sampleCount);
  // The map, envelopes and settings are one contiguous run of the record.
  d->bytes(in->noteSampleMap, offsetof(InstrumentRecord, fadeout) + 2 - offsetof(InstrumentRecord, noteSampleMap));
  for (int slot = 0; slot < in->sampleCount; slot++) DigestSample(d, in->samples[slot]);
}
}  // namespace

uint64_t SongDigest(const SongRecord* song) {
  Digest d;
  d.value(song->usedPatternCount); d.value(song->patternSlotCount);
  d.bytes(&song->songLength, SONG_GROUP1_BYTES + SONG_GROUP2_BYTES);
  for (int p = 0; p < song->patternSlotCount; p++) {
    // The row count is hashed before the cells, so the same cells divided differently among
    // patterns give another digest.
    d.value(song->patterns[p].rowCount);
    d.bytes(song->patterns[p].cells, sizeof(NoteCell) * song->patterns[p].rowCount * song->channelCount);
  }
  for (int i = 0; i < song->instrumentCount; i++) DigestInstrument(&d, &song->instruments[i]);
  return d.h;
}

std::string ReadTextFile(const std::string& path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing is special inside single quotes except the quote itself, so it closes the string, adds
  // an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '', which is
  // still an argument.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

uint32_t LittleEndian32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast first because shifting 0x80 by 24 would overflow a signed int. Bytes 78
  // 56 34 12 give 0x12345678; a read past the end throws from at().
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

uint16_t LittleEndian16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
