// The pitch model: periods on the linear and the Amiga scale, and the
// exponential both are built on.
#pragma once

#include <cstdint>

// Linear-table period units in a semitone.
constexpr int32_t LINEAR_UNITS_PER_SEMITONE = 64;

// 13.375 × 2^(x ÷ 12), in extended precision, computed the same way on every
// build (no library exponential).
long double SemitoneScale(long double x);

// The Amiga scale's rounded periods of whole semitones, each computed once
// per play: an arpeggio asks for two of them on every tick. Notes 0 to 271
// (note 255 raised by an arpeggio's 15, and the semitone above it); others
// are computed each time.
constexpr int32_t SEMITONE_MEMO_NOTES = 272;
struct SemitonePeriodMemo {
  int32_t period[SEMITONE_MEMO_NOTES];
  bool known[SEMITONE_MEMO_NOTES];
};

// The Amiga period of a 0-based note with a signed finetune in 1/128
// semitone, its semitones' periods kept in memo (null: none kept).
int32_t AmigaPeriod(SemitonePeriodMemo* memo, int32_t note, int32_t finetune);

// The linear-table period: 7680 − 64 × note − finetune ÷ 2 (halved toward zero).
int32_t LinearPeriod(int32_t note, int32_t finetune);

// The period of a 0-based note on the song's scale.
int32_t NotePeriod(uint16_t songFlags, SemitonePeriodMemo* memo, int32_t note, int32_t finetune);
