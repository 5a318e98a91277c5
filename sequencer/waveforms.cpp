/*
 * Gives the height of a waveform at a position, from the sine tables or by arithmetic; vibrato and
 * tremolo shapes are magnitudes whose sign the caller supplies, while auto-vibrato shapes carry
 * their own.
 */
#include "sequencer/waveforms.h"

namespace {
constexpr int32_t SQUARE_VALUE = 255;
constexpr int32_t AUTO_VIBRATO_SWING = 64;
constexpr uint8_t AUTO_SINE = 0, AUTO_SQUARE = 1, AUTO_RAMP_DOWN = 2, AUTO_RAMP_UP = 3;
}  // namespace

int32_t WaveformValue(Waveform wave, int32_t position) {
  int32_t p = ((position + 32) & 63) - 32;  // positions stay in −32..31
  switch (wave) {
    case WAVE_SINE: return VIBRATO_SINE[p + 32];
    // Positions 0..31 rise from 0 to 248; −32..−1 fall from 255 to 7.
    case WAVE_RAMP: return p >= 0 ? 8 * p : 255 - 8 * (p + 32);
    case WAVE_SQUARE: return SQUARE_VALUE;
  }
  return 0;
}

int32_t AutoVibratoValue(uint8_t type, int32_t position) {
  int32_t p = position & 255;
  switch (type) {
    case AUTO_SINE: return AUTO_VIBRATO_SINE[p];
    case AUTO_SQUARE: return p < 128 ? AUTO_VIBRATO_SWING : -AUTO_VIBRATO_SWING;
    // Falls from 0 to −64 at position 127, jumps to 64 at 128, then falls back to 0.
    case AUTO_RAMP_DOWN: return (128 - ((p + 128) % 256)) >> 1;
    case AUTO_RAMP_UP: return (128 - ((384 - p) % 256)) >> 1;
    default: return 0;
  }
}
