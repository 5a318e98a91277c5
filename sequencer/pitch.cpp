#include "sequencer/pitch.h"

#include <cmath>

#include "base/float_numbers.h"
#include "song/song_records.h"

namespace {

constexpr float ONE_TWELFTH = FloatBits(0x3DAAAAABu);  // 0.0833333358, the float nearest 1/12
constexpr long double SEMITONE_BASE = 13.375L;
constexpr long double LN2 = 0.693147180559945309417232121458176568L;
constexpr int EXP_TERMS = 18;
constexpr int32_t LINEAR_TOP_PERIOD = 7680;  // the period of note 0

// 2^f for |f| ≤ 1/2 by its Taylor series in extended precision: the terms
// beyond the 18th are below 2^−70. Written out so that both builds run the
// same operations in the same order and get the same bits.
long double ExpTwoOfFraction(long double f) {
  long double z = f * LN2;
  long double sum = 1.0L;
  for (int k = EXP_TERMS; k >= 1; k--) sum = 1.0L + sum * z / static_cast<long double>(k);
  return sum;
}

}  // namespace

long double SemitoneScale(long double x) {
  long double y = x * static_cast<long double>(ONE_TWELFTH);
  long double n = RoundHalfEven(y);
  if (n > 16000.0L) return HUGE_VALL;  // far beyond any rate; keeps the scaling defined
  if (n < -16000.0L) return 0.0L;
  return std::ldexp(ExpTwoOfFraction(y - n), static_cast<int>(n)) * SEMITONE_BASE;
}

namespace {

// The rounded Amiga period of a note without finetune.
int32_t SemitonePeriod(int32_t note) { return RoundToInt32(SemitoneScale(132 - note), INT32_MIN, INT32_MAX); }

int32_t KnownSemitonePeriod(SemitonePeriodMemo* memo, int32_t note) {
  uint32_t slot = static_cast<uint32_t>(note);
  if (memo == nullptr || slot >= static_cast<uint32_t>(SEMITONE_MEMO_NOTES)) return SemitonePeriod(note);
  if (!memo->known[slot]) {
    memo->period[slot] = SemitonePeriod(note);
    memo->known[slot] = true;
  }
  return memo->period[slot];
}

}  // namespace

int32_t AmigaPeriod(SemitonePeriodMemo* memo, int32_t note, int32_t finetune) {
  int32_t p0 = KnownSemitonePeriod(memo, note);
  if (finetune < 0 && note != 0) {
    int32_t lower = KnownSemitonePeriod(memo, note - 1);
    return p0 + ((finetune * (p0 - lower)) >> 7);
  }
  int32_t higher = KnownSemitonePeriod(memo, note + 1);
  return p0 + ((finetune * (higher - p0)) >> 7);
}

int32_t LinearPeriod(int32_t note, int32_t finetune) { return LINEAR_TOP_PERIOD - LINEAR_UNITS_PER_SEMITONE * note - finetune / 2; }

int32_t NotePeriod(uint16_t songFlags, SemitonePeriodMemo* memo, int32_t note, int32_t finetune) {
  return (songFlags & SONG_LINEAR_FREQ) ? LinearPeriod(note, finetune) : AmigaPeriod(memo, note, finetune);
}
