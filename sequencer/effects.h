// Effect numbers of the pattern cells: 0 to 9, then the letters A (10) to Z (35).
#pragma once

#include <cstdint>

constexpr uint8_t FX_ARPEGGIO = 0x00;
constexpr uint8_t FX_PORTA_UP = 0x01;
constexpr uint8_t FX_PORTA_DOWN = 0x02;
constexpr uint8_t FX_TONE_PORTA = 0x03;
constexpr uint8_t FX_VIBRATO = 0x04;
constexpr uint8_t FX_TONE_PORTA_VOLSLIDE = 0x05;
constexpr uint8_t FX_VIBRATO_VOLSLIDE = 0x06;
constexpr uint8_t FX_TREMOLO = 0x07;
constexpr uint8_t FX_SET_PAN = 0x08;
constexpr uint8_t FX_SAMPLE_OFFSET = 0x09;
constexpr uint8_t FX_VOLUME_SLIDE = 0x0A;  // A
constexpr uint8_t FX_POSITION_JUMP = 0x0B; // B
constexpr uint8_t FX_SET_VOLUME = 0x0C;    // C
constexpr uint8_t FX_PATTERN_BREAK = 0x0D; // D
constexpr uint8_t FX_EXTENDED = 0x0E;      // E
constexpr uint8_t FX_SPEED_TEMPO = 0x0F;   // F
constexpr uint8_t FX_GLOBAL_VOLUME = 0x10; // G
constexpr uint8_t FX_GLOBAL_VOLSLIDE = 0x11; // H
constexpr uint8_t FX_KEY_OFF = 0x14;       // K
constexpr uint8_t FX_SET_ENVELOPE = 0x15;  // L
constexpr uint8_t FX_PAN_SLIDE = 0x19;     // P
constexpr uint8_t FX_MULTI_RETRIG = 0x1B;  // R
constexpr uint8_t FX_TREMOR = 0x1D;        // T
constexpr uint8_t FX_EXTRA_FINE_PORTA = 0x21; // X

// Extended effects, by the parameter's high nibble.
constexpr uint8_t EX_FINE_PORTA_UP = 0x1;
constexpr uint8_t EX_FINE_PORTA_DOWN = 0x2;
constexpr uint8_t EX_VIBRATO_WAVE = 0x4;
constexpr uint8_t EX_SET_FINETUNE = 0x5;
constexpr uint8_t EX_PATTERN_LOOP = 0x6;
constexpr uint8_t EX_TREMOLO_WAVE = 0x7;
constexpr uint8_t EX_SET_PAN = 0x8;
constexpr uint8_t EX_RETRIGGER = 0x9;
constexpr uint8_t EX_FINE_VOLUME_UP = 0xA;
constexpr uint8_t EX_FINE_VOLUME_DOWN = 0xB;
constexpr uint8_t EX_NOTE_CUT = 0xC;
constexpr uint8_t EX_NOTE_DELAY = 0xD;
constexpr uint8_t EX_PATTERN_DELAY = 0xE;

// Volume-column bytes: 0x10..0x50 set the volume; the others act by their
// high nibble, with the low nibble as the value.
constexpr uint8_t VOLCOL_SET_LOWEST = 0x10;
constexpr uint8_t VOLCOL_SET_HIGHEST = 0x50;
constexpr uint8_t VOLCOL_SLIDE_DOWN = 0x6;
constexpr uint8_t VOLCOL_SLIDE_UP = 0x7;
constexpr uint8_t VOLCOL_FINE_DOWN = 0x8;
constexpr uint8_t VOLCOL_FINE_UP = 0x9;
constexpr uint8_t VOLCOL_VIBRATO_SPEED = 0xA;
constexpr uint8_t VOLCOL_VIBRATO = 0xB;  // sets the depth and vibrates
constexpr uint8_t VOLCOL_SET_PAN = 0xC;
constexpr uint8_t VOLCOL_PAN_LEFT = 0xD;
constexpr uint8_t VOLCOL_PAN_RIGHT = 0xE;
constexpr uint8_t VOLCOL_PORTA = 0xF;
constexpr int32_t VOLCOL_PAN_UNIT = 16;    // set-pan value × this is the pan
constexpr int32_t VOLCOL_PORTA_UNIT = 16;  // porta value × this is the speed

// Extra fine portamento, by the parameter's high nibble.
constexpr uint8_t XF_UP = 0x1;
constexpr uint8_t XF_DOWN = 0x2;

inline uint8_t HighNibble(uint8_t v) { return v >> 4; }
inline uint8_t LowNibble(uint8_t v) { return v & 0x0F; }
