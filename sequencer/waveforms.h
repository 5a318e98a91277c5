// The waveforms of vibrato, tremolo and auto-vibrato. The sine values are
// tables, computed once from their definitions by tools/makers/make_waveform_tables
// so that every build plays the same numbers whatever its maths library.
#pragma once

#include <cstdint>

constexpr int VIBRATO_POSITIONS = 64;        // positions −32..31
constexpr int AUTO_VIBRATO_POSITIONS = 256;  // positions 0..255

extern const uint16_t VIBRATO_SINE[VIBRATO_POSITIONS];         // indexed by position + 32
extern const int8_t AUTO_VIBRATO_SINE[AUTO_VIBRATO_POSITIONS];

// The definitions the tables hold, with the library's sine.
int VibratoSineDefinition(int position);
int AutoVibratoSineDefinition(int position);

enum Waveform { WAVE_SINE, WAVE_RAMP, WAVE_SQUARE };

// The value of a vibrato or tremolo waveform at position −32..31 (0..256).
int32_t WaveformValue(Waveform wave, int32_t position);

// The auto-vibrato value of instrument vibrato type 0..3 at 0..255 (−64..64);
// types above 3 have no waveform and give 0.
int32_t AutoVibratoValue(uint8_t type, int32_t position);
