// The one-line text of a refusal, for the tools. Kept apart from the record
// itself so that a program that never shows it does not link the C library's
// formatting.
#include "song/load_failure.h"

#include <cinttypes>
#include <cstdio>

#include "song/module_loader.h"

namespace {

// What a quantity names, e.g. "the cells of pattern 3".
void NameQuantity(const LoadFailure* f, char* text, size_t size) {
  switch (f->quantity) {
    case QUANTITY_HEADER_SIZE: std::snprintf(text, size, "the module header's size"); break;
    case QUANTITY_PATTERN_ROWS: std::snprintf(text, size, "the rows of pattern %d", f->pattern); break;
    case QUANTITY_PATTERN_TABLE: std::snprintf(text, size, "the pattern table"); break;
    case QUANTITY_PATTERN_CELLS: std::snprintf(text, size, "the cells of pattern %d", f->pattern); break;
    case QUANTITY_INSTRUMENT_TABLE: std::snprintf(text, size, "the instrument table"); break;
    case QUANTITY_SAMPLE:
      std::snprintf(text, size, "sample %d of instrument %d", f->sample, f->instrument);
      break;
    case QUANTITY_SAMPLE_FRAMES:
      std::snprintf(text, size, "the frames of sample %d of instrument %d", f->sample, f->instrument);
      break;
    default: std::snprintf(text, size, "the song"); break;
  }
}

// A size beyond what the player holds, with the limit.
void DescribeTooLarge(const LoadFailure* f, char* text, size_t size) {
  // The loader records this reason for just three quantities, so the final branch stands for the
  // header size without testing for it; a new kind of oversize needs its own branch or it gets
  // that wording. The value there is the size field alone, while the limit applies to 60 plus that
  // field: 2147483600 is below 2147483647, yet 2147483660 is beyond it.
  if (f->quantity == QUANTITY_PATTERN_ROWS)
    std::snprintf(text, size, "pattern %d has %" PRIu64 " rows (at most %d)", f->pattern, f->value,
                  static_cast<int>(MAX_PATTERN_ROWS));
  else if (f->quantity == QUANTITY_SAMPLE_FRAMES)
    std::snprintf(text, size, "sample %d of instrument %d has %" PRIu64 " frames (at most %" PRIu32 ")", f->sample,
                  f->instrument, f->value, MAX_SAMPLE_FRAMES);
  else
    std::snprintf(text, size, "the module header's size, %" PRIu64 " bytes, puts the patterns beyond 2 GB", f->value);
}

}  // namespace

void DescribeLoadFailure(const LoadFailure* f, char* text, size_t size) {
  // The longest name, with two numbers of 11 characters each, takes 59 bytes with its terminator,
  // so the name is never cut here.
  char what[96];
  NameQuantity(f, what, sizeof what);
  switch (f->reason) {
    case LOAD_NOT_RUN:
    case REFUSED_NONE: std::snprintf(text, size, "%s", ""); break;
    case REFUSED_NOT_XM: std::snprintf(text, size, "not an XM module (it does not begin with \"Extended Module\")"); break;
    case REFUSED_HEADER_CUT: std::snprintf(text, size, "the module header is cut short"); break;
    case REFUSED_PATTERN_CUT: std::snprintf(text, size, "pattern %d is cut short", f->pattern); break;
    case REFUSED_TOO_MANY_SAMPLES:
      std::snprintf(text, size, "instrument %d has %" PRIu64 " samples (at most 16)", f->instrument, f->value);
      break;
    case REFUSED_TOO_LARGE: DescribeTooLarge(f, text, size); break;
    // The value is the size of the one block asked for, not the total: 64 rows of 32 channels at 5
    // bytes a cell give 10240 bytes.
    case REFUSED_OUT_OF_MEMORY:
      std::snprintf(text, size, "out of memory for %s (%" PRIu64 " bytes)", what, f->value);
      break;
    // REFUSED_READ_FAILED arrives here, as does a reason without a case of its own.
    default: std::snprintf(text, size, "the file could not be read whole"); break;
  }
}

// Describes a load that succeeded with parts absent. Instruments count from 1 and 0 means none is
// blank; blanks run on to the last instrument, so the first one and instrumentCount give the whole
// range. The text needs room for at least one byte, since the terminator is written without
// looking at size.
void DescribeLoadShortfall(const LoadShortfall* s, int32_t instrumentCount, char* text, size_t size) {
  int written = 0;
  text[0] = '\0';
  if (s->firstBlankInstrument > 0 && s->firstBlankInstrument == instrumentCount)
    written = std::snprintf(text, size, "instrument %d is blank: the file ends before it", s->firstBlankInstrument);
  else if (s->firstBlankInstrument > 0)
    written = std::snprintf(text, size, "instruments %d to %d are blank: the file ends before them",
                            s->firstBlankInstrument, instrumentCount);
  // snprintf returns the length the full text would have had. If 55 characters were meant for a
  // buffer of 40, the first part is already cut, and 40 - 55 would wrap to a huge unsigned size
  // for the next write.
  if (s->shortSamples == 0 || written < 0 || static_cast<size_t>(written) >= size) return;
  // Starts on the first part's terminator, so the two join into one line, with the separator only
  // when a first part exists.
  std::snprintf(text + written, size - written, "%s%d sample%s cut short, %" PRIu64 " byte%s missing",
                written > 0 ? "; " : "", s->shortSamples, s->shortSamples == 1 ? "" : "s", s->missingSampleBytes,
                s->missingSampleBytes == 1 ? "" : "s");
}
