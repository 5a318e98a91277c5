// Why the last load refused its module. ReadModule leaves the reason here
// for the tools that tell the user; the player itself only sees the zero
// result of ReadModule and MusicStart.
#pragma once

#include <cstddef>
#include <cstdint>

enum LoadRefusal : int32_t {
  LOAD_NOT_RUN = -1,         // set by a caller before a start, to learn whether a load ran
  REFUSED_NONE = 0,          // the last load succeeded
  REFUSED_NOT_XM,            // the first four bytes are not "Exte"
  REFUSED_HEADER_CUT,        // the file ends inside the module header
  REFUSED_PATTERN_CUT,       // pattern `pattern` is cut short
  REFUSED_TOO_MANY_SAMPLES,  // instrument `instrument` counts `value` samples
  REFUSED_TOO_LARGE,         // `quantity` is `value`, more than the player holds
  REFUSED_OUT_OF_MEMORY,     // `value` bytes for `quantity` could not be taken
  REFUSED_READ_FAILED,       // the source delivered fewer bytes than it holds
};

// What a size or an allocation was for.
enum LoadQuantity : int32_t {
  QUANTITY_NONE = 0,
  QUANTITY_HEADER_SIZE,       // the module header's size field
  QUANTITY_PATTERN_ROWS,      // the rows of pattern `pattern`
  QUANTITY_PATTERN_TABLE,     // the table of every pattern
  QUANTITY_PATTERN_CELLS,     // the cells of pattern `pattern`
  QUANTITY_INSTRUMENT_TABLE,  // the table of every instrument
  QUANTITY_SAMPLE,            // sample `sample` of instrument `instrument`: its record
  QUANTITY_SAMPLE_FRAMES,     // the frames of sample `sample` of instrument `instrument`
};

struct LoadFailure {
  int32_t reason;      // LoadRefusal
  int32_t quantity;    // LoadQuantity, for REFUSED_TOO_LARGE and REFUSED_OUT_OF_MEMORY
  int32_t pattern;     // pattern number as stored, from 0; -1 when none
  int32_t instrument;  // instrument number as cells name it, from 1; 0 when none
  int32_t sample;      // sample slot in the instrument, from 0; -1 when none
  uint64_t value;      // the count or size concerned
};

// Set by every ReadModule: REFUSED_NONE on success.
extern LoadFailure loadFailure;

// What a module that loads holds less of than its headers count: the
// instruments made blank because the file ends before them, and the samples
// whose data it cuts short (they keep the frames present).
struct LoadShortfall {
  int32_t firstBlankInstrument;  // from 1, blank with every one after it; 0 when none
  int32_t shortSamples;
  uint64_t missingSampleBytes;
};

// Set by every ReadModule: all zero when the file holds all it counts.
extern LoadShortfall loadShortfall;

// Why the module was refused, in one line without a newline, e.g.
// "pattern 3 is cut short"; "" when failure->reason is REFUSED_NONE.
void DescribeLoadFailure(const LoadFailure* failure, char* text, size_t size);

// What a load found short, in one line, e.g. "instruments 5 to 12 are blank:
// the file ends before them"; "" when nothing was. instrumentCount is the
// song's.
void DescribeLoadShortfall(const LoadShortfall* shortfall, int32_t instrumentCount, char* text, size_t size);
