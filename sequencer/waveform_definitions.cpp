// The definitions of the sine waveforms, from which the tables are made.
#include <cmath>

#include "base/float_numbers.h"
#include "sequencer/waveforms.h"

namespace {
constexpr double VIBRATO_ANGLE = 0.049087375;       // close to 2π ÷ 128
constexpr float AUTO_VIBRATO_ANGLE = 0.024543688f;  // close to 2π ÷ 256
}  // namespace

int VibratoSineDefinition(int position) {
  long double angle = 2.0L * position * static_cast<long double>(VIBRATO_ANGLE);
  return static_cast<int>(RoundHalfEven(std::fabs(std::sin(angle)) * 256.0L));
}

int AutoVibratoSineDefinition(int position) {
  long double angle = static_cast<long double>(position) * static_cast<long double>(AUTO_VIBRATO_ANGLE);
  return static_cast<int>(RoundHalfEven(std::sin(angle) * 64.0L));
}
