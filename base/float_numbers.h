// Numbers whose exact bits are part of the output: single-precision constants
// written as their bit patterns, and rounding to nearest with ties to even.
#pragma once

#include <cmath>
#include <cstdint>

// A value's bits as another type of the same size (std::bit_cast, which
// the C++ library of the WebAssembly build lacks, by the compiler's own).
template <class To, class From>
constexpr To BitsAs(From value) {
  static_assert(sizeof(To) == sizeof(From), "the same size");
  return __builtin_bit_cast(To, value);
}

// A single-precision constant from its IEEE bits.
constexpr float FloatBits(uint32_t bits) { return BitsAs<float>(bits); }

// Rounds to the nearest integer, a value halfway between two going to the
// even one (the default rounding mode, which the player never changes).
// rint gives the value nearbyint gives, without keeping the status flags
// as they were, which costs more than the rounding (the player reads none).
inline long double RoundHalfEven(long double x) { return std::rint(x); }
inline float RoundHalfEven(float x) { return std::rint(x); }

// The nearest integer to x, held within [low, high].
inline int32_t RoundToInt32(long double x, int32_t low, int32_t high) {
  long double r = RoundHalfEven(x);
  if (!(r >= low)) return low;  // also catches NaN
  if (r > high) return high;
  return static_cast<int32_t>(r);
}
