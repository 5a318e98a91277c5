// The pitch model: periods on the linear and the Amiga scale, and the
// exponential both are built on.
#pragma once

#include <cstdint>

// Linear-table period units in a semitone.
constexpr int32_t LINEAR_UNITS_PER_SEMITONE = 64;

// 13.375 × 2^(x ÷ 12), in extended precision, computed the same way on every
// build (no library exponential).
long double SemitoneScale(long double x);

// The Amiga period of a 0-based note with a signed finetune in 1/128 semitone.
int32_t AmigaPeriod(int32_t note, int32_t finetune);

// The linear-table period: 7680 − 64 × note − finetune ÷ 2 (halved toward zero).
int32_t LinearPeriod(int32_t note, int32_t finetune);

// The period of a 0-based note on the song's scale.
int32_t NotePeriod(uint16_t songFlags, int32_t note, int32_t finetune);
